#pragma once

#include "core/Object.h"

namespace Kelo
{

/// Sent by the 2D physics world before each fixed step (before the behaviours' FixedUpdate).
KELO_EVENT(E_PHYSICSPRESTEP2D, PhysicsPreStep2D)
{
    KELO_PARAM(P_WORLD, World);       // PhysicsWorld2D pointer
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, the fixed step in seconds
}

/// Sent by the 2D physics world after each fixed step, after its contact events.
KELO_EVENT(E_PHYSICSPOSTSTEP2D, PhysicsPostStep2D)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_TIMESTEP, TimeStep);
}

/// Two shapes started touching during the last step (sent by the world once the step is over,
/// never while Box2D is locked). Contacts: a VariantVector of the contact points (Vector2, world);
/// normal: Vector2 pointing from A towards B.
KELO_EVENT(E_PHYSICSBEGINCONTACT2D, PhysicsBeginContact2D)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_BODYA, BodyA);
    KELO_PARAM(P_BODYB, BodyB);
    KELO_PARAM(P_NODEA, NodeA);
    KELO_PARAM(P_NODEB, NodeB);
    KELO_PARAM(P_SHAPEA, ShapeA);
    KELO_PARAM(P_SHAPEB, ShapeB);
    KELO_PARAM(P_TRIGGER, Trigger); // bool: either shape is a trigger
    KELO_PARAM(P_CONTACTS, Contacts);
    KELO_PARAM(P_NORMAL, Normal);
}

/// Two shapes stopped touching (the pointers are null when the body or node is already gone).
KELO_EVENT(E_PHYSICSENDCONTACT2D, PhysicsEndContact2D)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_BODYA, BodyA);
    KELO_PARAM(P_BODYB, BodyB);
    KELO_PARAM(P_NODEA, NodeA);
    KELO_PARAM(P_NODEB, NodeB);
    KELO_PARAM(P_SHAPEA, ShapeA);
    KELO_PARAM(P_SHAPEB, ShapeB);
    KELO_PARAM(P_TRIGGER, Trigger);
}

/// The node's body started touching another (sent by each of the two nodes).
KELO_EVENT(E_NODEBEGINCONTACT2D, NodeBeginContact2D)
{
    KELO_PARAM(P_BODY, Body);
    KELO_PARAM(P_OTHERNODE, OtherNode);
    KELO_PARAM(P_OTHERBODY, OtherBody);
    KELO_PARAM(P_SHAPE, Shape);
    KELO_PARAM(P_OTHERSHAPE, OtherShape);
    KELO_PARAM(P_TRIGGER, Trigger);
    KELO_PARAM(P_CONTACTS, Contacts);
}

/// The node's body stopped touching another (sent by each node still alive).
KELO_EVENT(E_NODEENDCONTACT2D, NodeEndContact2D)
{
    KELO_PARAM(P_BODY, Body);
    KELO_PARAM(P_OTHERNODE, OtherNode);
    KELO_PARAM(P_OTHERBODY, OtherBody);
    KELO_PARAM(P_SHAPE, Shape);
    KELO_PARAM(P_OTHERSHAPE, OtherShape);
    KELO_PARAM(P_TRIGGER, Trigger);
}

} // namespace Kelo
