/*
 * Turns a radius and a centre into a Box2D circle. The setters refuse bad values, store good ones
 * and ask the base class for a new fixture, which calls BuildShape with the node's scale.
 */
#include "physics2d/CollisionCircle2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/b2_circle_shape.h>

#include <algorithm>
#include <cmath>

namespace Kelo
{

CollisionCircle2D::CollisionCircle2D(Context* context) : CollisionShape2D(context)
{
}

void CollisionCircle2D::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionCircle2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(CollisionShape2D);
    KELO_ACCESSOR_ATTRIBUTE("Radius", VAR_FLOAT, GetRadius, SetRadius, 0.5f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Center", VAR_VECTOR2, GetCenter, SetCenter, Vector2::ZERO, AM_DEFAULT);
}

void CollisionCircle2D::SetRadius(float radius)
{
    if (!IsFinite2D(radius) || radius <= 0.0f)
        return LogRefused("a circle needs a positive radius");
    radius_ = radius;
    RecreateFixture();
}

void CollisionCircle2D::SetCenter(const Vector2& center)
{
    if (!IsFinite2D(center))
        return LogRefused("the centre must be finite");
    center_ = center;
    RecreateFixture();
}

std::unique_ptr<b2Shape> CollisionCircle2D::BuildShape(const Vector2& scale) const
{
    // A Box2D circle cannot become an ellipse, so the larger absolute scale counts: radius 0.5 at
    // scale (2, -3) gives 1.5, while a centre of (1, 1) goes to (2, -3).
    const float radius = radius_ * std::max(std::abs(scale.x_), std::abs(scale.y_));
    // The negated test refuses NaN as well as zero.
    if (!(radius > 0.0f) || !std::isfinite(radius))
    {
        LogRefused("the scaled radius is zero");
        return nullptr;
    }
    auto shape = std::make_unique<b2CircleShape>();
    shape->m_radius = radius;
    shape->m_p.Set(center_.x_ * scale.x_, center_.y_ * scale.y_);
    return shape;
}

} // namespace Kelo
