/*
 * Builds a Box2D chain, open or closed, from a list of points. The setters store unscaled points
 * and the loop flag and call RecreateFixture, while BuildShape scales the points and makes the
 * shape. Points are checked as an open chain when set and again in BuildShape, where a failure
 * logs the reason and yields no shape but keeps the stored points.
 */
#include "physics2d/CollisionChain2D.h"

#include "core/Context.h"
#include "physics2d/PhysicsUtils2D.h"

#include <box2d/b2_chain_shape.h>

namespace Kelo
{

CollisionChain2D::CollisionChain2D(Context* context) : CollisionShape2D(context)
{
}

void CollisionChain2D::RegisterObject(Context* context)
{
    context->RegisterFactory<CollisionChain2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(CollisionShape2D);
    KELO_ACCESSOR_ATTRIBUTE("Loop", VAR_BOOL, GetLoop, SetLoop, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Vertices", VAR_VARIANTVECTOR, GetVerticesAttr, SetVerticesAttr, VariantVector(),
                            AM_DEFAULT);
}

void CollisionChain2D::SetLoop(bool loop)
{
    loop_ = loop;
    RecreateFixture();
}

void CollisionChain2D::SetVertices(const std::vector<Vector2>& vertices)
{
    // Checked again at build time against the loop flag and the node's scale.
    if (const char* why = CheckChain2D(vertices, false))
        return LogRefused(why);
    vertices_ = vertices;
    RecreateFixture();
}

void CollisionChain2D::SetVerticesAttr(const VariantVector& value)
{
    std::vector<Vector2> vertices;
    for (const Variant& v : value)
        vertices.push_back(v.GetVector2());
    // An empty list clears the points without going through CheckChain2D, and BuildShape then
    // returns null without logging.
    if (vertices.empty())
    {
        vertices_.clear();
        RecreateFixture();
        return;
    }
    SetVertices(vertices);
}

VariantVector CollisionChain2D::GetVerticesAttr() const
{
    VariantVector result;
    for (const Vector2& v : vertices_)
        result.emplace_back(v);
    return result;
}

std::unique_ptr<b2Shape> CollisionChain2D::BuildShape(const Vector2& scale) const
{
    if (vertices_.empty())
        return nullptr;
    std::vector<Vector2> scaled;
    std::vector<b2Vec2> points;
    for (const Vector2& v : vertices_)
    {
        scaled.emplace_back(v.x_ * scale.x_, v.y_ * scale.y_);
        points.push_back(ToB2Vec2(scaled.back()));
    }
    if (const char* why = CheckChain2D(scaled, loop_))
    {
        LogRefused(why);
        return nullptr;
    }
    auto shape = std::make_unique<b2ChainShape>();
    const auto count = static_cast<int32>(points.size());
    // Three points make three edges as a loop but two as an open chain, whose own end points also
    // serve as the neighbours before and after it. Box2D copies the points, so the local vector
    // need not outlive this call.
    if (loop_)
        shape->CreateLoop(points.data(), count);
    else
        shape->CreateChain(points.data(), count, points.front(), points.back());
    return shape;
}

} // namespace Kelo
