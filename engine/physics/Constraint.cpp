/*
 * Keeps one Bullet joint in step with the settings stored on the component. Setters write plain
 * fields; changes of type, other body or collision flag rebuild the joint through
 * CreateConstraint, while frames, limits and solver parameters are pushed into a live one. While a
 * LoadContext is current those rebuilds are held back, and ApplyAttributes turns the stored node
 * ID into a body and then builds. Bodies and the physics world are held by weak pointers and keep
 * references back to this component, so each change of body or world must drop the old
 * registration as well as add the new one.
 */
#include "physics/Constraint.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics/PhysicsUtils.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/LoadContext.h"
#include "scene/Scene.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace Kelo
{

namespace
{

// Indexed by the enum value, so the order must follow ConstraintType.
const char* constraintTypeNames[] = {"Point", "Hinge", "Slider", "ConeTwist", nullptr};

float Rad(float degrees)
{
    return degrees * M_DEGTORAD;
}

/// Bullet's hinge turns about its frame's Z axis; ours about the frame's X axis.
const Quaternion HINGE_FRAME(0.0f, 90.0f, 0.0f);

// While this is true, referenced nodes and bodies may not exist yet, so setters only store their
// values.
bool Loading()
{
    return LoadContext::Current() != nullptr;
}

} // namespace

Constraint::Constraint(Context* context) : Component(context)
{
}

Constraint::~Constraint()
{
    // The joint goes first, while physicsWorld_ can still take it out of the simulation. The
    // references held by the bodies and the world are dropped next, so none of them keeps a
    // pointer to a destroyed component.
    ReleaseConstraint();
    if (RigidBody* own = ownBody_)
        own->RemoveConstraintRef(this);
    if (RigidBody* other = otherBody_)
        other->RemoveConstraintRef(this);
    if (PhysicsWorld* world = physicsWorld_)
        world->RemoveConstraint(this);
}

void Constraint::RegisterObject(Context* context)
{
    context->RegisterFactory<Constraint>("Physics");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Constraint Type", GetConstraintType, SetConstraintType, constraintTypeNames,
                                 CONSTRAINT_POINT, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Position", VAR_VECTOR3, GetPosition, SetPosition, Vector3::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Rotation", VAR_QUATERNION, GetRotation, SetRotation, Quaternion::IDENTITY, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Position", VAR_VECTOR3, GetOtherPosition, SetOtherPosition, Vector3::ZERO,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Other Body Rotation", VAR_QUATERNION, GetOtherRotation, SetOtherRotation,
                            Quaternion::IDENTITY, AM_DEFAULT);
    // The link is kept as a node ID, since a body pointer means nothing outside the running scene;
    // ApplyAttributes looks the body up again.
    KELO_ACCESSOR_ATTRIBUTE("Other Body NodeID", VAR_UINT, GetOtherBodyNodeIDAttr, SetOtherBodyNodeIDAttr, 0u,
                            AM_DEFAULT | AM_NODEID);
    KELO_ACCESSOR_ATTRIBUTE("High Limit", VAR_VECTOR2, GetHighLimit, SetHighLimit, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Low Limit", VAR_VECTOR2, GetLowLimit, SetLowLimit, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("ERP Parameter", VAR_FLOAT, GetERP, SetERP, -1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("CFM Parameter", VAR_FLOAT, GetCFM, SetCFM, -1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Disable Collision", VAR_BOOL, GetDisableCollision, SetDisableCollision, false, AM_DEFAULT);
}

// Resolves a changed node ID before building. If the node or its RigidBody is not found,
// otherBody_ becomes null but the non-zero ID stays, and CreateConstraint then builds nothing. An
// ID of 0 means a joint to the world.
void Constraint::ApplyAttributes()
{
    if (otherBodyIDDirty_)
    {
        otherBodyIDDirty_ = false;
        RigidBody* other = nullptr;
        if (Scene* scene = GetScene(); scene && otherBodyNodeID_)
            if (Node* otherNode = scene->GetNode(otherBodyNodeID_))
                other = otherNode->GetComponent<RigidBody>();
        if (RigidBody* old = otherBody_)
            old->RemoveConstraintRef(this);
        otherBody_ = other;
        if (other)
            other->AddConstraintRef(this);
    }
    CreateConstraint();
}

// Leaving the node ends the link to the own body only; the other body's link stays, so a later
// build can use it again.
void Constraint::OnNodeSet(Node* node)
{
    if (!node)
    {
        ReleaseConstraint();
        if (RigidBody* own = ownBody_)
            own->RemoveConstraintRef(this);
        ownBody_ = nullptr;
    }
}

void Constraint::OnSceneSet(Scene* scene)
{
    PhysicsWorld* world = scene ? scene->GetComponent<PhysicsWorld>() : nullptr;
    if (world != physicsWorld_.Get())
    {
        // Must come before physicsWorld_ changes, because ReleaseConstraint removes the joint
        // through that pointer.
        ReleaseConstraint();
        if (PhysicsWorld* old = physicsWorld_)
            old->RemoveConstraint(this);
        physicsWorld_ = world;
        if (world)
            world->AddConstraint(this);
    }
    if (world && !Loading())
        CreateConstraint();
}

void Constraint::OnSetEnabled()
{
    if (IsEnabledEffective())
        CreateConstraint();
    else
        ReleaseConstraint();
}

// --- setters ---

void Constraint::SetConstraintType(ConstraintType type)
{
    // Files and replication are checked where attributes are parsed; code gets the same guard.
    if (type == constraintType_ || type < CONSTRAINT_POINT || type > CONSTRAINT_CONETWIST)
        return;
    // Each type is a different Bullet class, so a live joint cannot be switched and has to be
    // built anew.
    constraintType_ = type;
    if (!Loading())
        CreateConstraint();
}

void Constraint::SetOtherBody(RigidBody* body)
{
    if (RigidBody* old = otherBody_)
        old->RemoveConstraintRef(this);
    otherBody_ = body;
    // The ID is remembered beside the weak pointer. If the body is destroyed later, the pointer
    // turns null while the ID stays non-zero, which tells CreateConstraint that this is a lost
    // body and not a joint to the world.
    otherBodyNodeID_ = body && body->GetNode() ? body->GetNode()->GetID() : 0;
    // Cancels an ID still waiting to be resolved, which would otherwise replace this body at the
    // next ApplyAttributes.
    otherBodyIDDirty_ = false;
    if (body)
        body->AddConstraintRef(this);
    // Places the remembered world point on the new body: point (5, 0, 0) with an unrotated,
    // unscaled node at (2, 0, 0) gives otherPosition_ (3, 0, 0). The flag stays set, so connecting
    // yet another body converts the same point again.
    if (hasPendingWorldPosition_)
    {
        Node* otherNode = body ? body->GetNode() : nullptr;
        otherPosition_ = otherNode ? otherNode->WorldToLocal(pendingWorldPosition_) : pendingWorldPosition_;
    }
    if (!Loading())
        CreateConstraint();
}

void Constraint::SetPosition(const Vector3& position)
{
    position_ = position;
    MarkFramesDirty();
}

void Constraint::SetRotation(const Quaternion& rotation)
{
    rotation_ = rotation.Normalized();
    MarkFramesDirty();
}

void Constraint::SetAxis(const Vector3& axis)
{
    // A vector of almost no length has no direction to normalise, so the previous axis is kept.
    if (axis.LengthSquared() < M_EPSILON)
        return;
    rotation_ = Quaternion(Vector3::RIGHT, axis.Normalized());
    MarkFramesDirty();
}

void Constraint::SetOtherPosition(const Vector3& position)
{
    otherPosition_ = position;
    // An explicit position overrides a world point remembered by SetWorldPosition.
    hasPendingWorldPosition_ = false;
    MarkFramesDirty();
}

void Constraint::SetOtherRotation(const Quaternion& rotation)
{
    otherRotation_ = rotation.Normalized();
    // An explicit rotation includes its own roll, so ApplyFrames must not recompute it.
    otherAxisSet_ = false;
    MarkFramesDirty();
}

void Constraint::SetOtherAxis(const Vector3& axis)
{
    if (axis.LengthSquared() < M_EPSILON)
        return;
    otherAxis_ = axis.Normalized();
    // Gives the right axis at once, but its roll is provisional until ApplyFrames matches it to
    // the own frame.
    otherRotation_ = Quaternion(Vector3::RIGHT, otherAxis_);
    otherAxisSet_ = true;
    MarkFramesDirty();
}

void Constraint::SetWorldPosition(const Vector3& position)
{
    if (node_)
        position_ = node_->WorldToLocal(position);
    RigidBody* other = otherBody_;
    Node* otherNode = other ? other->GetNode() : nullptr;
    otherPosition_ = otherNode ? otherNode->WorldToLocal(position) : position;
    // Without another body yet, remember the point so a body connected later gets it too.
    pendingWorldPosition_ = position;
    // A joint to the world counts as pending too, since it has no other node.
    hasPendingWorldPosition_ = !otherNode;
    MarkFramesDirty();
}

Vector3 Constraint::GetWorldPosition() const
{
    return node_ ? node_->LocalToWorld(position_) : position_;
}

void Constraint::SetHighLimit(const Vector2& limit)
{
    highLimit_ = limit;
    // Without a joint the value just waits in its field; CreateConstraint applies it when it
    // builds.
    if (constraint_)
        ApplyLimits();
}

void Constraint::SetLowLimit(const Vector2& limit)
{
    lowLimit_ = limit;
    if (constraint_)
        ApplyLimits();
}

void Constraint::SetDisableCollision(bool disable)
{
    if (disable == disableCollision_)
        return;
    disableCollision_ = disable;
    // Bullet takes the flag when the constraint is added.
    if (constraint_ && !Loading())
        CreateConstraint();
}

void Constraint::SetERP(float erp)
{
    erp_ = erp;
    if (constraint_)
        ApplyParameters();
}

void Constraint::SetCFM(float cfm)
{
    cfm_ = cfm;
    if (constraint_)
        ApplyParameters();
}

unsigned Constraint::GetOtherBodyNodeIDAttr() const
{
    RigidBody* other = otherBody_;
    if (other && other->GetNode())
        return other->GetNode()->GetID();
    // A link that is not resolved, or whose body is gone, still reports its stored ID.
    return otherBodyNodeID_;
}

void Constraint::SetOtherBodyNodeIDAttr(unsigned id)
{
    otherBodyNodeID_ = id;
    otherBodyIDDirty_ = true;
    if (!Loading())
        ApplyAttributes();
}

// --- building ---

void Constraint::MarkFramesDirty()
{
    // Nothing is deferred here: a live joint gets its new frames immediately.
    if (constraint_)
        ApplyFrames();
}

void Constraint::ReleaseConstraint()
{
    if (!constraint_)
        return;
    // The Bullet world holds a raw pointer to the joint, so it must be removed there before it is
    // freed. If the physics world is already gone, only the freeing is left to do.
    if (addedToWorld_)
        if (PhysicsWorld* world = physicsWorld_)
            world->GetWorld()->removeConstraint(constraint_.get());
    addedToWorld_ = false;
    constraint_.reset();
}

void Constraint::CreateConstraint()
{
    // The bodies may still be waiting to join the simulation; joining may build this constraint
    // (from the body's side), which the release below then replaces.
    if (PhysicsWorld* pending = physicsWorld_)
        pending->AddPendingBodies();
    // Released before the checks below, so a failed check leaves no joint rather than an outdated
    // one.
    ReleaseConstraint();
    PhysicsWorld* world = physicsWorld_;
    if (!world || !node_ || !IsEnabledEffective())
        return;
    // Looked up on each build because the body on the node may have been added or replaced; the
    // back reference moves with it.
    RigidBody* own = node_->GetComponent<RigidBody>();
    if (own != ownBody_.Get())
    {
        if (RigidBody* old = ownBody_)
            old->RemoveConstraintRef(this);
        ownBody_ = own;
        if (own)
            own->AddConstraintRef(this);
    }
    // Null with a stored ID of 0 means joining to the world. Both bodies must already be in the
    // simulation, and a body cannot be joined to itself.
    RigidBody* other = otherBody_;
    // A constraint whose other body went away does not fall back to the world.
    if (!own || !own->inWorld_ || (!other && otherBodyNodeID_) || (other && !other->inWorld_) || other == own)
        return;

    btRigidBody* bodyA = own->GetBody();
    // Bullet's shared fixed body stands for the world, so frame B is then in world space.
    btRigidBody* bodyB = other ? other->GetBody() : &btTypedConstraint::getFixedBody();
    btTransform frameA, frameB;
    // Frames are filled in by ApplyFrames below; build with identities first.
    frameA.setIdentity();
    frameB.setIdentity();
    switch (constraintType_)
    {
    case CONSTRAINT_POINT:
        constraint_ = std::make_unique<btPoint2PointConstraint>(*bodyA, *bodyB, btVector3(0, 0, 0), btVector3(0, 0, 0));
        break;
    case CONSTRAINT_HINGE:
        constraint_ = std::make_unique<btHingeConstraint>(*bodyA, *bodyB, frameA, frameB);
        break;
    case CONSTRAINT_SLIDER:
        // The last argument makes frame A the reference for the linear limits.
        constraint_ = std::make_unique<btSliderConstraint>(*bodyA, *bodyB, frameA, frameB, true);
        break;
    case CONSTRAINT_CONETWIST:
        constraint_ = std::make_unique<btConeTwistConstraint>(*bodyA, *bodyB, frameA, frameB);
        break;
    default:
        return;
    }
    // Lets code that is handed the Bullet joint find its component.
    constraint_->setUserConstraintPtr(this);
    // Frames, limits and parameters are set before the joint is added, so no simulation step sees
    // the identity frames.
    ApplyFrames();
    ApplyLimits();
    ApplyParameters();
    world->GetWorld()->addConstraint(constraint_.get(), disableCollision_);
    addedToWorld_ = true;
}

void Constraint::ApplyFrames()
{
    if (!constraint_ || !node_)
        return;
    RigidBody* own = ownBody_;
    RigidBody* other = otherBody_;
    if (!own)
        return;
    Node* otherNode = other ? other->GetNode() : nullptr;

    // Bullet's body transforms carry no scale, so the node's scale goes into the pivot: position
    // (1, 0, 0) on a node scaled by 2 becomes (2, 0, 0).
    const Vector3 ownPos = position_ * node_->GetWorldScale();
    const Vector3 otherPos = otherNode ? otherPosition_ * otherNode->GetWorldScale() : otherPosition_;
    if (otherAxisSet_)
    {
        // Roll the other frame about its axis to match the own frame now, so building the
        // constraint (or turning its other axis) does not jerk the bodies round the axis.
        const Quaternion ownWorld = own->GetRotation() * rotation_;
        const Quaternion otherBodyRot = other ? other->GetRotation() : Quaternion::IDENTITY;
        const Vector3 worldAxis = otherBodyRot * otherAxis_;
        // Turns the own world frame just far enough to bring its X axis onto the wanted axis,
        // which keeps its roll. With both bodies unrotated, the own frame rolled 30 degrees about
        // X and the other axis also X, the turn is identity and the other frame gets the same 30
        // degree roll.
        const Quaternion otherWorld = Quaternion(ownWorld * Vector3::RIGHT, worldAxis) * ownWorld;
        otherRotation_ = (otherBodyRot.Inverse() * otherWorld).Normalized();
        // Matched once only; later frame updates keep this roll even after the bodies have moved.
        otherAxisSet_ = false;
    }
    Quaternion rotA = rotation_;
    Quaternion rotB = otherRotation_;
    if (constraintType_ == CONSTRAINT_HINGE)
    {
        // Multiplied on the right, the turn acts inside the frame: its Z axis, which Bullet uses,
        // lands on our X axis.
        rotA = rotA * HINGE_FRAME;
        rotB = rotB * HINGE_FRAME;
    }
    const btTransform frameA(ToBtQuaternion(rotA), ToBtVector3(ownPos));
    const btTransform frameB(ToBtQuaternion(rotB), ToBtVector3(otherPos));
    switch (constraintType_)
    {
    case CONSTRAINT_POINT:
    {
        // A point joint has no axes, so the rotations are ignored.
        auto* c = static_cast<btPoint2PointConstraint*>(constraint_.get());
        c->setPivotA(frameA.getOrigin());
        c->setPivotB(frameB.getOrigin());
        break;
    }
    case CONSTRAINT_HINGE:
        static_cast<btHingeConstraint*>(constraint_.get())->setFrames(frameA, frameB);
        break;
    case CONSTRAINT_SLIDER:
        static_cast<btSliderConstraint*>(constraint_.get())->setFrames(frameA, frameB);
        break;
    case CONSTRAINT_CONETWIST:
        static_cast<btConeTwistConstraint*>(constraint_.get())->setFrames(frameA, frameB);
        break;
    }
}

void Constraint::ApplyLimits()
{
    if (!constraint_)
        return;
    // Limits never set (both zero) leave the joint free rather than locked.
    const bool unset = lowLimit_ == Vector2::ZERO && highLimit_ == Vector2::ZERO;
    switch (constraintType_)
    {
    case CONSTRAINT_HINGE:
    {
        // Bullet treats a lower limit above the upper one as free, hence 1 and -1. A range of -45
        // to 45 becomes about -0.785 to 0.785 radians, and -90 to 180 still limits because only
        // one end reaches a full half turn.
        auto* c = static_cast<btHingeConstraint*>(constraint_.get());
        // A full turn either way (or an empty range) is no limit: spinning wheels.
        if (unset || (std::fabs(lowLimit_.x_) >= 180.0f && std::fabs(highLimit_.x_) >= 180.0f) ||
            lowLimit_.x_ > highLimit_.x_)
            c->setLimit(1.0f, -1.0f);
        else
            c->setLimit(Rad(lowLimit_.x_), Rad(highLimit_.x_));
        break;
    }
    case CONSTRAINT_SLIDER:
    {
        auto* c = static_cast<btSliderConstraint*>(constraint_.get());
        // The test covers x and y together. With low (-1, 0) and high (1, 0) the body slides one
        // unit each way, but its angle is locked at zero.
        if (unset)
        {
            c->setLowerLinLimit(1.0f);
            c->setUpperLinLimit(-1.0f);
            c->setLowerAngLimit(1.0f);
            c->setUpperAngLimit(-1.0f);
            break;
        }
        c->setLowerLinLimit(lowLimit_.x_);
        c->setUpperLinLimit(highLimit_.x_);
        c->setLowerAngLimit(Rad(lowLimit_.y_));
        c->setUpperAngLimit(Rad(highLimit_.y_));
        break;
    }
    case CONSTRAINT_CONETWIST:
    {
        // Bullet takes two swing spans and then the twist span. High limit (30, 45) allows 45
        // degrees of swing both ways and 30 of twist; the low limit counts only in the test for
        // unset limits.
        auto* c = static_cast<btConeTwistConstraint*>(constraint_.get());
        if (unset)
            c->setLimit(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        else
            c->setLimit(Rad(highLimit_.y_), Rad(highLimit_.y_), Rad(highLimit_.x_));
        break;
    }
    default:
        break;
    }
}

void Constraint::ApplyParameters()
{
    if (!constraint_)
        return;
    // Cone-twist and slider joints take these parameters by axis number, while point and hinge
    // joints accept -1 for the whole joint.
    const bool perAxis = constraintType_ == CONSTRAINT_CONETWIST || constraintType_ == CONSTRAINT_SLIDER;
    auto set = [&](int param, float value)
    {
        // A negative value is not sent, so a newly built joint keeps Bullet's own setting.
        if (value < 0.0f)
            return;
        if (perAxis)
            for (int axis = 0; axis < 6; ++axis)
                constraint_->setParam(param, value, axis);
        else
            constraint_->setParam(param, value, -1);
    };
    set(BT_CONSTRAINT_STOP_ERP, erp_);
    set(BT_CONSTRAINT_STOP_CFM, cfm_);
}

} // namespace Kelo
