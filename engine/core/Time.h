#pragma once

#include "core/Object.h"
#include "core/Timer.h"

#include <string>

namespace Kelo
{

/// Frame timing. The engine loop calls BeginFrame(dt) and EndFrame() once per frame; they send
/// E_BEGINFRAME and E_ENDFRAME. Elapsed time is the sum of the frame time steps, so runs with a
/// fixed time step repeat exactly.
class Time : public Object
{
    KELO_OBJECT(Time, Object);

public:
    explicit Time(Context* context);
    ~Time() override;

    /// Starts a frame of timeStep seconds: increments the frame number and sends E_BEGINFRAME.
    void BeginFrame(float timeStep);
    /// Ends the frame: sends E_ENDFRAME.
    void EndFrame();

    /// Number of the current frame; 0 before the first BeginFrame.
    unsigned GetFrameNumber() const { return frameNumber_; }
    /// Time step of the current frame in seconds.
    float GetTimeStep() const { return timeStep_; }
    /// Seconds of frame time since the Time subsystem was created.
    float GetElapsedTime() const { return static_cast<float>(elapsedTime_); }
    /// Wall-clock milliseconds since the Time subsystem was created.
    unsigned GetTimeSinceStart() { return startTimer_.GetMSec(false); }

    /// Milliseconds on the monotonic system clock.
    static unsigned GetSystemTime();
    /// Seconds since the Unix epoch.
    static long long GetTimeSinceEpoch();
    /// Local date and time as "Wed Dec 23 02:53:55 2026".
    static std::string GetTimeStamp();
    static void Sleep(unsigned milliseconds);

private:
    unsigned frameNumber_{0};
    float timeStep_{0.0f};
    double elapsedTime_{0.0};
    Timer startTimer_;
};

} // namespace Kelo
