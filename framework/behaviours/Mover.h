#pragma once

#include "math/BoundingBox.h"
#include "scene/LogicComponent.h"

namespace Kelo
{

/// Walks its node forward at a fixed speed, turns it right while it is outside an area (in the
/// XZ plane), and advances the walk animation of the node's animated model in step with time.
class Mover : public LogicComponent
{
    KELO_OBJECT(Mover, LogicComponent);

public:
    explicit Mover(Context* context);

    /// Factory under the "Logic" category, so saved scenes can recreate it by name.
    static void RegisterObject(Context* context);

    /// Resets the parameters; code that attaches the behaviour sets its own right after.
    void Start() override;
    void Update(float timeStep) override;
    void Save(Serializer& dest) const override;
    void Load(Deserializer& source) override;

    void SetParameters(float speed, float turnSpeed, const BoundingBox& area);
    float GetMoveSpeed() const { return moveSpeed; }
    float GetRotationSpeed() const { return rotationSpeed; }
    const BoundingBox& GetBounds() const { return bounds; }

    /// Forward speed, world units per second.
    float moveSpeed{};
    /// Turning speed outside the bounds, degrees per second.
    float rotationSpeed{};
    /// Area in which the node walks straight; only its X and Z limits are used.
    BoundingBox bounds;
};

} // namespace Kelo
