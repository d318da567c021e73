/*
 * Turns two points into a Box2D edge. Both single-point setters go through SetVertices, which
 * checks and stores the pair and asks the base class for a new fixture; BuildShape then scales the
 * points and judges the length.
 */
#include "physics2d/CollisionEdge2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/b2_common.h>
#include <box2d/b2_edge_shape.h>

namespace Kelo
{

CollisionEdge2D::CollisionEdge2D(Context* context) : CollisionShape2D(context)
{
}

void CollisionEdge2D::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionEdge2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(CollisionShape2D);
    KELO_ACCESSOR_ATTRIBUTE("Vertex 1", VAR_VECTOR2, GetVertex1, SetVertex1, Vector2(-0.5f, 0.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Vertex 2", VAR_VECTOR2, GetVertex2, SetVertex2, Vector2(0.5f, 0.0f), AM_DEFAULT);
}

void CollisionEdge2D::SetVertex1(const Vector2& vertex)
{
    SetVertices(vertex, vertex2_);
}

void CollisionEdge2D::SetVertex2(const Vector2& vertex)
{
    SetVertices(vertex1_, vertex);
}

void CollisionEdge2D::SetVertices(const Vector2& vertex1, const Vector2& vertex2)
{
    if (!IsFinite2D(vertex1) || !IsFinite2D(vertex2))
        return LogRefused("the points must be finite");
    // The two ends may meet while a file sets them one after the other; the build checks the length.
    vertex1_ = vertex1;
    vertex2_ = vertex2;
    RecreateFixture();
}

std::unique_ptr<b2Shape> CollisionEdge2D::BuildShape(const Vector2& scale) const
{
    const Vector2 a(vertex1_.x_ * scale.x_, vertex1_.y_ * scale.y_);
    const Vector2 b(vertex2_.x_ * scale.x_, vertex2_.y_ * scale.y_);
    // Squared lengths are compared, which spares a square root. With Box2D's default slop of
    // 0.005, the default edge at x scale 0.004 is 0.004 long and is refused.
    if ((b - a).LengthSquared() <= b2_linearSlop * b2_linearSlop)
    {
        LogRefused("the edge is too short");
        return nullptr;
    }
    auto shape = std::make_unique<b2EdgeShape>();
    // SetTwoSided takes no neighbouring vertices, and the edge collides from either side.
    shape->SetTwoSided(ToB2Vec2(a), ToB2Vec2(b));
    return shape;
}

} // namespace Kelo
