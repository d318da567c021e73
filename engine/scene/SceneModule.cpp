/*
 * Registers the scene module's types in one pass by calling each class's own RegisterObject, in an
 * order that completes a base class's attribute list before a derived class copies it.
 */
#include "scene/SceneModule.h"

#include "scene/Component.h"
#include "scene/LogicComponent.h"
#include "scene/Node.h"
#include "scene/ObjectAnimation.h"
#include "scene/Scene.h"
#include "scene/ValueAnimation.h"

namespace Kelo::SceneModule
{

void RegisterTypes(Context* context)
{
    // Bases first: Scene copies Node's attributes, LogicComponent Component's.
    Node::RegisterObject(context);
    Scene::RegisterObject(context);
    Component::RegisterObject(context);
    LogicComponent::RegisterObject(context);
    ValueAnimation::RegisterObject(context);
    ObjectAnimation::RegisterObject(context);
}

} // namespace Kelo::SceneModule
