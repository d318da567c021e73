/*
 * Registers the 2D physics types with a context in one fixed sequence: world and body, then the
 * shape base and its kinds, then the constraint base and its kinds. The call keeps no state of its
 * own and hands the same context to each type's RegisterObject. A new component type needs its own
 * call here, placed after its base.
 */
#include "physics2d/Physics2DModule.h"

#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionChain2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/CollisionEdge2D.h"
#include "physics2d/CollisionPolygon2D.h"
#include "physics2d/ConstraintDistance2D.h"
#include "physics2d/ConstraintFriction2D.h"
#include "physics2d/ConstraintGear2D.h"
#include "physics2d/ConstraintMotor2D.h"
#include "physics2d/ConstraintMouse2D.h"
#include "physics2d/ConstraintPrismatic2D.h"
#include "physics2d/ConstraintPulley2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/ConstraintRope2D.h"
#include "physics2d/ConstraintWeld2D.h"
#include "physics2d/ConstraintWheel2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"

namespace Kelo::Physics2DModule
{

void RegisterTypes(Context* context)
{
    PhysicsWorld2D::RegisterObject(context);
    RigidBody2D::RegisterObject(context);
    // Bases first: the kinds copy their attributes.
    CollisionShape2D::RegisterObject(context);
    CollisionBox2D::RegisterObject(context);
    CollisionCircle2D::RegisterObject(context);
    CollisionPolygon2D::RegisterObject(context);
    CollisionEdge2D::RegisterObject(context);
    CollisionChain2D::RegisterObject(context);
    // Has to precede the constraint kinds: Revolute, Rope, Weld and Wheel, for example, copy its
    // attributes while registering, so those must be there already.
    Constraint2D::RegisterObject(context);
    ConstraintDistance2D::RegisterObject(context);
    ConstraintFriction2D::RegisterObject(context);
    ConstraintGear2D::RegisterObject(context);
    ConstraintMotor2D::RegisterObject(context);
    ConstraintMouse2D::RegisterObject(context);
    ConstraintPrismatic2D::RegisterObject(context);
    ConstraintPulley2D::RegisterObject(context);
    ConstraintRevolute2D::RegisterObject(context);
    ConstraintRope2D::RegisterObject(context);
    ConstraintWeld2D::RegisterObject(context);
    ConstraintWheel2D::RegisterObject(context);
}

} // namespace Kelo::Physics2DModule
