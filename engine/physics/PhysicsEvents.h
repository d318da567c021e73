#pragma once

#include "core/Object.h"
// The terrain events sit below both the terrain (render) and the terrain shape here.
#include "scene/TerrainEvents.h"

namespace Kelo
{

/// Sent by the physics world before each fixed step (before the behaviours' FixedUpdate).
KELO_EVENT(E_PHYSICSPRESTEP, PhysicsPreStep)
{
    KELO_PARAM(P_WORLD, World);       // PhysicsWorld pointer
    KELO_PARAM(P_TIMESTEP, TimeStep); // float, the fixed step in seconds
}

/// Sent by the physics world after each fixed step, after its collision events.
KELO_EVENT(E_PHYSICSPOSTSTEP, PhysicsPostStep)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_TIMESTEP, TimeStep);
}

/// Two bodies touch after a step (sent by the physics world, in every step while they touch).
/// Contacts are a buffer of records: position (Vector3), normal (Vector3, pointing from B
/// towards A), distance (float, negative when penetrating), impulse (float); read them with
/// ReadPhysicsContacts() or a MemoryBuffer.
KELO_EVENT(E_PHYSICSCOLLISION, PhysicsCollision)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_NODEA, NodeA);
    KELO_PARAM(P_NODEB, NodeB);
    KELO_PARAM(P_BODYA, BodyA);
    KELO_PARAM(P_BODYB, BodyB);
    KELO_PARAM(P_TRIGGER, Trigger);   // bool: either body is a trigger
    KELO_PARAM(P_CONTACTS, Contacts); // VariantBuffer
}

/// Two bodies started touching in this step (sent by the physics world).
KELO_EVENT(E_PHYSICSCOLLISIONSTART, PhysicsCollisionStart)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_NODEA, NodeA);
    KELO_PARAM(P_NODEB, NodeB);
    KELO_PARAM(P_BODYA, BodyA);
    KELO_PARAM(P_BODYB, BodyB);
    KELO_PARAM(P_TRIGGER, Trigger);
    KELO_PARAM(P_CONTACTS, Contacts);
}

/// Two bodies stopped touching in this step (sent by the physics world; the nodes and bodies may
/// already be gone, then the pointers are null).
KELO_EVENT(E_PHYSICSCOLLISIONEND, PhysicsCollisionEnd)
{
    KELO_PARAM(P_WORLD, World);
    KELO_PARAM(P_NODEA, NodeA);
    KELO_PARAM(P_NODEB, NodeB);
    KELO_PARAM(P_BODYA, BodyA);
    KELO_PARAM(P_BODYB, BodyB);
    KELO_PARAM(P_TRIGGER, Trigger);
}

/// The node's body touches another (sent by each of the two nodes, in every step while they
/// touch). Contacts as in E_PHYSICSCOLLISION, normals pointing from the other body towards this one.
KELO_EVENT(E_NODECOLLISION, NodeCollision)
{
    KELO_PARAM(P_BODY, Body);
    KELO_PARAM(P_OTHERNODE, OtherNode);
    KELO_PARAM(P_OTHERBODY, OtherBody);
    KELO_PARAM(P_TRIGGER, Trigger);
    KELO_PARAM(P_CONTACTS, Contacts);
}

/// The node's body started touching another in this step (sent by each node).
KELO_EVENT(E_NODECOLLISIONSTART, NodeCollisionStart)
{
    KELO_PARAM(P_BODY, Body);
    KELO_PARAM(P_OTHERNODE, OtherNode);
    KELO_PARAM(P_OTHERBODY, OtherBody);
    KELO_PARAM(P_TRIGGER, Trigger);
    KELO_PARAM(P_CONTACTS, Contacts);
}

/// The node's body stopped touching another in this step (sent by each node that still exists).
KELO_EVENT(E_NODECOLLISIONEND, NodeCollisionEnd)
{
    KELO_PARAM(P_BODY, Body);
    KELO_PARAM(P_OTHERNODE, OtherNode);
    KELO_PARAM(P_OTHERBODY, OtherBody);
    KELO_PARAM(P_TRIGGER, Trigger);
}

} // namespace Kelo
