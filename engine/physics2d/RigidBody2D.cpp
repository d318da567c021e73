/*
 * Keeps a Box2D body in step with a scene node and with settings that outlive the body. Setters
 * store a value in a field and pass it on to the body if there is one, so a component can be
 * configured before it has a world. CreateBody turns the fields into a body, then adds fixtures,
 * mass and joints in that order; ReleaseBody saves the motion back into the fields. Node moves
 * reach the body through OnMarkedDirty and simulated moves reach the node through
 * ApplyNodeTransform. Since Box2D forbids structural changes during a step, creating and
 * destroying are deferred while the world is locked, and several other changes are refused.
 */
#include "physics2d/RigidBody2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics2d/CollisionShape2D.h"
#include "physics2d/Constraint2D.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "scene/Scene.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
// The order follows BodyType2D, so BT_DYNAMIC, which is 2, finds "Dynamic" at index 2. A null
// pointer closes the list.
const char* bodyTypeNames[] = {"Static", "Kinematic", "Dynamic", nullptr};

// A value outside the enum falls to the default and gives a static body.
b2BodyType ToB2BodyType(BodyType2D type)
{
    switch (type)
    {
    case BT_KINEMATIC:
        return b2_kinematicBody;
    case BT_DYNAMIC:
        return b2_dynamicBody;
    default:
        return b2_staticBody;
    }
}

// On NaN or infinity this logs and returns false, and the callers then leave both the field and
// the body as they were.
bool CheckFinite(float value, const char* what)
{
    if (IsFinite2D(value))
        return true;
    KELO_LOGERRORF("RigidBody2D refused: the %s must be finite", what);
    return false;
}

bool CheckFinite(const Vector2& value, const char* what)
{
    if (IsFinite2D(value))
        return true;
    KELO_LOGERRORF("RigidBody2D refused: the %s must be finite", what);
    return false;
}
} // namespace

RigidBody2D::RigidBody2D(Context* context) : Component(context)
{
}

RigidBody2D::~RigidBody2D()
{
    // Joints go before the body, because Box2D destroys the joints attached to a body along with
    // it and the constraints would be left with dead pointers. The loop runs over a copy, so it
    // stays valid if constraints_ changes meanwhile.
    for (Constraint2D* constraint : std::vector<Constraint2D*>(constraints_))
        constraint->ReleaseJoint();
    ReleaseBody();
    if (PhysicsWorld2D* world = physicsWorld_)
        world->RemoveRigidBody(this);
}

// The defaults match the field initializers in the class, such as 1.0 for the gravity scale and
// true for awake, so the two have to be changed together.
void RigidBody2D::RegisterObject(Context* context)
{
    context->RegisterFactory<RigidBody2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Body Type", GetBodyType, SetBodyType, bodyTypeNames, BT_STATIC, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Mass", VAR_FLOAT, GetMass, SetMass, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Inertia", VAR_FLOAT, GetInertia, SetInertia, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Mass Center", VAR_VECTOR2, GetMassCenter, SetMassCenter, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Use Fixture Mass", VAR_BOOL, GetUseFixtureMass, SetUseFixtureMass, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Linear Damping", VAR_FLOAT, GetLinearDamping, SetLinearDamping, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angular Damping", VAR_FLOAT, GetAngularDamping, SetAngularDamping, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Allow Sleep", VAR_BOOL, IsAllowSleep, SetAllowSleep, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fixed Rotation", VAR_BOOL, IsFixedRotation, SetFixedRotation, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bullet", VAR_BOOL, IsBullet, SetBullet, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Gravity Scale", VAR_FLOAT, GetGravityScale, SetGravityScale, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Awake", VAR_BOOL, IsAwake, SetAwake, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Linear Velocity", VAR_VECTOR2, GetLinearVelocity, SetLinearVelocity, Vector2::ZERO,
                            AM_DEFAULT | AM_LATESTDATA);
    KELO_ACCESSOR_ATTRIBUTE("Angular Velocity", VAR_FLOAT, GetAngularVelocity, SetAngularVelocity, 0.0f,
                            AM_DEFAULT | AM_LATESTDATA);
}

void RigidBody2D::OnNodeSet(Node* node)
{
    if (node)
        node->AddListener(this);
}

void RigidBody2D::OnSceneSet(Scene* scene)
{
    PhysicsWorld2D* world = scene ? scene->GetComponent<PhysicsWorld2D>() : nullptr;
    // An unchanged world keeps its body. Otherwise the old joints, body and registration go while
    // physicsWorld_ still points to the old world, because ReleaseBody destroys the body through
    // it.
    if (world != physicsWorld_.Get())
    {
        for (Constraint2D* constraint : std::vector<Constraint2D*>(constraints_))
            constraint->ReleaseJoint();
        ReleaseBody();
        if (PhysicsWorld2D* old = physicsWorld_)
            old->RemoveRigidBody(this);
        physicsWorld_ = world;
        if (world)
            world->AddRigidBody(this);
    }
    // CreateBody returns at once if the body exists, so this does nothing when the world stayed
    // the same and the body is already there.
    if (world)
        CreateBody();
}

void RigidBody2D::OnSetEnabled()
{
    if (body_)
    {
        // Box2D adds or removes the fixtures' collision proxies here, which it does not allow
        // during a step.
        if (PhysicsWorld2D* world = physicsWorld_; world && world->RefuseWhileLocked("enable or disable a body"))
            return;
        body_->SetEnabled(IsEnabledEffective());
    }
}

void RigidBody2D::OnMarkedDirty(Node* node)
{
    (void)node;
    PhysicsWorld2D* world = physicsWorld_;
    // The simulation's own writes change neither the scale nor what the body already knows.
    if (!body_ || !world || world->applyingTransforms_)
        return;
    // The scale check comes before the comparison below, since a pure scale change leaves position
    // and angle equal and would return before reaching the shapes.
    for (const SharedPtr<Component>& component : node_->GetComponents())
        if (auto* shape = dynamic_cast<CollisionShape2D*>(component.Get()))
            shape->CheckScale();
    Vector2 position;
    float angle = 0.0f;
    GetNodeTransform(position, angle);
    const b2Transform& current = body_->GetTransform();
    // Without this exit, a change that leaves the body where it is would still wake it.
    if (ToVector2(current.p) == position && current.q.GetAngle() == angle)
        return;
    // A transform that is not finite is dropped and the body keeps its last one.
    if (!IsFinite2D(position) || !IsFinite2D(angle) || world->RefuseWhileLocked("move a body"))
        return;
    body_->SetTransform(ToB2Vec2(position), angle);
    // SetTransform does not wake a sleeping body, which would then hang at its new place without
    // reacting.
    body_->SetAwake(true);
}

void RigidBody2D::GetNodeTransform(Vector2& position, float& angle) const
{
    const Vector3 p = node_->GetWorldPosition();
    position = Vector2(p.x_, p.y_);
    // The roll is in degrees while Box2D works in radians: 90 becomes about 1.5708.
    angle = node_->GetWorldRotation().RollAngle() * M_DEGTORAD;
}

void RigidBody2D::CreateBody()
{
    PhysicsWorld2D* world = physicsWorld_;
    if (body_ || !world || !node_)
        return;
    // Box2D cannot create a body during a step, so the world is asked to take care of it later.
    if (world->IsLocked())
        return world->DeferCreate(this, "create a body");
    Vector2 position;
    float angle = 0.0f;
    GetNodeTransform(position, angle);
    b2BodyDef def;
    def.type = ToB2BodyType(bodyType_);
    // Box2D asserts finite values in the definition. The velocities and dampings were checked by
    // their setters, but the node's transform comes unchecked, so zero stands in for a bad one.
    def.position = IsFinite2D(position) ? ToB2Vec2(position) : b2Vec2_zero;
    def.angle = IsFinite2D(angle) ? angle : 0.0f;
    def.linearVelocity = ToB2Vec2(linearVelocity_);
    def.angularVelocity = angularVelocity_;
    def.linearDamping = linearDamping_;
    def.angularDamping = angularDamping_;
    def.allowSleep = allowSleep_;
    def.awake = awake_;
    def.fixedRotation = fixedRotation_;
    def.bullet = bullet_;
    def.gravityScale = gravityScale_;
    def.enabled = IsEnabledEffective();
    // Leads from the Box2D body back to this component. ReleaseBody sets it to zero before the
    // body goes.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = world->GetWorld()->CreateBody(&def);
    if (!body_)
        return;

    // Fixtures come before the mass, which is computed from them unless it is set by hand.
    for (const SharedPtr<Component>& component : node_->GetComponents())
        if (auto* shape = dynamic_cast<CollisionShape2D*>(component.Get()))
            shape->CreateFixture();
    // Adding a fixture with density makes Box2D recompute the mass from the shapes, so a mass set
    // by hand has to be applied after the last one.
    ApplyMass();
    // Constraints that waited for this body can be built now.
    for (Constraint2D* constraint : std::vector<Constraint2D*>(constraints_))
        constraint->CreateJoint();
}

void RigidBody2D::ReleaseBody()
{
    if (!body_)
        return;
    // Destroying a body frees its fixtures too, so the shapes must forget theirs first.
    for (const SharedPtr<Component>& component : node_ ? node_->GetComponents() : std::vector<SharedPtr<Component>>())
        if (auto* shape = dynamic_cast<CollisionShape2D*>(component.Get()); shape && shape->fixture_)
            shape->fixture_ = nullptr;
    // Keep what the simulation made of the body, for a body that is added again.
    linearVelocity_ = ToVector2(body_->GetLinearVelocity());
    angularVelocity_ = body_->GetAngularVelocity();
    // Static bodies take no part in sleeping, so for them awake_ keeps the value last set.
    if (body_->GetType() != b2_staticBody)
        awake_ = body_->IsAwake();
    // Box2D reports the end of the body's contacts as it goes: nothing of ours is behind them now.
    b2Body* body = body_;
    body_ = nullptr;
    body->GetUserData().pointer = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->GetUserData().pointer = 0;
    if (PhysicsWorld2D* world = physicsWorld_)
    {
        // A deferred body stays in the Box2D world for a while, possibly longer than this
        // component. With its user pointers at zero it no longer leads back here.
        if (world->IsLocked())
            world->DeferDestroy(body);
        else
            world->GetWorld()->DestroyBody(body);
    }
}

void RigidBody2D::ApplyMass()
{
    if (!body_ || body_->GetWorld()->IsLocked())
        return;
    // Box2D ignores SetMassData on a body that is not dynamic, and ResetMassData gives such a body
    // zero mass.
    if (useFixtureMass_ || bodyType_ != BT_DYNAMIC)
    {
        body_->ResetMassData();
        return;
    }
    b2MassData data;
    data.mass = mass_;
    data.center = ToB2Vec2(massCenter_);
    // Box2D takes the inertia about the body's origin and asserts that it stays positive about
    // the mass centre.
    data.I = inertia_ > 0.0f ? inertia_ + mass_ * massCenter_.LengthSquared() : 0.0f;
    // With mass 2, centre (3, 0) and inertia 1, data.I is 1 + 2 * 9 = 19; taking 18 away leaves 1,
    // well above 1e-5 * 19. With inertia 0.0001 the rest is 0.0001, below the limit of about
    // 0.00018, and the shapes' mass is used. An inertia of 0 skips the test, and torque then
    // cannot turn the body.
    if (data.I > 0.0f && !(data.I - mass_ * b2Dot(data.center, data.center) > 1e-5f * data.I))
    {
        KELO_LOGERROR("RigidBody2D: the inertia is too small for the mass centre's distance; shapes' mass used");
        body_->ResetMassData();
        return;
    }
    body_->SetMassData(&data);
}

void RigidBody2D::KeepMassComputable(b2Fixture* leaving)
{
    // Box2D keeps no inertia for a body with fixed rotation, so there is nothing to check in that
    // case.
    if (!body_ || fixedRotation_ || CheckBodyMass2D(body_, nullptr, 0.0f, leaving, -1.0f))
        return;
    KELO_LOGWARNINGF("RigidBody2D on node '%s': the shapes left cannot turn it; its rotation is fixed",
                     node_ ? node_->GetName().c_str() : "");
    // The field changes as well, so that IsFixedRotation tells the truth and a body created again
    // later stays fixed.
    fixedRotation_ = true;
    body_->SetFixedRotation(true);
}

void RigidBody2D::ApplyNodeTransform()
{
    // There are no null checks here: the caller must make sure that both the body and the node
    // exist.
    const b2Transform& xf = body_->GetTransform();
    // The roll quaternion straight from the rotation's cosine and sine (half-angle formulas), which
    // is cheaper than going through the angle; the branch keeps the division away from zero.
    const float c = xf.q.c;
    const float sn = xf.q.s;
    float w;
    float z;
    if (c >= 0.0f)
    {
        // These are the cosine and sine of half the angle. At 90 degrees c is 0 and sn is 1, so w
        // is 0.7071 and z is 1 / 1.4142 = 0.7071. In this branch w is never below 0.7071.
        w = std::sqrt(0.5f * (1.0f + c));
        z = sn / (2.0f * w);
    }
    else
    {
        // Taking the sign from the sine keeps w from going negative. At -120 degrees c is -0.5 and
        // sn is -0.866, so z is -0.866 and w is -0.866 / -1.732 = 0.5.
        z = std::copysign(std::sqrt(0.5f * (1.0f - c)), sn);
        w = sn / (2.0f * z);
    }
    // Only w and z are set, so any pitch or yaw the node had is lost.
    const Quaternion rotation(w, 0.0f, 0.0f, z);
    // Nodes right under the scene (the usual case) take the transform directly.
    if (node_->GetParent() == node_->GetScene())
        node_->SetTransform(Vector3(xf.p.x, xf.p.y, node_->GetPosition().z_), rotation);
    else
        node_->SetWorldTransform(Vector3(xf.p.x, xf.p.y, node_->GetWorldPosition().z_), rotation);
    // Reading back cleans the node, so that the next move by anyone else tells us again.
    (void)node_->GetWorldTransform();
}

void RigidBody2D::AddConstraint(Constraint2D* constraint)
{
    // A constraint is listed once however often it is added. The list holds plain pointers and
    // owns nothing, so a constraint has to be removed before it dies.
    if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end())
        constraints_.push_back(constraint);
}

void RigidBody2D::RemoveConstraint(Constraint2D* constraint)
{
    constraints_.erase(std::remove(constraints_.begin(), constraints_.end(), constraint), constraints_.end());
}

void RigidBody2D::SetBodyType(BodyType2D type)
{
    if (type < BT_STATIC || type > BT_DYNAMIC)
    {
        KELO_LOGWARNING("RigidBody2D: unknown body type");
        return;
    }
    // Refusing before the field is written keeps bodyType_ equal to the type of the body.
    if (body_ && physicsWorld_ && physicsWorld_->RefuseWhileLocked("change a body's type"))
        return;
    bodyType_ = type;
    if (body_)
    {
        // SetType recomputes the mass from the fixtures, so ApplyMass follows to bring back a mass
        // set by hand.
        body_->SetType(ToB2BodyType(type));
        ApplyMass();
    }
}

void RigidBody2D::SetMass(float mass)
{
    // A negative mass is ignored without a message; only a value that is not finite is logged.
    if (!CheckFinite(mass, "mass") || mass < 0.0f)
        return;
    mass_ = mass;
    // While the shapes supply the mass, the value is only stored, and it takes effect once
    // SetUseFixtureMass turns them off.
    if (!useFixtureMass_)
        ApplyMass();
}

float RigidBody2D::GetMass() const
{
    // Reports the mass in effect, so a static body with mass_ 5 gives 5 before the body exists and
    // 0 afterwards.
    return body_ && (useFixtureMass_ || bodyType_ != BT_DYNAMIC) ? body_->GetMass() : mass_;
}

void RigidBody2D::SetInertia(float inertia)
{
    if (!CheckFinite(inertia, "inertia") || inertia < 0.0f)
        return;
    inertia_ = inertia;
    if (!useFixtureMass_)
        ApplyMass();
}

float RigidBody2D::GetInertia() const
{
    if (body_ && (useFixtureMass_ || bodyType_ != BT_DYNAMIC))
    {
        // Box2D reports it about the origin; ours is about the mass centre.
        const b2Vec2 c = body_->GetLocalCenter();
        // Undoes the shift to the origin: 19 reported with mass 2 and centre (3, 0) gives 19 - 18
        // = 1.
        return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
    }
    return inertia_;
}

void RigidBody2D::SetMassCenter(const Vector2& center)
{
    if (!CheckFinite(center, "mass center"))
        return;
    massCenter_ = center;
    if (!useFixtureMass_)
        ApplyMass();
}

Vector2 RigidBody2D::GetMassCenter() const
{
    return body_ && (useFixtureMass_ || bodyType_ != BT_DYNAMIC) ? ToVector2(body_->GetLocalCenter()) : massCenter_;
}

void RigidBody2D::SetUseFixtureMass(bool enable)
{
    if (enable == useFixtureMass_)
        return;
    useFixtureMass_ = enable;
    // Turning the option off brings in the stored mass, inertia and centre, including values set
    // while it was on.
    ApplyMass();
}

void RigidBody2D::SetLinearDamping(float damping)
{
    if (!CheckFinite(damping, "linear damping") || damping < 0.0f)
        return;
    linearDamping_ = damping;
    if (body_)
        body_->SetLinearDamping(damping);
}

void RigidBody2D::SetAngularDamping(float damping)
{
    if (!CheckFinite(damping, "angular damping") || damping < 0.0f)
        return;
    angularDamping_ = damping;
    if (body_)
        body_->SetAngularDamping(damping);
}

void RigidBody2D::SetAllowSleep(bool enable)
{
    allowSleep_ = enable;
    // Box2D wakes the body when sleeping is forbidden.
    if (body_)
        body_->SetSleepingAllowed(enable);
}

void RigidBody2D::SetFixedRotation(bool enable)
{
    // Letting the body turn again makes Box2D compute an inertia from the shapes, so that is
    // tested first. Fixing the rotation needs no test.
    if (!enable && body_ && !CheckBodyMass2D(body_, nullptr, 0.0f))
    {
        KELO_LOGERROR("RigidBody2D refused: its shapes lie too far from its origin to let it turn");
        return;
    }
    fixedRotation_ = enable;
    if (body_)
        body_->SetFixedRotation(enable);
}

void RigidBody2D::SetBullet(bool enable)
{
    bullet_ = enable;
    if (body_)
        body_->SetBullet(enable);
}

void RigidBody2D::SetGravityScale(float scale)
{
    // Negative scales are accepted and make the body rise against gravity.
    if (!CheckFinite(scale, "gravity scale"))
        return;
    gravityScale_ = scale;
    if (body_)
        body_->SetGravityScale(scale);
}

void RigidBody2D::SetAwake(bool enable)
{
    awake_ = enable;
    // Putting a body to sleep also clears its velocities and forces in Box2D.
    if (body_)
        body_->SetAwake(enable);
}

bool RigidBody2D::IsAwake() const
{
    return body_ ? body_->IsAwake() : awake_;
}

void RigidBody2D::SetLinearVelocity(const Vector2& velocity)
{
    if (!CheckFinite(velocity, "linear velocity"))
        return;
    linearVelocity_ = velocity;
    if (body_)
        body_->SetLinearVelocity(ToB2Vec2(velocity));
}

Vector2 RigidBody2D::GetLinearVelocity() const
{
    // While the body exists it holds the current velocity, and linearVelocity_ may lag behind
    // until ReleaseBody.
    return body_ ? ToVector2(body_->GetLinearVelocity()) : linearVelocity_;
}

void RigidBody2D::SetAngularVelocity(float velocity)
{
    if (!CheckFinite(velocity, "angular velocity"))
        return;
    angularVelocity_ = velocity;
    if (body_)
        body_->SetAngularVelocity(velocity);
}

float RigidBody2D::GetAngularVelocity() const
{
    return body_ ? body_->GetAngularVelocity() : angularVelocity_;
}

void RigidBody2D::ApplyForce(const Vector2& force, const Vector2& point, bool wake)
{
    // Unlike a velocity, a force is not stored: without a body the call does nothing. Box2D also
    // drops it if the body sleeps and wake is false.
    if (body_ && CheckFinite(force, "force") && CheckFinite(point, "force point"))
        body_->ApplyForce(ToB2Vec2(force), ToB2Vec2(point), wake);
}

void RigidBody2D::ApplyForceToCenter(const Vector2& force, bool wake)
{
    if (body_ && CheckFinite(force, "force"))
        body_->ApplyForceToCenter(ToB2Vec2(force), wake);
}

void RigidBody2D::ApplyTorque(float torque, bool wake)
{
    if (body_ && CheckFinite(torque, "torque"))
        body_->ApplyTorque(torque, wake);
}

void RigidBody2D::ApplyLinearImpulse(const Vector2& impulse, const Vector2& point, bool wake)
{
    // An impulse changes the velocity at once instead of over the step: 4 through the centre of a
    // body of mass 2 adds 2 to its speed.
    if (body_ && CheckFinite(impulse, "impulse") && CheckFinite(point, "impulse point"))
        body_->ApplyLinearImpulse(ToB2Vec2(impulse), ToB2Vec2(point), wake);
}

void RigidBody2D::ApplyLinearImpulseToCenter(const Vector2& impulse, bool wake)
{
    if (body_ && CheckFinite(impulse, "impulse"))
        body_->ApplyLinearImpulseToCenter(ToB2Vec2(impulse), wake);
}

void RigidBody2D::ApplyAngularImpulse(float impulse, bool wake)
{
    if (body_ && CheckFinite(impulse, "angular impulse"))
        body_->ApplyAngularImpulse(impulse, wake);
}

Vector2 RigidBody2D::GetPosition() const
{
    if (body_)
        return ToVector2(body_->GetPosition());
    Vector2 position;
    float angle = 0.0f;
    if (node_)
        GetNodeTransform(position, angle);
    return position;
}

float RigidBody2D::GetAngle() const
{
    // Box2D does not wrap its angle, so a body that has spun one and a half turns from zero
    // reports 540.
    if (body_)
        return body_->GetAngle() * M_RADTODEG;
    return node_ ? node_->GetWorldRotation().RollAngle() : 0.0f;
}

Vector2 RigidBody2D::GetWorldPoint(const Vector2& localPoint) const
{
    if (body_)
        return ToVector2(body_->GetWorldPoint(ToB2Vec2(localPoint)));
    Vector2 position;
    float angle = 0.0f;
    if (node_)
        GetNodeTransform(position, angle);
    // Rotates, then translates: with the node at (10, 0) turned by 90 degrees, the local point (1,
    // 0) becomes (10, 1).
    return ToVector2(b2Mul(b2Transform(ToB2Vec2(position), b2Rot(angle)), ToB2Vec2(localPoint)));
}

Vector2 RigidBody2D::GetLocalPoint(const Vector2& worldPoint) const
{
    if (body_)
        return ToVector2(body_->GetLocalPoint(ToB2Vec2(worldPoint)));
    Vector2 position;
    float angle = 0.0f;
    if (node_)
        GetNodeTransform(position, angle);
    // The inverse of GetWorldPoint: for the same node, (10, 1) gives (1, 0) again.
    return ToVector2(b2MulT(b2Transform(ToB2Vec2(position), b2Rot(angle)), ToB2Vec2(worldPoint)));
}

} // namespace Kelo
