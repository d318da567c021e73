/*
 * Gives a 2D physics body a box from a size, a centre and an angle. Each setter checks its value,
 * stores it and calls RecreateFixture; a refused value is logged and leaves the old one in place.
 * BuildShape turns the stored, unscaled values into a Box2D polygon for the scale it is handed.
 */
#include "physics2d/CollisionBox2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/b2_polygon_shape.h>

#include <cmath>

namespace Kelo
{

CollisionBox2D::CollisionBox2D(Context* context) : CollisionShape2D(context)
{
}

void CollisionBox2D::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionBox2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(CollisionShape2D);
    KELO_ACCESSOR_ATTRIBUTE("Size", VAR_VECTOR2, GetSize, SetSize, Vector2::ONE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Center", VAR_VECTOR2, GetCenter, SetCenter, Vector2::ZERO, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Angle", VAR_FLOAT, GetAngle, SetAngle, 0.0f, AM_DEFAULT);
}

void CollisionBox2D::SetSize(const Vector2& size)
{
    if (!IsFinite2D(size) || size.x_ <= 0.0f || size.y_ <= 0.0f)
    {
        LogRefused("a box needs a positive width and height");
        return;
    }
    size_ = size;
    RecreateFixture();
}

void CollisionBox2D::SetCenter(const Vector2& center)
{
    if (!IsFinite2D(center))
        return LogRefused("the centre must be finite");
    center_ = center;
    RecreateFixture();
}

void CollisionBox2D::SetAngle(float angle)
{
    if (!IsFinite2D(angle))
        return LogRefused("the angle must be finite");
    angle_ = angle;
    RecreateFixture();
}

std::unique_ptr<b2Shape> CollisionBox2D::BuildShape(const Vector2& scale) const
{
    // The absolute value keeps a mirroring scale from making the half extents negative, while the
    // centre keeps its sign. Size (2, 1) and centre (1, 0) at scale (-3, 2) give hx 3, hy 1 and c
    // (-3, 0).
    const float hx = std::abs(size_.x_ * scale.x_) * 0.5f;
    const float hy = std::abs(size_.y_ * scale.y_) * 0.5f;
    const Vector2 c(center_.x_ * scale.x_, center_.y_ * scale.y_);
    // The scaled box must still be a polygon Box2D accepts (a zero scale flattens it).
    if (const char* why =
            CheckPolygon2D({c + Vector2(-hx, -hy), c + Vector2(hx, -hy), c + Vector2(hx, hy), c + Vector2(-hx, hy)}))
    {
        LogRefused(why);
        return nullptr;
    }
    auto shape = std::make_unique<b2PolygonShape>();
    // The turn is about c and comes after scaling, so an uneven scale doesn't skew the box.
    shape->SetAsBox(hx, hy, ToB2Vec2(c), angle_ * M_DEGTORAD);
    return shape;
}

} // namespace Kelo
