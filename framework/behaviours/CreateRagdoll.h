#pragma once

#include "framework/behaviours/RagdollBuilder.h"
#include "scene/LogicComponent.h"

namespace Kelo
{

/// Waits on a standing character for a body with mass to touch its trigger, then replaces the
/// trigger by a ragdoll (RagdollBuilder's bones and joints, animation off) and removes itself. It
/// has no state to save: a saved scene records it by name on every character still standing.
class CreateRagdoll : public LogicComponent
{
    KELO_OBJECT(CreateRagdoll, LogicComponent);

public:
    explicit CreateRagdoll(Context* context);

    /// Factory under the "Logic" category, so saved scenes can recreate it by name.
    static void RegisterObject(Context* context);

    /// Subscribes to the collisions of its own node (again after a load, which runs Start).
    void Start() override;

    void CreateRagdollBone(const std::string& boneName, ShapeType type, const Vector3& size, const Vector3& position,
                           const Quaternion& rotation);
    void CreateRagdollConstraint(const std::string& boneName, const std::string& parentName, ConstraintType type,
                                 const Vector3& axis, const Vector3& parentAxis, const Vector2& highLimit,
                                 const Vector2& lowLimit, bool disableCollision = false);

private:
    void HandleNodeCollision(StringHash eventType, VariantMap& eventData);

    RagdollBuilder builder_;
};

} // namespace Kelo
