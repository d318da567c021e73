#pragma once

#include "physics2d/CollisionShape2D.h"

namespace Kelo
{

/// A circle around a point of the node's space; the node's larger scale of x and y scales it.
class CollisionCircle2D : public CollisionShape2D
{
    KELO_OBJECT(CollisionCircle2D, CollisionShape2D);

public:
    explicit CollisionCircle2D(Context* context);
    static void RegisterObject(Context* context);

    void SetRadius(float radius);
    float GetRadius() const { return radius_; }
    void SetCenter(const Vector2& center);
    const Vector2& GetCenter() const { return center_; }

protected:
    std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const override;

private:
    float radius_{0.5f};
    Vector2 center_;
};

} // namespace Kelo
