/*
 * Keeps one Bullet rigid body in step with a scene node: node moves go into the body, simulated
 * poses go back to the node, and settings are stored here and passed on to Bullet. The Bullet body
 * exists as long as the component, but joins the dynamics world through a queue that the physics
 * world empties before a step or query. Changes that alter how Bullet classifies or filters a body
 * take it out of the world and put it back. Cached node and body poses let the code tell a user's
 * move from its own writes. Attached constraints are released before the body leaves and rebuilt
 * after it joins.
 */
#include "physics/RigidBody.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsUtils.h"
#include "physics/PhysicsWorld.h"
#include "scene/Scene.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace Kelo
{

namespace
{

// Indexed by the enum value, so the order must follow the enum; the null entry ends the list.
const char* collisionEventModeNames[] = {"Never", "When Active", "Always", nullptr};

// The origin may be off by a rounding error, but the rotation has to match exactly. A near miss
// merely keeps the compound in use, which costs speed and not correctness.
bool IsIdentity(const btTransform& t)
{
    return t.getOrigin().fuzzyZero() && t.getRotation() == btQuaternion::getIdentity();
}

} // namespace

RigidBody::RigidBody(Context* context) : Component(context)
{
    compound_ = std::make_unique<btCompoundShape>();
    // Points either at the compound or at the single child that stands in for it, and is never an
    // owner.
    activeShape_ = compound_.get();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, compound_.get(), btVector3(0, 0, 0));
    info.m_friction = friction_;
    info.m_restitution = restitution_;
    info.m_linearSleepingThreshold = linearRestThreshold_;
    info.m_angularSleepingThreshold = angularRestThreshold_;
    body_ = std::make_unique<btRigidBody>(info);
    // The Bullet object carries a pointer back to this component and a copy of its event mode, so
    // code that holds just the Bullet body can read both.
    body_->setUserPointer(this);
    body_->setUserIndex(collisionEventMode_);
}

RigidBody::~RigidBody()
{
    // Order matters: constraints refer to the Bullet body and go first, then the body leaves the
    // simulation, and last the world drops its raw pointer to this component.
    ReleaseConstraints();
    RemoveBodyFromWorld();
    if (PhysicsWorld* world = physicsWorld_)
        world->RemoveRigidBody(this);
    // A constraint can outlive this body, so neither of its ends may keep pointing here.
    for (Constraint* c : std::vector<Constraint*>(constraints_))
    {
        if (c->ownBody_ == this)
            c->ownBody_ = nullptr;
        if (c->otherBody_ == this)
            c->otherBody_ = nullptr;
    }
}

void RigidBody::RegisterObject(Context* context)
{
    context->RegisterFactory<RigidBody>("Physics");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    // These two save the gap between the simulated body and the node, which interpolation opens.
    // Loading can then restore the simulated pose and not just the shown one.
    KELO_ACCESSOR_ATTRIBUTE("Physics Position Offset", VAR_VECTOR3, GetPhysicsPositionOffsetAttr,
                            SetPhysicsPositionOffsetAttr, Vector3::ZERO, AM_FILE | AM_NOEDIT);
    KELO_ACCESSOR_ATTRIBUTE("Physics Rotation Offset", VAR_QUATERNION, GetPhysicsRotationOffsetAttr,
                            SetPhysicsRotationOffsetAttr, Quaternion::IDENTITY, AM_FILE | AM_NOEDIT);
    KELO_ACCESSOR_ATTRIBUTE("Mass", VAR_FLOAT, GetMass, SetMass, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Friction", VAR_FLOAT, GetFriction, SetFriction, 0.5f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Anisotropic Friction", VAR_VECTOR3, GetAnisotropicFriction, SetAnisotropicFriction,
                            Vector3::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Rolling Friction", VAR_FLOAT, GetRollingFriction, SetRollingFriction, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Restitution", VAR_FLOAT, GetRestitution, SetRestitution, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Linear Velocity", VAR_VECTOR3, GetLinearVelocity, SetLinearVelocity, Vector3::ZERO,
                            AM_DEFAULT | AM_LATESTDATA);
    KELO_ACCESSOR_ATTRIBUTE("Angular Velocity", VAR_VECTOR3, GetAngularVelocity, SetAngularVelocity, Vector3::ZERO,
                            AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Linear Factor", VAR_VECTOR3, GetLinearFactor, SetLinearFactor, Vector3::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angular Factor", VAR_VECTOR3, GetAngularFactor, SetAngularFactor, Vector3::ONE, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Linear Damping", VAR_FLOAT, GetLinearDamping, SetLinearDamping, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angular Damping", VAR_FLOAT, GetAngularDamping, SetAngularDamping, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Linear Rest Threshold", VAR_FLOAT, GetLinearRestThreshold, SetLinearRestThreshold, 0.8f,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angular Rest Threshold", VAR_FLOAT, GetAngularRestThreshold, SetAngularRestThreshold, 1.0f,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Collision Layer", VAR_UINT, GetCollisionLayer, SetCollisionLayer, DEFAULT_COLLISION_LAYER,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Collision Mask", VAR_UINT, GetCollisionMask, SetCollisionMask, DEFAULT_COLLISION_MASK,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Contact Threshold", VAR_FLOAT, GetContactProcessingThreshold,
                            SetContactProcessingThreshold, 1e30f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("CCD Radius", VAR_FLOAT, GetCcdRadius, SetCcdRadius, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("CCD Motion Threshold", VAR_FLOAT, GetCcdMotionThreshold, SetCcdMotionThreshold, 0.0f,
                            AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Collision Event Mode", GetCollisionEventMode, SetCollisionEventMode,
                                 collisionEventModeNames, COLLISION_ACTIVE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Use Gravity", VAR_BOOL, GetUseGravity, SetUseGravity, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Gravity Override", VAR_VECTOR3, GetGravityOverride, SetGravityOverride, Vector3::ZERO,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Is Kinematic", VAR_BOOL, IsKinematic, SetKinematic, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Is Trigger", VAR_BOOL, IsTrigger, SetTrigger, false, AM_DEFAULT);
}

// --- scene hooks ---

void RigidBody::OnNodeSet(Node* node)
{
    if (node)
    {
        // Listening to the node is what makes it call OnMarkedDirty when its transform changes.
        node->AddListener(this);
        // The cached values are the baseline that ApplyNodeMove compares against. Starting them at
        // the current pose keeps the attachment itself from counting as a move.
        nodePosition_ = node->GetWorldPosition();
        nodeRotation_ = node->GetWorldRotation();
        nodeScale_ = node->GetWorldScale();
        SetBodyTransform(nodePosition_, nodeRotation_);
        UpdateShape();
    }
    else
    {
        // Leaving goes through physicsWorld_, so it is cleared only after everything has been
        // taken out.
        ReleaseConstraints();
        RemoveBodyFromWorld();
        if (PhysicsWorld* world = physicsWorld_)
            world->RemoveRigidBody(this);
        physicsWorld_ = nullptr;
    }
}

void RigidBody::OnSceneSet(Scene* scene)
{
    PhysicsWorld* world = scene ? scene->GetComponent<PhysicsWorld>() : nullptr;
    // The same world again needs no teardown; a body that has not joined yet just gets another
    // chance to queue.
    if (world == physicsWorld_.Get())
    {
        if (world && !inWorld_)
            AddBodyToWorld();
        return;
    }
    // The old world is still in physicsWorld_ here, and the removal steps reach it that way.
    // Assigning the new world first would leave the body inside the old simulation.
    ReleaseConstraints();
    RemoveBodyFromWorld();
    if (PhysicsWorld* old = physicsWorld_)
        old->RemoveRigidBody(this);
    physicsWorld_ = world;
    if (world)
    {
        world->AddRigidBody(this);
        AddBodyToWorld();
    }
}

void RigidBody::OnSetEnabled()
{
    if (IsEnabledEffective())
        AddBodyToWorld();
    else
        RemoveBodyFromWorld();
}

void RigidBody::OnMarkedDirty(Node* node)
{
    (void)node;
    PhysicsWorld* world = physicsWorld_;
    // Our own writes of the simulated state are not moves.
    if (world && world->IsApplyingTransforms())
        return;
    // The flag puts the body in the world's list once, however many times the node is marked
    // before the move is applied.
    if (!nodeMoved_)
    {
        nodeMoved_ = true;
        if (world)
            world->NodeMoved(this);
    }
    // With no world there is no later step to apply the move, so the body follows at once.
    if (!world)
        ApplyNodeMove();
}

void RigidBody::ApplyAttributes()
{
    // Runs once the attributes are loaded, because an offset means something only relative to the
    // node's final pose.
    if (hasPendingOffset_ && node_)
    {
        hasPendingOffset_ = false;
        const Vector3 pos = node_->GetWorldPosition();
        const Quaternion rot = node_->GetWorldRotation();
        // Caching the node's pose makes a move that is still queued compare as unchanged.
        // Otherwise it would pull the body back onto the node and lose the offset. With the node
        // at x = 5 and an offset of 0.1, the body stays at 5.1.
        nodePosition_ = pos;
        nodeRotation_ = rot;
        SetBodyTransform(pos + pendingPositionOffset_, (rot * pendingRotationOffset_).Normalized());
    }
}

// --- world membership ---

void RigidBody::AddBodyToWorld()
{
    PhysicsWorld* world = physicsWorld_;
    // addPending_ stops a second queue entry while one is waiting.
    if (!world || inWorld_ || addPending_ || !node_ || !IsEnabledEffective())
        return;
    // Joining waits for the next step (or query): the settings made right after creation then
    // apply once, instead of each taking the body out of the world and back in.
    addPending_ = true;
    world->pendingBodies_.emplace_back(this);
}

void RigidBody::AddPendingBodyToWorld()
{
    // A queue entry can outlive its request: RemoveBodyFromWorld clears the flag but leaves the
    // entry. If the body was then queued again, the first entry adds it and the second finds the
    // flag cleared.
    if (!addPending_)
        return;
    addPending_ = false;
    PhysicsWorld* world = physicsWorld_;
    // Checked again because the node, the world or the enabled state may have changed while the
    // body waited.
    if (!world || inWorld_ || !node_ || !IsEnabledEffective())
        return;
    // Bullet sorts bodies into static and moving ones as they are added, so mass and flags must be
    // final before addRigidBody.
    UpdateMass();
    UpdateFlags();
    world->GetWorld()->addRigidBody(body_.get(), static_cast<int>(collisionLayer_), static_cast<int>(collisionMask_));
    inWorld_ = true;
    world->BodiesChanged();
    UpdateReportingCount();
    // Has to follow addRigidBody, which can overwrite the body's gravity with that of the world.
    UpdateGravity();
    if (mass_ > 0.0f && !kinematic_)
        Activate();
    // Comes last, so constraints are built when the Bullet body is already in the world with its
    // final mass.
    RebuildConstraints();
}

void RigidBody::UpdateReportingCount()
{
    PhysicsWorld* world = physicsWorld_;
    // Static bodies do not count: with mass 0 and not kinematic the result is false, whatever the
    // event mode.
    const bool reporting = world && inWorld_ && collisionEventMode_ != COLLISION_NEVER && (mass_ > 0.0f || kinematic_);
    if (reporting == countedAsReporting_)
        return;
    // Remembering what was counted makes repeated calls harmless: the world's counter changes by
    // one only when the answer flips. It must run after every change to membership, event mode or
    // body kind.
    countedAsReporting_ = reporting;
    if (reporting)
        ++world->reportingMovingBodies_;
    else
        --world->reportingMovingBodies_;
}

void RigidBody::RemoveBodyFromWorld()
{
    // Also cancels a join that is still waiting, even when the body never entered the world.
    addPending_ = false;
    if (!inWorld_)
        return;
    if (PhysicsWorld* world = physicsWorld_)
    {
        // Constraints must leave the world before their bodies do.
        for (Constraint* c : constraints_)
            c->ReleaseConstraint();
        world->GetWorld()->removeRigidBody(body_.get());
        world->BodiesChanged();
    }
    // Cleared before the count is refreshed, so that a reporting body is subtracted.
    inWorld_ = false;
    UpdateReportingCount();
}

void RigidBody::ReAddBodyToWorld()
{
    // A body outside the world needs nothing here, as joining applies the current mass, flags,
    // layer and mask.
    if (!inWorld_)
        return;
    PhysicsWorld* world = physicsWorld_;
    if (!world)
        return;
    // Constraints stay: they refer to the same Bullet body, which keeps its identity.
    world->GetWorld()->removeRigidBody(body_.get());
    inWorld_ = false;
    UpdateMass();
    UpdateFlags();
    world->GetWorld()->addRigidBody(body_.get(), static_cast<int>(collisionLayer_), static_cast<int>(collisionMask_));
    inWorld_ = true;
    world->BodiesChanged();
    UpdateReportingCount();
    UpdateGravity();
    if (mass_ > 0.0f && !kinematic_)
        Activate();
}

PhysicsWorld* RigidBody::GetPhysicsWorld() const
{
    return physicsWorld_;
}

// --- shape and mass ---

void RigidBody::UpdateShape()
{
    // Children are taken from the back, so none has to be moved to fill a gap.
    while (compound_->getNumChildShapes())
        compound_->removeChildShapeByIndex(compound_->getNumChildShapes() - 1);
    if (node_)
    {
        for (const SharedPtr<Component>& c : node_->GetComponents())
        {
            auto* shape = dynamic_cast<CollisionShape*>(c.Get());
            if (!shape || !shape->shape_ || !shape->IsEnabledEffective())
                continue;
            Vector3 pos;
            Quaternion rot;
            shape->GetChildTransform(pos, rot);
            // The compound only refers to the child shape; the CollisionShape component keeps it
            // alive.
            compound_->addChildShape(btTransform(ToBtQuaternion(rot), ToBtVector3(pos)), shape->shape_.get());
        }
    }
    // One shape at the body's origin is used directly: cheaper collision than through a compound.
    btCollisionShape* wanted = compound_.get();
    // A lone sphere with no offset or rotation becomes the body's shape itself; the same sphere
    // raised by 1 stays inside the compound, since a bare shape cannot carry an offset.
    if (compound_->getNumChildShapes() == 1 && IsIdentity(compound_->getChildTransform(0)))
        wanted = compound_->getChildShape(0);
    if (wanted != activeShape_)
    {
        activeShape_ = wanted;
        body_->setCollisionShape(wanted);
        if (inWorld_)
            ReAddBodyToWorld();
    }
    else
    {
        // The pointer is the same but the contents may differ, for example when a third child
        // joined two others, so the bounds must be computed anew.
        compound_->recalculateLocalAabb();
        if (inWorld_)
        {
            PhysicsWorld* world = physicsWorld_;
            world->GetWorld()->updateSingleAabb(body_.get());
            // Cached pairs may hold algorithms for the old child shapes.
            world->GetWorld()->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
                body_->getBroadphaseHandle(), world->GetWorld()->getDispatcher());
        }
    }
    // Inertia depends on the shape, so it is computed again even though the mass has not changed.
    UpdateMass();
    for (Constraint* c : constraints_)
        c->ApplyFrames();
}

void RigidBody::ShapeChanged()
{
    UpdateShape();
}

void RigidBody::UpdateMass()
{
    // Bullet sees zero mass for a kinematic body while mass_ keeps the set value. A body of mass 5
    // is passed on as 0 while kinematic and as 5 again afterwards.
    const float mass = kinematic_ ? 0.0f : std::max(mass_, 0.0f);
    btVector3 inertia(0, 0, 0);
    // An empty compound has no extent to derive inertia from. Inertia then stays zero, which
    // Bullet takes as a body that cannot be turned.
    if (mass > 0.0f && (activeShape_ != compound_.get() || compound_->getNumChildShapes() > 0))
        activeShape_->calculateLocalInertia(mass, inertia);
    body_->setMassProps(mass, inertia);
    // Bullet marks a body of zero mass static; a kinematic one must stay kinematic only (see
    // UpdateFlags), or it stops meeting static bodies.
    if (kinematic_)
        body_->setCollisionFlags(body_->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    body_->updateInertiaTensor();
    // Bullet folds the linear factor into the inverse mass, so the factors are applied again once
    // the mass is set.
    body_->setLinearFactor(ToBtVector3(linearFactor_));
    body_->setAngularFactor(ToBtVector3(angularFactor_));
}

void RigidBody::UpdateFlags()
{
    int flags = body_->getCollisionFlags();
    // Both bits are cleared first, so that switching a mode off takes effect; unrelated flags are
    // kept.
    flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Zero mass marks a body static; a kinematic one must not count as static as well.
    if (kinematic_)
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    // Contacts of a trigger are still detected, but they push nothing.
    if (trigger_)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body_->setCollisionFlags(flags);
    // A kinematic body must not fall asleep. The forced setter is needed for the way back, because
    // Bullet's ordinary one refuses to leave DISABLE_DEACTIVATION.
    if (kinematic_)
        body_->forceActivationState(DISABLE_DEACTIVATION);
    else if (body_->getActivationState() == DISABLE_DEACTIVATION)
        body_->forceActivationState(ACTIVE_TAG);
}

void RigidBody::UpdateGravity()
{
    PhysicsWorld* world = physicsWorld_;
    // Without a world there is no gravity to read; joining one calls this again.
    if (!world)
        return;
    int flags = body_->getFlags();
    // A zero override means no override. To float, a body needs SetUseGravity(false). The flag
    // also keeps later changes of the world's gravity away from a body that has its own.
    if (useGravity_ && gravityOverride_ == Vector3::ZERO)
        flags &= ~BT_DISABLE_WORLD_GRAVITY;
    else
        flags |= BT_DISABLE_WORLD_GRAVITY;
    body_->setFlags(flags);
    // With world gravity at -9.81 and an override of (0, -2, 0) the body falls at 2; with gravity
    // off it gets 0, even if an override is set.
    if (!useGravity_)
        body_->setGravity(btVector3(0, 0, 0));
    else if (gravityOverride_ != Vector3::ZERO)
        body_->setGravity(ToBtVector3(gravityOverride_));
    else
        body_->setGravity(ToBtVector3(world->GetGravity()));
}

// --- transform ---

void RigidBody::SetBodyTransform(const Vector3& position, const Quaternion& rotation)
{
    btTransform t(ToBtQuaternion(rotation), ToBtVector3(position));
    body_->setWorldTransform(t);
    // A kinematic body keeps its previous transform so the step derives its velocity from the move.
    if (!kinematic_)
        body_->setInterpolationWorldTransform(t);
    // The simulated pose is kept apart from the node's, for ApplyNodeMove to fall back on.
    curPosition_ = position;
    curRotation_ = rotation;
    if (inWorld_)
    {
        if (mass_ > 0.0f && !kinematic_)
            Activate();
        // Refreshes the broadphase bounds now, so a query made before the next step finds the body
        // at its new place.
        if (PhysicsWorld* world = physicsWorld_)
            world->GetWorld()->updateSingleAabb(body_.get());
    }
}

void RigidBody::ApplyNodeMove()
{
    // Cleared first, so the next change of the node queues the body again.
    nodeMoved_ = false;
    if (!node_)
        return;
    const Vector3 pos = node_->GetWorldPosition();
    const Quaternion rot = node_->GetWorldRotation();
    const Vector3 scale = node_->GetWorldScale();
    // Scale is built into the shapes rather than into the body's transform, so a new scale means
    // new shapes.
    if (scale != nodeScale_)
    {
        nodeScale_ = scale;
        // The old shapes stay alive until the body has let go of them.
        std::vector<std::unique_ptr<btCollisionShape>> old;
        for (const SharedPtr<Component>& c : node_->GetComponents())
            if (auto* shape = dynamic_cast<CollisionShape*>(c.Get()))
                old.push_back(shape->BuildShape(scale));
        UpdateShape();
    }
    // Exact comparison works because the cached values were read back through the same getters. A
    // node that only the simulation has written compares as equal.
    const bool moved = pos != nodePosition_;
    const bool turned = rot != nodeRotation_;
    if (!moved && !turned)
        return;
    // Only what the user changed overrides the simulation: a node showing an interpolated
    // position whose rotation is set by code keeps the body's simulated position.
    const Vector3 newPos = moved ? pos : curPosition_;
    const Quaternion newRot = turned ? rot : curRotation_;
    nodePosition_ = pos;
    nodeRotation_ = rot;
    SetBodyTransform(newPos, newRot);
}

void RigidBody::WriteNodeTransform(const Vector3& position, const Quaternion& rotation)
{
    if (!node_)
        return;
    PhysicsWorld* world = physicsWorld_;
    // The world may already have the flag set around a whole batch of writes, so the earlier value
    // is restored at the end instead of plain false.
    const bool wasApplying = world && world->applyingTransforms_;
    if (world)
        world->applyingTransforms_ = true;
    // Most bodies sit directly under an untransformed scene: world and local space agree, and
    // the parent's inverse is not needed.
    Node* parent = node_->GetParent();
    // The short path needs a parent that is itself the root and has no offset, rotation or scale;
    // otherwise the world pose has to be converted.
    if (!parent || (!parent->GetParent() && parent->GetPosition() == Vector3::ZERO &&
                    parent->GetRotation() == Quaternion::IDENTITY && parent->GetScale() == Vector3::ONE))
        node_->SetTransform(position, rotation);
    else
    {
        node_->SetWorldPosition(position);
        node_->SetWorldRotation(rotation);
    }
    // Reading back cleans the node, so the next user move notifies us again.
    nodePosition_ = node_->GetWorldPosition();
    nodeRotation_ = node_->GetWorldRotation();
    if (world)
        world->applyingTransforms_ = wasApplying;
}

// The rotation comes from the simulated body, so the node also drops any interpolated rotation it
// was showing.
void RigidBody::SetPosition(const Vector3& position)
{
    SetTransform(position, GetRotation());
}

void RigidBody::SetRotation(const Quaternion& rotation)
{
    SetTransform(GetPosition(), rotation);
}

void RigidBody::SetTransform(const Vector3& position, const Quaternion& rotation)
{
    // The node write that follows refreshes the cached pose. A node move still in the queue then
    // finds no difference and cannot undo this transform.
    SetBodyTransform(position, rotation.Normalized());
    WriteNodeTransform(position, rotation.Normalized());
}

// This is the simulated position, which can differ from the node's while interpolation is on.
Vector3 RigidBody::GetPosition() const
{
    return ToVector3(body_->getWorldTransform().getOrigin());
}

Quaternion RigidBody::GetRotation() const
{
    return ToQuaternion(body_->getWorldTransform().getRotation());
}

Vector3 RigidBody::GetPhysicsPositionOffsetAttr() const
{
    // Body minus node: with the body at x = 5.1 and the node at 5, the saved offset is 0.1.
    return node_ ? GetPosition() - node_->GetWorldPosition() : Vector3::ZERO;
}

void RigidBody::SetPhysicsPositionOffsetAttr(const Vector3& offset)
{
    // Only stored, since the node's own transform may not be loaded yet; ApplyAttributes uses it.
    pendingPositionOffset_ = offset;
    hasPendingOffset_ = true;
}

Quaternion RigidBody::GetPhysicsRotationOffsetAttr() const
{
    // The node's inverse stands on the left, so multiplying the node's rotation by this offset in
    // ApplyAttributes gives back the body's rotation.
    return node_ ? (node_->GetWorldRotation().Inverse() * GetRotation()).Normalized() : Quaternion::IDENTITY;
}

void RigidBody::SetPhysicsRotationOffsetAttr(const Quaternion& offset)
{
    pendingRotationOffset_ = offset;
    hasPendingOffset_ = true;
}

// --- motion ---

void RigidBody::SetLinearVelocity(const Vector3& velocity)
{
    body_->setLinearVelocity(ToBtVector3(velocity));
    // Setting zero does not wake a sleeping body.
    if (velocity != Vector3::ZERO)
        Activate();
}

Vector3 RigidBody::GetLinearVelocity() const
{
    return ToVector3(body_->getLinearVelocity());
}

void RigidBody::SetAngularVelocity(const Vector3& velocity)
{
    body_->setAngularVelocity(ToBtVector3(velocity));
    if (velocity != Vector3::ZERO)
        Activate();
}

Vector3 RigidBody::GetAngularVelocity() const
{
    return ToVector3(body_->getAngularVelocity());
}

Vector3 RigidBody::GetVelocityAtPoint(const Vector3& position) const
{
    // Despite its name, the Bullet call wants the offset from the body's centre in world axes.
    // Spinning at (0, 2, 0), a point 1 unit along x moves at (0, 0, -2) on top of the linear
    // velocity.
    return ToVector3(body_->getVelocityInLocalPoint(ToBtVector3(position - GetPosition())));
}

void RigidBody::SetLinearFactor(const Vector3& factor)
{
    // Kept as well as passed on, because UpdateMass applies it again. A factor of (1, 0, 1) stops
    // motion along y.
    linearFactor_ = factor;
    body_->setLinearFactor(ToBtVector3(factor));
}

void RigidBody::SetAngularFactor(const Vector3& factor)
{
    angularFactor_ = factor;
    body_->setAngularFactor(ToBtVector3(factor));
}

void RigidBody::SetLinearDamping(float damping)
{
    linearDamping_ = std::clamp(damping, 0.0f, 1.0f);
    // Bullet sets both dampings in one call, so the other stored value goes along unchanged.
    body_->setDamping(linearDamping_, angularDamping_);
}

void RigidBody::SetAngularDamping(float damping)
{
    angularDamping_ = std::clamp(damping, 0.0f, 1.0f);
    body_->setDamping(linearDamping_, angularDamping_);
}

void RigidBody::SetLinearRestThreshold(float threshold)
{
    linearRestThreshold_ = std::max(threshold, 0.0f);
    // A body may fall asleep only while it is below both thresholds, and Bullet takes them as a
    // pair.
    body_->setSleepingThresholds(linearRestThreshold_, angularRestThreshold_);
}

void RigidBody::SetAngularRestThreshold(float threshold)
{
    angularRestThreshold_ = std::max(threshold, 0.0f);
    body_->setSleepingThresholds(linearRestThreshold_, angularRestThreshold_);
}

void RigidBody::SetFriction(float friction)
{
    friction_ = friction;
    body_->setFriction(friction);
}

void RigidBody::SetAnisotropicFriction(const Vector3& friction)
{
    // Scales friction along each of the body's own axes; equal ones leave it the same in all
    // directions.
    anisotropicFriction_ = friction;
    body_->setAnisotropicFriction(ToBtVector3(friction));
}

void RigidBody::SetRollingFriction(float friction)
{
    rollingFriction_ = friction;
    body_->setRollingFriction(friction);
    // Rolling friction alone leaves a body spinning about the contact normal.
    body_->setSpinningFriction(friction);
}

void RigidBody::SetRestitution(float restitution)
{
    restitution_ = restitution;
    body_->setRestitution(restitution);
}

void RigidBody::SetContactProcessingThreshold(float threshold)
{
    contactProcessingThreshold_ = threshold;
    body_->setContactProcessingThreshold(threshold);
}

void RigidBody::SetCcdRadius(float radius)
{
    ccdRadius_ = std::max(radius, 0.0f);
    body_->setCcdSweptSphereRadius(ccdRadius_);
}

void RigidBody::SetCcdMotionThreshold(float threshold)
{
    // Zero leaves continuous detection off. Above zero, Bullet sweeps the CCD sphere only in steps
    // where the body moves farther than this.
    ccdMotionThreshold_ = std::max(threshold, 0.0f);
    body_->setCcdMotionThreshold(ccdMotionThreshold_);
}

void RigidBody::SetUseGravity(bool enable)
{
    useGravity_ = enable;
    UpdateGravity();
}

void RigidBody::SetGravityOverride(const Vector3& gravity)
{
    gravityOverride_ = gravity;
    UpdateGravity();
}

void RigidBody::SetMass(float mass)
{
    // Negative mass counts as zero, which makes the body static.
    mass = std::max(mass, 0.0f);
    if (mass == mass_)
        return;
    const bool wasStatic = mass_ == 0.0f;
    mass_ = mass;
    // Going from 0 to 5 changes the body's kind, so it must be added anew; going from 5 to 10
    // needs just the new mass and inertia.
    if (inWorld_ && wasStatic != (mass == 0.0f))
        ReAddBodyToWorld();
    else
        UpdateMass();
}

void RigidBody::SetKinematic(bool enable)
{
    if (enable == kinematic_)
        return;
    kinematic_ = enable;
    // The kind changes here too, and Bullet settles it when a body is added.
    if (inWorld_)
        ReAddBodyToWorld();
    else
    {
        UpdateMass();
        UpdateFlags();
    }
}

void RigidBody::SetTrigger(bool enable)
{
    if (enable == trigger_)
        return;
    trigger_ = enable;
    if (inWorld_)
        ReAddBodyToWorld();
    else
        UpdateFlags();
}

void RigidBody::SetCollisionLayer(unsigned layer)
{
    SetCollisionLayerAndMask(layer, collisionMask_);
}

void RigidBody::SetCollisionMask(unsigned mask)
{
    SetCollisionLayerAndMask(collisionLayer_, mask);
}

void RigidBody::SetCollisionLayerAndMask(unsigned layer, unsigned mask)
{
    if (layer == collisionLayer_ && mask == collisionMask_)
        return;
    collisionLayer_ = layer;
    collisionMask_ = mask;
    // Bullet takes layer and mask as arguments when a body is added, so a body in the world must
    // be added again. One that is still waiting picks them up when it joins.
    ReAddBodyToWorld();
}

// --- forces ---

void RigidBody::ApplyForce(const Vector3& force)
{
    // A zero force returns before waking the body, so calling this every frame with no force lets
    // it sleep.
    if (force == Vector3::ZERO)
        return;
    Activate();
    body_->applyCentralForce(ToBtVector3(force));
}

void RigidBody::ApplyForce(const Vector3& force, const Vector3& position)
{
    if (force == Vector3::ZERO)
        return;
    Activate();
    // The position is an offset from the body's centre in world axes, not a world point; the
    // farther it lies off the line of the force, the more the body turns.
    body_->applyForce(ToBtVector3(force), ToBtVector3(position));
}

void RigidBody::ApplyTorque(const Vector3& torque)
{
    if (torque == Vector3::ZERO)
        return;
    Activate();
    body_->applyTorque(ToBtVector3(torque));
}

void RigidBody::ApplyImpulse(const Vector3& impulse)
{
    if (impulse == Vector3::ZERO)
        return;
    Activate();
    // An impulse changes the velocity at once, by impulse over mass: 10 on a mass of 5 adds 2. A
    // force instead builds up until the step uses it.
    body_->applyCentralImpulse(ToBtVector3(impulse));
}

void RigidBody::ApplyImpulse(const Vector3& impulse, const Vector3& position)
{
    if (impulse == Vector3::ZERO)
        return;
    Activate();
    body_->applyImpulse(ToBtVector3(impulse), ToBtVector3(position));
}

void RigidBody::ApplyTorqueImpulse(const Vector3& torque)
{
    if (torque == Vector3::ZERO)
        return;
    Activate();
    body_->applyTorqueImpulse(ToBtVector3(torque));
}

void RigidBody::ResetForces()
{
    body_->clearForces();
}

void RigidBody::Activate()
{
    // Static and kinematic bodies are left alone. For the others the call also restarts the time
    // they must rest before sleeping.
    if (mass_ > 0.0f && !kinematic_)
        body_->activate(true);
}

bool RigidBody::IsActive() const
{
    return body_->isActive();
}

void RigidBody::GetCollidingBodies(std::vector<RigidBody*>& result) const
{
    // Cleared even without a world, so the caller never sees stale entries.
    result.clear();
    if (PhysicsWorld* world = physicsWorld_)
        world->GetCollidingBodies(this, result);
}

void RigidBody::SetCollisionEventMode(CollisionEventMode mode)
{
    collisionEventMode_ = mode;
    // The copy in the Bullet object must follow the member, and the world's count depends on the
    // mode.
    body_->setUserIndex(mode);
    UpdateReportingCount();
}

// --- constraints ---

void RigidBody::AddConstraintRef(Constraint* constraint)
{
    // Each constraint is listed once, so adding it again changes nothing and one removal is
    // enough.
    if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end())
        constraints_.push_back(constraint);
}

void RigidBody::RemoveConstraintRef(Constraint* constraint)
{
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it != constraints_.end())
        constraints_.erase(it);
}

void RigidBody::ReleaseConstraints()
{
    // Loops over a copy, so the loop stays valid even if a release alters constraints_.
    for (Constraint* c : std::vector<Constraint*>(constraints_))
        c->ReleaseConstraint();
}

void RigidBody::RebuildConstraints()
{
    // A constraint on this node that is also in constraints_ is reached by both loops, so
    // CreateConstraint has to cope with being called twice in a row.
    for (Constraint* c : std::vector<Constraint*>(constraints_))
        c->CreateConstraint();
    // Constraints on this node that waited for a body.
    if (node_)
        for (Constraint* c : node_->GetComponents<Constraint>())
            c->CreateConstraint();
}

} // namespace Kelo
