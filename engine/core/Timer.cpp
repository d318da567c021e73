/*
 * Measures elapsed time as the difference of two steady_clock readings, so changes to the system
 * date do not disturb it.
 */
#include "core/Timer.h"

#include <chrono>

namespace Kelo
{

namespace
{

long long NowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

unsigned Timer::GetMSec(bool reset)
{
    long long now = NowMicroseconds() / 1000;
    unsigned elapsed = static_cast<unsigned>(now - startTime_);
    // The same reading ends this lap and starts the next, so no time is lost between them.
    if (reset)
        startTime_ = now;
    return elapsed;
}

void Timer::Reset()
{
    startTime_ = NowMicroseconds() / 1000;
}

long long HiresTimer::GetUSec(bool reset)
{
    long long now = NowMicroseconds();
    long long elapsed = now - startTime_;
    if (reset)
        startTime_ = now;
    return elapsed;
}

void HiresTimer::Reset()
{
    startTime_ = NowMicroseconds();
}

} // namespace Kelo
