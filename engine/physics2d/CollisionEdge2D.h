#pragma once

#include "physics2d/CollisionShape2D.h"

namespace Kelo
{

/// A two-sided line segment between two points of the node's space (no area, so no mass).
class CollisionEdge2D : public CollisionShape2D
{
    KELO_OBJECT(CollisionEdge2D, CollisionShape2D);

public:
    explicit CollisionEdge2D(Context* context);
    static void RegisterObject(Context* context);

    void SetVertex1(const Vector2& vertex);
    const Vector2& GetVertex1() const { return vertex1_; }
    void SetVertex2(const Vector2& vertex);
    const Vector2& GetVertex2() const { return vertex2_; }
    void SetVertices(const Vector2& vertex1, const Vector2& vertex2);

protected:
    std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const override;

private:
    Vector2 vertex1_{-0.5f, 0.0f};
    Vector2 vertex2_{0.5f, 0.0f};
};

} // namespace Kelo
