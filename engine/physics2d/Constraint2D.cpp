/*
 * Keeps a Box2D joint between the owner's body and another one for as long as both bodies, the
 * world and the enabled state allow it. Node, scene, enable and parameter changes lead to
 * CreateJoint and ReleaseJoint, which may be called in any state. The constraint registers itself
 * with both rigid bodies and must unregister when either changes. The derived class supplies the
 * joint through BuildJoint. Dependent constraints follow this one: their joints go before its
 * joint and are tried again after it is built.
 */
#include "physics2d/Constraint2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "scene/LoadContext.h"
#include "scene/Scene.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace Kelo
{

Constraint2D::Constraint2D(Context* context) : Component(context)
{
}

Constraint2D::~Constraint2D()
{
    // The joint goes first, while the links to the world and the bodies still stand.
    ReleaseJoint();
    if (RigidBody2D* owner = ownerBody_)
        owner->RemoveConstraint(this);
    if (RigidBody2D* other = otherBody_)
        other->RemoveConstraint(this);
}

void Constraint2D::RegisterObject(Context* context)
{
    (void)context;
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Other Body NodeID", VAR_UINT, GetOtherBodyNodeIDAttr, SetOtherBodyNodeIDAttr, 0u,
                            AM_DEFAULT | AM_NODEID);
    KELO_ACCESSOR_ATTRIBUTE("Collide Connected", VAR_BOOL, GetCollideConnected, SetCollideConnected, false, AM_DEFAULT);
}

bool Constraint2D::Loading()
{
    return LoadContext::Current() != nullptr;
}

void Constraint2D::LogRefused(const char* why) const
{
    KELO_LOGERRORF("%s on node '%s' refused: %s", GetTypeName().c_str(), node_ ? node_->GetName().c_str() : "", why);
}

void Constraint2D::ApplyAttributes()
{
    // The saved id is looked up here and not in its setter, because the other node may not exist
    // yet while attributes are being read.
    if (otherBodyIDDirty_)
    {
        otherBodyIDDirty_ = false;
        RigidBody2D* other = nullptr;
        if (Scene* scene = GetScene(); scene && otherBodyNodeID_)
            if (Node* otherNode = scene->GetNode(otherBodyNodeID_))
                other = otherNode->GetComponent<RigidBody2D>();
        // Id 0 means that no other body was chosen, which is no cause for a warning.
        if (otherBodyNodeID_ && !other)
            KELO_LOGWARNINGF("%s: no 2D rigid body on node %u", GetTypeName().c_str(), otherBodyNodeID_);
        // SetOtherBody is avoided here: it would call OnOtherBodySet and overwrite the stored id,
        // which would be lost if the node was not found.
        AttachOtherBody(other);
    }
    ReleaseJoint();
    CreateJoint();
}

// Moves the registration from the old owner to the new one. The joint itself is built later, from
// OnSceneSet or another caller of CreateJoint.
void Constraint2D::OnNodeSet(Node* node)
{
    if (RigidBody2D* old = ownerBody_)
    {
        ReleaseJoint();
        old->RemoveConstraint(this);
    }
    ownerBody_ = node ? node->GetComponent<RigidBody2D>() : nullptr;
    if (RigidBody2D* owner = ownerBody_)
        owner->AddConstraint(this);
}

void Constraint2D::OnSceneSet(Scene* scene)
{
    PhysicsWorld2D* world = scene ? scene->GetComponent<PhysicsWorld2D>() : nullptr;
    if (world != physicsWorld_.Get())
    {
        // The joint belongs to the old world and is destroyed through physicsWorld_, so it must go
        // before the pointer changes.
        ReleaseJoint();
        physicsWorld_ = world;
    }
    if (world && !Loading())
        CreateJoint();
}

void Constraint2D::OnSetEnabled()
{
    if (IsEnabledEffective())
        CreateJoint();
    else
        ReleaseJoint();
}

void Constraint2D::AttachOtherBody(RigidBody2D* body)
{
    if (body == otherBody_.Get())
        return;
    // The joint still refers to the old body, so it goes before the swap.
    ReleaseJoint();
    if (RigidBody2D* old = otherBody_)
        old->RemoveConstraint(this);
    otherBody_ = body;
    if (body)
        body->AddConstraint(this);
}

void Constraint2D::SetOtherBody(RigidBody2D* body)
{
    if (body && body == ownerBody_.Get())
    {
        LogRefused("a body cannot be joined to itself");
        return;
    }
    AttachOtherBody(body);
    // Id and body are kept in agreement, and the flag is cleared so that a later ApplyAttributes
    // does not bring back a body from an older id.
    otherBodyNodeID_ = body && body->GetNode() ? body->GetNode()->GetID() : 0;
    otherBodyIDDirty_ = false;
    // Waiting anchors must be placed before RecreateJoint, which reads them in BuildJoint.
    if (body)
        OnOtherBodySet();
    RecreateJoint();
}

void Constraint2D::SetCollideConnected(bool enable)
{
    collideConnected_ = enable;
    RecreateJoint();
}

// The live body's node wins over the stored id; the id serves while no body has been found, so
// saving does not lose it.
unsigned Constraint2D::GetOtherBodyNodeIDAttr() const
{
    if (RigidBody2D* other = otherBody_)
        if (Node* node = other->GetNode())
            return node->GetID();
    return otherBodyNodeID_;
}

// Just notes the id; the body changes when ApplyAttributes runs.
void Constraint2D::SetOtherBodyNodeIDAttr(unsigned id)
{
    otherBodyNodeID_ = id;
    otherBodyIDDirty_ = true;
}

void Constraint2D::RecreateJoint()
{
    if (Loading())
        return;
    ReleaseJoint();
    CreateJoint();
}

// Without an owner the world point comes back unchanged.
Vector2 Constraint2D::ToOwnerLocal(const Vector2& worldPoint) const
{
    RigidBody2D* owner = ownerBody_;
    return owner ? owner->GetLocalPoint(worldPoint) : worldPoint;
}

Vector2 Constraint2D::ToOtherLocal(const Vector2& worldPoint) const
{
    RigidBody2D* other = otherBody_;
    return other ? other->GetLocalPoint(worldPoint) : worldPoint;
}

float Constraint2D::GetBodiesAngle() const
{
    RigidBody2D* owner = ownerBody_;
    RigidBody2D* other = otherBody_;
    if (!owner || !other)
        return 0.0f;
    // Body angles are in degrees: an owner at 30 and another body at 75 give 45 degrees, about
    // 0.785 radians.
    return (other->GetAngle() - owner->GetAngle()) * M_DEGTORAD;
}

// Uses the poses at the time of the call. With unrotated bodies at (1, 0) and (4, 0), the world
// point (2, 0) is stored as (1, 0) for the owner and (-2, 0) for the other.
void Constraint2D::PlaceAnchor(SharedAnchor2D& anchor, const Vector2& worldPoint) const
{
    anchor.ownerLocal_ = ToOwnerLocal(worldPoint);
    anchor.pending_ = !otherBody_;
    if (anchor.pending_)
        anchor.pendingWorld_ = worldPoint;
    else
        anchor.otherLocal_ = ToOtherLocal(worldPoint);
}

// The world point is converted with the other body's pose at this moment, not the pose it had when
// the anchor was given.
void Constraint2D::PlacePendingAnchor(SharedAnchor2D& anchor) const
{
    if (anchor.pending_ && otherBody_)
    {
        anchor.otherLocal_ = ToOtherLocal(anchor.pendingWorld_);
        anchor.pending_ = false;
    }
}

Vector2 Constraint2D::GetAnchorWorld(const SharedAnchor2D& anchor) const
{
    RigidBody2D* owner = ownerBody_;
    return owner ? owner->GetWorldPoint(anchor.ownerLocal_) : anchor.ownerLocal_;
}

// A constraint already listed is not added twice.
void Constraint2D::AddDependent(Constraint2D* constraint)
{
    for (const WeakPtr<Constraint2D>& d : dependents_)
        if (d.Get() == constraint)
            return;
    dependents_.emplace_back(constraint);
}

void Constraint2D::RemoveDependent(Constraint2D* constraint)
{
    // Entries whose constraint has died are dropped on the way.
    dependents_.erase(std::remove_if(dependents_.begin(), dependents_.end(),
                                     [constraint](const WeakPtr<Constraint2D>& d)
                                     { return !d || d.Get() == constraint; }),
                      dependents_.end());
}

// Returns quietly while something is missing, since a later event tries again. The dependents are
// walked over a copy of the list, so a change to the list meanwhile does no harm.
void Constraint2D::CreateJoint()
{
    if (joint_ || !IsEnabledEffective())
        return;
    PhysicsWorld2D* world = physicsWorld_;
    // The body may have been added to the node after the constraint.
    if (!ownerBody_ && node_)
    {
        ownerBody_ = node_->GetComponent<RigidBody2D>();
        if (RigidBody2D* owner = ownerBody_)
            owner->AddConstraint(this);
    }
    RigidBody2D* owner = ownerBody_;
    RigidBody2D* other = otherBody_;
    if (!world || !owner || !other || !owner->GetBody() || !other->GetBody())
        return;
    if (owner == other || owner->GetBody() == other->GetBody())
    {
        LogRefused("a body cannot be joined to itself");
        return;
    }
    // Box2D cannot create joints while it steps, so the world is asked to do it later.
    if (world->IsLocked())
        return world->DeferCreate(this, "create a constraint");
    joint_ = BuildJoint(world->GetWorld(), owner->GetBody(), other->GetBody());
    if (!joint_)
        return;
    // Gears on this joint can be built now.
    for (const WeakPtr<Constraint2D>& d : std::vector<WeakPtr<Constraint2D>>(dependents_))
        if (Constraint2D* dependent = d.Get())
            dependent->CreateJoint();
}

void Constraint2D::ReleaseJoint()
{
    // A gear holds pointers into this joint: it goes first.
    for (const WeakPtr<Constraint2D>& d : std::vector<WeakPtr<Constraint2D>>(dependents_))
        if (Constraint2D* dependent = d.Get())
            dependent->ReleaseJoint();
    // This test comes after the dependents, so they are released even when this constraint has no
    // joint.
    if (!joint_)
        return;
    b2Joint* joint = joint_;
    // Cleared before the destruction, so a nested call finds nothing left to release.
    joint_ = nullptr;
    if (PhysicsWorld2D* world = physicsWorld_)
    {
        // Box2D cannot destroy a joint during a step either; the world gets the raw pointer and
        // this object forgets it.
        if (world->IsLocked())
            world->DeferDestroy(joint);
        else
            world->GetWorld()->DestroyJoint(joint);
    }
}

} // namespace Kelo
