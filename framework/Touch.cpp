/*
 * Turns a two-finger pinch and the tilt of the device into a camera distance and control bits,
 * polled through one method. The pinch changes cameraDistance, which persists between calls, while
 * the tilt writes only to the record passed in. The two parts are independent, so one call can do
 * both.
 */
#include "framework/Touch.h"

#include "input/Input.h"
#include "math/MathDefs.h"
#include "network/Controls.h"

#include <cmath>

namespace Kelo
{

Touch::Touch(Context* context, float touchSensitivity) : Object(context), touchSensitivity_(touchSensitivity)
{
}

void Touch::UpdateTouches(Controls& controls)
{
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;

    if (input->GetNumTouches() == 2)
    {
        const TouchState* first = input->GetTouch(0);
        const TouchState* second = input->GetTouch(1);
        // Fingers moving in opposite vertical directions outside the UI form the zoom gesture.
        const bool overUI = first->GetTouchedElement() || second->GetTouchedElement();
        const int dy1 = first->delta_.y_;
        const int dy2 = second->delta_.y_;
        // A finger at rest has a delta of zero and fails both tests, so both must move.
        if (!overUI && ((dy1 > 0 && dy2 < 0) || (dy1 < 0 && dy2 > 0)))
        {
            const int distNow = std::abs(first->position_.y_ - second->position_.y_);
            const int distBefore = std::abs(first->lastPosition_.y_ - second->lastPosition_.y_);
            // Spreading the fingers brings the camera closer.
            const float direction = distNow > distBefore ? -1.0f : 1.0f;
            // With a sensitivity of 2, deltas of 5 and -5 give 10 * 2 / 50 = 0.4; spreading the
            // fingers then takes the distance from 5.0 to 4.6.
            cameraDistance += std::abs(dy1 - dy2) * direction * touchSensitivity_ / 50.0f;
            cameraDistance = Clamp(cameraDistance, CAMERA_MIN_DIST, CAMERA_MAX_DIST);
        }
    }

    if (useGyroscope && input->GetNumJoysticks() > 0)
    {
        const JoystickState* joystick = input->GetJoystickByIndex(0);
        if (joystick && joystick->GetNumAxes() >= 2)
        {
            const float x = joystick->GetAxisPosition(0);
            const float y = joystick->GetAxisPosition(1);
            // Axis values from -0.1 to 0.1 set no bit, and opposite directions cannot both be set
            // by one reading.
            if (x < -GYROSCOPE_THRESHOLD)
                controls.Set(CTRL_LEFT);
            if (x > GYROSCOPE_THRESHOLD)
                controls.Set(CTRL_RIGHT);
            if (y < -GYROSCOPE_THRESHOLD)
                controls.Set(CTRL_FORWARD);
            if (y > GYROSCOPE_THRESHOLD)
                controls.Set(CTRL_BACK);
        }
    }
}

} // namespace Kelo
