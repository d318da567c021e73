/*
 * Keeps a Box2D fixture in step with a shape component. CreateFixture asks the derived class for
 * the geometry through BuildShape and puts it on the node's rigid body; ReleaseFixture takes it
 * off again. New geometry or a new scale goes through both, while filter, material and trigger
 * changes are written to the members and to the live fixture. A load leaves the building to
 * ApplyAttributes, and while the world is locked, creation and destruction are handed to it for
 * later.
 */
#include "physics2d/CollisionShape2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics2d/PhysicsUtils2D.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "scene/LoadContext.h"
#include "scene/Node.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Kelo
{

CollisionShape2D::CollisionShape2D(Context* context) : Component(context)
{
}

CollisionShape2D::~CollisionShape2D()
{
    // The fixture's user data points at this object, so that link must be cut before the object
    // dies.
    ReleaseFixture();
}

void CollisionShape2D::RegisterObject(Context* context)
{
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Trigger", VAR_BOOL, IsTrigger, SetTrigger, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Category Bits", VAR_INT, GetCategoryBits, SetCategoryBits, 0x0001, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Mask Bits", VAR_INT, GetMaskBits, SetMaskBits, 0xFFFF, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Group Index", VAR_INT, GetGroupIndex, SetGroupIndex, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Density", VAR_FLOAT, GetDensity, SetDensity, 0.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Friction", VAR_FLOAT, GetFriction, SetFriction, 0.2f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Restitution", VAR_FLOAT, GetRestitution, SetRestitution, 0.0f, AM_DEFAULT);
    (void)context;
}

void CollisionShape2D::OnNodeSet(Node* node)
{
    if (!node)
    {
        // ReleaseFixture reaches the Box2D body through rigidBody_, so the pointer is cleared
        // after it.
        ReleaseFixture();
        rigidBody_ = nullptr;
        return;
    }
    rigidBody_ = node->GetComponent<RigidBody2D>();
    if (!LoadContext::Current())
        CreateFixture();
}

void CollisionShape2D::CheckScale()
{
    if (!fixture_)
        return;
    const Vector2 scale = GetScale2D();
    // The tolerance grows with the scale, so that rounding does not rebuild the fixture: 1e-5 up
    // to scale 1, 0.001 at scale 100.
    if (!scale.Equals(builtScale_, 1e-5f * std::max(1.0f, std::max(std::abs(scale.x_), std::abs(scale.y_)))))
        RecreateFixture();
}

void CollisionShape2D::OnSetEnabled()
{
    if (IsEnabledEffective())
        CreateFixture();
    else
        ReleaseFixture();
}

Vector2 CollisionShape2D::GetScale2D() const
{
    const Vector3 scale = node_ ? node_->GetWorldScale() : Vector3::ONE;
    return Vector2(scale.x_, scale.y_);
}

void CollisionShape2D::LogRefused(const char* why) const
{
    KELO_LOGERRORF("%s on node '%s' refused: %s", GetTypeName().c_str(), node_ ? node_->GetName().c_str() : "", why);
}

// Does nothing when a fixture exists or the body is not there yet, so callers may try at any time.
void CollisionShape2D::CreateFixture()
{
    if (fixture_ || !node_ || !IsEnabledEffective())
        return;
    if (!rigidBody_)
        rigidBody_ = node_->GetComponent<RigidBody2D>();
    RigidBody2D* body = rigidBody_;
    if (!body || !body->GetBody())
        return;
    PhysicsWorld2D* world = body->GetPhysicsWorld();
    // Box2D does not allow new fixtures during a step.
    if (world && world->IsLocked())
        return world->DeferCreate(this, "create a collision shape");
    builtScale_ = GetScale2D();
    std::unique_ptr<b2Shape> shape = BuildShape(builtScale_);
    if (!shape)
        return;
    // Checked before Box2D gets the shape, because adding a fixture with density recomputes the
    // body's mass.
    if (!CheckBodyMass2D(body->GetBody(), shape.get(), density_))
    {
        LogRefused("the shape is too small for its distance from the body's origin");
        return;
    }
    b2FixtureDef def;
    // Box2D clones the shape, so the local one may be freed on return.
    def.shape = shape.get();
    def.density = density_;
    def.friction = friction_;
    def.restitution = restitution_;
    def.isSensor = trigger_;
    def.filter.categoryBits = static_cast<uint16>(categoryBits_);
    def.filter.maskBits = static_cast<uint16>(maskBits_);
    def.filter.groupIndex = static_cast<int16>(groupIndex_);
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    fixture_ = body->GetBody()->CreateFixture(&def);
    body->ApplyMass();
}

void CollisionShape2D::ReleaseFixture()
{
    if (!fixture_)
        return;
    b2Fixture* fixture = fixture_;
    // Cleared first, since DestroyFixture can call the contact listener, which must not find the
    // old fixture here.
    fixture_ = nullptr;
    // Its contacts end as it goes; they no longer lead here.
    fixture->GetUserData().pointer = 0;
    RigidBody2D* body = rigidBody_;
    // The fixture is destroyed here only if it sits on the rigid body's current Box2D body.
    if (!body || fixture->GetBody() != body->GetBody())
        return;
    PhysicsWorld2D* world = body->GetPhysicsWorld();
    if (world && world->IsLocked())
    {
        world->DeferDestroy(fixture);
        return;
    }
    // DestroyFixture recomputes the body's mass at once, so the rigid body is told beforehand
    // which fixture goes.
    body->KeepMassComputable(fixture);
    body->GetBody()->DestroyFixture(fixture);
    body->ApplyMass();
}

// Has no test for a running load, unlike RecreateFixture, so a loaded shape can get its fixture
// here.
void CollisionShape2D::ApplyAttributes()
{
    ReleaseFixture();
    CreateFixture();
}

void CollisionShape2D::RecreateFixture()
{
    // A load sets the attributes one by one: the fixture is built once, when they are applied.
    if (LoadContext::Current())
        return;
    ReleaseFixture();
    CreateFixture();
}

void CollisionShape2D::ApplyFilter()
{
    if (!fixture_)
        return;
    b2Filter filter;
    filter.categoryBits = static_cast<uint16>(categoryBits_);
    filter.maskBits = static_cast<uint16>(maskBits_);
    filter.groupIndex = static_cast<int16>(groupIndex_);
    // SetFilterData makes Box2D filter the existing contacts again, so no rebuild is needed.
    fixture_->SetFilterData(filter);
}

void CollisionShape2D::SetTrigger(bool enable)
{
    trigger_ = enable;
    if (fixture_)
        fixture_->SetSensor(enable);
}

void CollisionShape2D::SetCategoryBits(int bits)
{
    // Keeps the low 16 bits, the width of Box2D's filter fields: -1 becomes 0xFFFF and 0x10001
    // becomes 1.
    categoryBits_ = bits & 0xFFFF;
    ApplyFilter();
}

void CollisionShape2D::SetMaskBits(int bits)
{
    maskBits_ = bits & 0xFFFF;
    ApplyFilter();
}

void CollisionShape2D::SetGroupIndex(int index)
{
    // The cast to 16 bits would wrap: 40000 would turn into -25536, and "always collide" into
    // "never".
    if (index < -32768 || index > 32767)
    {
        LogRefused("the group index must fit in 16 bits");
        return;
    }
    groupIndex_ = index;
    ApplyFilter();
}

void CollisionShape2D::SetDensity(float density)
{
    // Box2D asserts on a negative or non-finite density.
    if (!IsFinite2D(density) || density < 0.0f)
    {
        LogRefused("the density must be finite and not negative");
        return;
    }
    // Tried with the new density in place of the old one, so a refusal leaves density_ and the
    // fixture as they were.
    if (fixture_ && !CheckBodyMass2D(fixture_->GetBody(), nullptr, 0.0f, fixture_, density))
    {
        LogRefused("with that density the shape is too small for its distance from the body's origin");
        return;
    }
    density_ = density;
    if (fixture_)
    {
        // Box2D does not update the body's mass on this call, so ApplyMass has to follow.
        fixture_->SetDensity(density);
        if (RigidBody2D* body = rigidBody_)
            body->ApplyMass();
    }
}

void CollisionShape2D::SetFriction(float friction)
{
    if (!IsFinite2D(friction) || friction < 0.0f)
    {
        LogRefused("the friction must be finite and not negative");
        return;
    }
    friction_ = friction;
    // Contacts that already exist keep the friction they were made with.
    if (fixture_)
        fixture_->SetFriction(friction);
}

void CollisionShape2D::SetRestitution(float restitution)
{
    if (!IsFinite2D(restitution) || restitution < 0.0f)
    {
        LogRefused("the restitution must be finite and not negative");
        return;
    }
    restitution_ = restitution;
    if (fixture_)
        fixture_->SetRestitution(restitution);
}

float CollisionShape2D::GetMass() const
{
    if (!fixture_)
        return 0.0f;
    b2MassData data;
    // A circle of radius 0.5 and density 2 has area 0.785 and mass 1.57; edges and chains give 0.
    fixture_->GetMassData(&data);
    return data.mass;
}

} // namespace Kelo
