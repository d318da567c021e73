/*
 * Keeps the frame counter and the summed frame time and announces the start and end of a frame as
 * events, while the static functions only read system clocks or sleep. BeginFrame updates its
 * fields before sending, so handlers of E_BEGINFRAME already see the new frame through the
 * getters.
 */
#include "core/Time.h"

#include "core/CoreEvents.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Kelo
{

Time::Time(Context* context) : Object(context)
{
}

Time::~Time() = default;

void Time::BeginFrame(float timeStep)
{
    ++frameNumber_;
    timeStep_ = timeStep;
    elapsedTime_ += timeStep;

    VariantMap& eventData = GetEventDataMap();
    eventData[BeginFrame::P_FRAMENUMBER] = frameNumber_;
    eventData[BeginFrame::P_TIMESTEP] = timeStep_;
    SendEvent(E_BEGINFRAME, eventData);
}

void Time::EndFrame()
{
    SendEvent(E_ENDFRAME);
}

unsigned Time::GetSystemTime()
{
    using namespace std::chrono;
    // The cast keeps only the low bits, so a 32-bit result wraps after about 49.7 days.
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

long long Time::GetTimeSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string Time::GetTimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    // The asctime layout, without its newline.
    std::size_t length = std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &local);
    return std::string(buf, length);
}

void Time::Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Kelo
