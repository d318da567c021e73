#pragma once

#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "scene/LogicComponent.h"

namespace Kelo
{

/// Turns its node at a fixed angular speed, composing each frame's increment in the node's own
/// local frame.
class Rotator : public LogicComponent
{
    KELO_OBJECT(Rotator, LogicComponent);

public:
    explicit Rotator(Context* context);

    /// Factory under the "Logic" category, so saved scenes can recreate it by name.
    static void RegisterObject(Context* context);

    /// Resets the speed; code that attaches the behaviour sets its own right after.
    void Start() override;
    void Update(float timeStep) override;
    void Save(Serializer& dest) const override;
    void Load(Deserializer& source) override;

    void SetRotationSpeed(const Vector3& speed) { rotationSpeed = speed; }
    const Vector3& GetRotationSpeed() const { return rotationSpeed; }

    /// Degrees per second about the node's local X, Y and Z axes.
    Vector3 rotationSpeed;

private:
    /// The increment for the speed and step it was built from: both rarely change, and building
    /// it takes three sine-cosine pairs.
    Vector3 deltaSpeed_;
    float deltaTimeStep_{-1.0f};
    Quaternion delta_;
};

} // namespace Kelo
