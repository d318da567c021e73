#pragma once

namespace Kelo
{

/// Millisecond wall-clock timer on the monotonic clock.
class Timer
{
public:
    Timer() { Reset(); }

    /// Milliseconds since construction or the last reset; optionally resets.
    unsigned GetMSec(bool reset);
    void Reset();

private:
    long long startTime_{};
};

/// Microsecond wall-clock timer on the monotonic clock.
class HiresTimer
{
public:
    HiresTimer() { Reset(); }

    long long GetUSec(bool reset);
    void Reset();

private:
    long long startTime_{};
};

} // namespace Kelo
