#pragma once

#include "physics2d/CollisionShape2D.h"

#include <vector>

namespace Kelo
{

/// A chain of edges through points of the node's space, open or closed into a loop.
class CollisionChain2D : public CollisionShape2D
{
    KELO_OBJECT(CollisionChain2D, CollisionShape2D);

public:
    explicit CollisionChain2D(Context* context);
    static void RegisterObject(Context* context);

    void SetLoop(bool loop);
    bool GetLoop() const { return loop_; }
    void SetVertices(const std::vector<Vector2>& vertices);
    const std::vector<Vector2>& GetVertices() const { return vertices_; }
    void SetVerticesAttr(const VariantVector& value);
    VariantVector GetVerticesAttr() const;

protected:
    std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const override;

private:
    std::vector<Vector2> vertices_;
    bool loop_{};
};

} // namespace Kelo
