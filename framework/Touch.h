#pragma once

#include "core/Object.h"

namespace Kelo
{

class Controls;

/// Control bits of a controls record, shared by the character, vehicle and replication samples.
static const unsigned CTRL_FORWARD = 1;
static const unsigned CTRL_BACK = 2;
static const unsigned CTRL_LEFT = 4;
static const unsigned CTRL_RIGHT = 8;
static const unsigned CTRL_JUMP = 16;

/// Touch helpers for samples that steer a controls record: pinch zoom of a follow camera's distance
/// and steering by tilting the device (which phones present as the first joystick).
class Touch : public Object
{
    KELO_OBJECT(Touch, Object);

public:
    /// Tilt below which an axis counts as level.
    static constexpr float GYROSCOPE_THRESHOLD = 0.1f;
    static constexpr float CAMERA_MIN_DIST = 1.0f;
    static constexpr float CAMERA_MAX_DIST = 20.0f;

    explicit Touch(Context* context, float touchSensitivity = 2.0f);

    /// Pinch zoom and tilt steering. Only sets bits in controls; the caller clears them first.
    void UpdateTouches(Controls& controls);

    /// Current follow distance, changed by pinching.
    float cameraDistance{5.0f};
    /// Steer by tilting; the sample toggles it.
    bool useGyroscope{false};

private:
    float touchSensitivity_;
};

} // namespace Kelo
