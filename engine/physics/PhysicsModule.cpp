/*
 * Hands the engine context to the world class first and then to its component classes, so that
 * each can register itself.
 */
#include "physics/PhysicsModule.h"

#include "core/Context.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"

namespace Kelo::PhysicsModule
{

void RegisterTypes(Context* context)
{
    PhysicsWorld::RegisterObject(context);
    RigidBody::RegisterObject(context);
    CollisionShape::RegisterObject(context);
    Constraint::RegisterObject(context);
}

} // namespace Kelo::PhysicsModule
