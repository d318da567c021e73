/*
 * Turns a list of points into a Box2D polygon. SetVertices checks the unscaled points, BuildShape
 * checks them again once scaled, and the attribute pair converts the list to and from variants for
 * loading and saving.
 */
#include "physics2d/CollisionPolygon2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/b2_polygon_shape.h>

namespace Kelo
{

CollisionPolygon2D::CollisionPolygon2D(Context* context) : CollisionShape2D(context)
{
}

void CollisionPolygon2D::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionPolygon2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(CollisionShape2D);
    KELO_ACCESSOR_ATTRIBUTE("Vertices", VAR_VARIANTVECTOR, GetVerticesAttr, SetVerticesAttr, VariantVector(),
                            AM_DEFAULT);
}

void CollisionPolygon2D::SetVertices(const std::vector<Vector2>& vertices)
{
    if (const char* why = CheckPolygon2D(vertices))
        return LogRefused(why);
    vertices_ = vertices;
    RecreateFixture();
}

void CollisionPolygon2D::SetVerticesAttr(const VariantVector& value)
{
    std::vector<Vector2> vertices;
    for (const Variant& v : value)
        vertices.push_back(v.GetVector2());
    // An empty list, the attribute's default, skips the check in SetVertices and removes the
    // polygon.
    if (vertices.empty())
    {
        vertices_.clear();
        RecreateFixture();
        return;
    }
    SetVertices(vertices);
}

VariantVector CollisionPolygon2D::GetVerticesAttr() const
{
    VariantVector result;
    for (const Vector2& v : vertices_)
        result.emplace_back(v);
    return result;
}

std::unique_ptr<b2Shape> CollisionPolygon2D::BuildShape(const Vector2& scale) const
{
    // Having no points yet is a normal state, so nothing is logged.
    if (vertices_.empty())
        return nullptr;
    std::vector<Vector2> scaled;
    std::vector<b2Vec2> points;
    for (const Vector2& v : vertices_)
    {
        scaled.emplace_back(v.x_ * scale.x_, v.y_ * scale.y_);
        points.push_back(ToB2Vec2(scaled.back()));
    }
    // Scaling can spoil points that passed before: a y scale of 0 puts them all on one line.
    if (const char* why = CheckPolygon2D(scaled))
    {
        LogRefused(why);
        return nullptr;
    }
    auto shape = std::make_unique<b2PolygonShape>();
    // Set copies the points, so the local vector may go.
    shape->Set(points.data(), static_cast<int32>(points.size()));
    return shape;
}

} // namespace Kelo
