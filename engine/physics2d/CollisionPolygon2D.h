#pragma once

#include "physics2d/CollisionShape2D.h"

#include <vector>

namespace Kelo
{

/// A convex polygon of 3 to 8 points of the node's space (Box2D takes their convex hull).
class CollisionPolygon2D : public CollisionShape2D
{
    KELO_OBJECT(CollisionPolygon2D, CollisionShape2D);

public:
    explicit CollisionPolygon2D(Context* context);
    static void RegisterObject(Context* context);

    /// Refused (the old points stay) unless the points make a polygon Box2D accepts.
    void SetVertices(const std::vector<Vector2>& vertices);
    const std::vector<Vector2>& GetVertices() const { return vertices_; }
    void SetVerticesAttr(const VariantVector& value);
    VariantVector GetVerticesAttr() const;

protected:
    std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const override;

private:
    std::vector<Vector2> vertices_;
};

} // namespace Kelo
