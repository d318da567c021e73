#pragma once

#include "core/Object.h"

namespace Kelo
{

/// A navigation mesh finished a full build (sent by the mesh component).
KELO_EVENT(E_NAVIGATION_MESH_REBUILT, NavigationMeshRebuilt)
{
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_MESH, Mesh); // NavigationMesh pointer
}

/// Tiles of a navigation mesh were rebuilt inside a box (partial build, obstacle change).
KELO_EVENT(E_NAVIGATION_AREA_REBUILT, NavigationAreaRebuilt)
{
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_MESH, Mesh);
    KELO_PARAM(P_BOUNDSMIN, BoundsMin); // Vector3
    KELO_PARAM(P_BOUNDSMAX, BoundsMax); // Vector3
}

/// A crowd agent cannot move: it stands off the mesh (agent state invalid) or its target cannot
/// be reached (target state failed). Sent by the crowd manager after its update, once per change.
KELO_EVENT(E_CROWD_AGENT_FAILURE, CrowdAgentFailure)
{
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_CROWD_AGENT, CrowdAgent);
    KELO_PARAM(P_POSITION, Position);                   // Vector3
    KELO_PARAM(P_VELOCITY, Velocity);                   // Vector3
    KELO_PARAM(P_CROWD_AGENT_STATE, CrowdAgentState);   // int, CrowdAgentState
    KELO_PARAM(P_CROWD_TARGET_STATE, CrowdTargetState); // int, CrowdTargetState
}

/// A crowd agent's agent or target state changed (sent by the crowd manager after its update).
KELO_EVENT(E_CROWD_AGENT_STATE_CHANGED, CrowdAgentStateChanged)
{
    KELO_PARAM(P_NODE, Node);
    KELO_PARAM(P_CROWD_AGENT, CrowdAgent);
    KELO_PARAM(P_POSITION, Position);
    KELO_PARAM(P_VELOCITY, Velocity);
    KELO_PARAM(P_CROWD_AGENT_STATE, CrowdAgentState);
    KELO_PARAM(P_CROWD_TARGET_STATE, CrowdTargetState);
}

} // namespace Kelo
