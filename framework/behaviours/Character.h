#pragma once

#include "network/Controls.h"
#include "scene/LogicComponent.h"

namespace Kelo
{

/// A walking character pushed by impulses: its dynamic capsule body moves with the controls in
/// every physics step, with full control on the ground (and for a moment after leaving it) and a
/// little in the air; a jump needs the jump control released on the ground in between. The walk
/// animation follows the movement. Only the view angles of the controls are saved.
class Character : public LogicComponent
{
    KELO_OBJECT(Character, LogicComponent);

public:
    /// Impulse per physics step on the ground.
    static constexpr float MOVE_FORCE = 0.8f;
    /// Impulse per physics step in the air.
    static constexpr float INAIR_MOVE_FORCE = 0.02f;
    /// Factor of the braking impulse against the horizontal velocity.
    static constexpr float BRAKE_FORCE = 0.2f;
    /// Upward impulse of a jump.
    static constexpr float JUMP_FORCE = 7.0f;
    /// Seconds off the ground that still count as grounded.
    static constexpr float INAIR_THRESHOLD_TIME = 0.1f;
    /// The one animation the character plays.
    static constexpr const char* WALK_ANIMATION = "Models/Jack_Walk.ani";
    /// Fade in and out of the walk, seconds.
    static constexpr float WALK_FADE_TIME = 0.2f;
    /// Walk playback speed per unit of ground speed.
    static constexpr float WALK_SPEED_FACTOR = 0.3f;

    explicit Character(Context* context);

    /// Factory under the "Logic" category, so saved scenes can recreate it by name.
    static void RegisterObject(Context* context);

    /// Resets the state and listens to the collisions of its own node.
    void Start() override;
    void FixedUpdate(float timeStep) override;
    /// The controls' yaw and pitch.
    void Save(Serializer& dest) const override;
    void Load(Deserializer& source) override;

    /// Soft-grounded: on the ground, or off it for less than INAIR_THRESHOLD_TIME.
    bool IsSoftGrounded() const { return inAirTimer < INAIR_THRESHOLD_TIME; }

    /// Input for the next physics steps; yaw and pitch in degrees.
    Controls controls;
    /// A ground contact was reported since the last fixed step.
    bool onGround{false};
    /// The jump control was released on the ground since the last jump.
    bool okToJump{true};
    /// Seconds since the last ground contact.
    float inAirTimer{0.0f};

private:
    void HandleNodeCollision(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
