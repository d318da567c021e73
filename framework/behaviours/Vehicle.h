#pragma once

#include "core/Ptr.h"
#include "math/Vector3.h"
#include "network/Controls.h"
#include "scene/LogicComponent.h"

#include <string>

namespace Kelo
{

class Constraint;
class RigidBody;

/// A four-wheeled vehicle: a box hull and four sphere wheels on hinges, each wheel a node of its own
/// under the scene root. The front hinges turn for steering, every wheel gets the drive torque,
/// and a down force that grows with speed keeps the hull on the ground. Parts are held weakly and
/// found again by PostInit after a load; only the camera angles of the controls are saved.
class Vehicle : public LogicComponent
{
    KELO_OBJECT(Vehicle, LogicComponent);

public:
    /// Torque on each wheel at full throttle.
    static constexpr float ENGINE_POWER = 10.0f;
    /// Down force per unit of speed along the hull's length.
    static constexpr float DOWN_FORCE = 10.0f;
    /// Front-wheel angle at full steering, degrees.
    static constexpr float MAX_WHEEL_ANGLE = 22.5f;
    /// Share of the new steering taken in each step while a steering key is held.
    static constexpr float STEERING_RATE = 0.05f;
    /// Share of the steering kept in each step while none is held.
    static constexpr float STEERING_RETURN = 0.8f;
    /// Reverse has half the power.
    static constexpr float REVERSE_ACCELERATOR = -0.5f;

    explicit Vehicle(Context* context);

    /// Factory under the "Logic" category, so saved scenes can recreate it by name.
    static void RegisterObject(Context* context);

    /// Straight steering and an empty controls record.
    void Start() override;
    /// Camera yaw and pitch of the controls.
    void Save(Serializer& dest) const override;
    void Load(Deserializer& source) override;
    void FixedUpdate(float timeStep) override;

    /// Builds hull and wheels; only when the vehicle is first created, never after a load.
    void Init();
    /// Finds the hull's body, the four wheel nodes, their bodies and the front hinges again.
    void PostInit();
    /// One wheel node at `offset` in the hull's frame; returns it.
    Node* InitWheel(const std::string& name, const Vector3& offset);

    /// Current steering, -1 (full left) to 1 (full right).
    float steering{0.0f};
    /// Direction bits for driving; yaw and pitch move the camera only.
    Controls controls;

    WeakPtr<RigidBody> hullBody;
    WeakPtr<Node> frontLeft;
    WeakPtr<Node> frontRight;
    WeakPtr<Node> rearLeft;
    WeakPtr<Node> rearRight;
    WeakPtr<Constraint> frontLeftAxis;
    WeakPtr<Constraint> frontRightAxis;
    WeakPtr<RigidBody> frontLeftBody;
    WeakPtr<RigidBody> frontRightBody;
    WeakPtr<RigidBody> rearLeftBody;
    WeakPtr<RigidBody> rearRightBody;
};

} // namespace Kelo
