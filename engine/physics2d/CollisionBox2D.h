#pragma once

#include "physics2d/CollisionShape2D.h"

namespace Kelo
{

/// A box of the given size, centred at a point of the node's space and turned by an angle.
class CollisionBox2D : public CollisionShape2D
{
    KELO_OBJECT(CollisionBox2D, CollisionShape2D);

public:
    explicit CollisionBox2D(Context* context);
    static void RegisterObject(Context* context);

    void SetSize(const Vector2& size);
    void SetSize(float width, float height) { SetSize(Vector2(width, height)); }
    const Vector2& GetSize() const { return size_; }
    void SetCenter(const Vector2& center);
    const Vector2& GetCenter() const { return center_; }
    /// Degrees.
    void SetAngle(float angle);
    float GetAngle() const { return angle_; }

protected:
    std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const override;

private:
    Vector2 size_{Vector2::ONE};
    Vector2 center_;
    float angle_{};
};

} // namespace Kelo
