#pragma once

#include "math/Vector2.h"
#include "scene/Component.h"

#include <memory>

class b2Fixture;
class b2Shape;

namespace Kelo
{

class RigidBody2D;

/// A 2D collision shape of the rigid body on the same node (a Box2D fixture). Geometry is given in
/// the node's space and scaled by the node's world scale in x and y. Two shapes collide when each
/// one's category bits share a bit with the other's mask bits, unless they share a non-zero group
/// index (positive: always collide, negative: never).
class CollisionShape2D : public Component
{
    KELO_OBJECT(CollisionShape2D, Component);

    friend class RigidBody2D;
    friend class PhysicsWorld2D;

public:
    explicit CollisionShape2D(Context* context);
    ~CollisionShape2D() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnNodeSet(Node* node) override;
    void OnSetEnabled() override;

    /// Reports contacts but exerts no forces.
    void SetTrigger(bool enable);
    bool IsTrigger() const { return trigger_; }
    void SetCategoryBits(int bits);
    int GetCategoryBits() const { return categoryBits_; }
    void SetMaskBits(int bits);
    int GetMaskBits() const { return maskBits_; }
    void SetGroupIndex(int index);
    int GetGroupIndex() const { return groupIndex_; }
    /// Kilograms per square unit; 0 gives no mass.
    void SetDensity(float density);
    float GetDensity() const { return density_; }
    void SetFriction(float friction);
    float GetFriction() const { return friction_; }
    void SetRestitution(float restitution);
    float GetRestitution() const { return restitution_; }

    /// Mass this shape gives its body (density times scaled area).
    float GetMass() const;
    b2Fixture* GetFixture() const { return fixture_; }
    RigidBody2D* GetRigidBody() const { return rigidBody_; }

protected:
    /// Build the Box2D shape for the node's world scale, or log why not and return null.
    virtual std::unique_ptr<b2Shape> BuildShape(const Vector2& scale) const = 0;
    /// The geometry changed: build the fixture again.
    void RecreateFixture();
    /// Log a refused geometry (with the node's name).
    void LogRefused(const char* why) const;

private:
    void CreateFixture();
    void ReleaseFixture();
    /// The node moved: a change of its scale changes the geometry (the body tells us).
    void CheckScale();
    void ApplyFilter();
    Vector2 GetScale2D() const;

    b2Fixture* fixture_{};
    WeakPtr<RigidBody2D> rigidBody_;
    Vector2 builtScale_;
    int categoryBits_{0x0001};
    int maskBits_{0xFFFF};
    int groupIndex_{};
    float density_{};
    float friction_{0.2f};
    float restitution_{};
    bool trigger_{};
};

} // namespace Kelo
