#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Scene update: behaviours' Update runs right after it.
KELO_EVENT(E_SCENEUPDATE, SceneUpdate)
{
    KELO_PARAM(P_SCENE, Scene);       // Scene pointer
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, already scaled by the scene's time scale
}

/// Attribute animations of the scene's nodes and components advance on this event.
KELO_EVENT(E_ATTRIBUTEANIMATIONUPDATE, AttributeAnimationUpdate)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_TIMESTEP, TimeStep);
}

/// Per-scene subsystems (physics, navigation) step on this event.
KELO_EVENT(E_SCENESUBSYSTEMUPDATE, SceneSubsystemUpdate)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_TIMESTEP, TimeStep);
}

/// Scene post-update: behaviours' PostUpdate runs right after it.
KELO_EVENT(E_SCENEPOSTUPDATE, ScenePostUpdate)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_TIMESTEP, TimeStep);
}

/// A node joined the scene (sent by the scene).
KELO_EVENT(E_NODEADDED, NodeAdded)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_PARENT, Parent);
    KELO_PARAM(P_NODE, Node);
}

/// A node is about to leave the scene (sent by the scene; the node is still valid).
KELO_EVENT(E_NODEREMOVED, NodeRemoved)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_PARENT, Parent);
    KELO_PARAM(P_NODE, Node);
}

/// A component joined the scene.
KELO_EVENT(E_COMPONENTADDED, ComponentAdded)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_COMPONENT, Component);
}

/// A component is about to leave the scene.
KELO_EVENT(E_COMPONENTREMOVED, ComponentRemoved)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_COMPONENT, Component);
}

/// A node in the scene was renamed.
KELO_EVENT(E_NODENAMECHANGED, NodeNameChanged)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_NODE, Node);
}

/// A node's own enabled flag changed.
KELO_EVENT(E_NODEENABLEDCHANGED, NodeEnabledChanged)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_NODE, Node);
}

/// A component's enabled flag changed.
KELO_EVENT(E_COMPONENTENABLEDCHANGED, ComponentEnabledChanged)
{
    KELO_PARAM(P_SCENE, Scene);
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_COMPONENT, Component);
}

/// An attribute animation played in WM_ONCE mode reached its end (sent by the animated object).
KELO_EVENT(E_ATTRIBUTEANIMATIONFINISHED, AttributeAnimationFinished)
{
    KELO_PARAM(P_NAME, Name); // std::string attribute name
}

} // namespace Kelo
