/*
 * Checks the frame events, the layout of the time stamp and the timers. BeginFrame raises the
 * frame number and sends it with the time step in E_BEGINFRAME, EndFrame sends E_ENDFRAME, and a
 * listener records both. The timer checks use bounds with some slack, since real sleeping is not
 * exact.
 */
#include "core/Time.h"
#include "core/Context.h"
#include "core/CoreEvents.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace Kelo
{
namespace
{

TEST(Time, FramesCountAndSendTheirEvents)
{
    Context context;
    Time* time = context.RegisterSubsystem<Time>();
    SharedPtr<Object> listener = MakeShared<Object>(&context);
    std::vector<unsigned> beginFrames;
    int endFrames = 0;
    listener->SubscribeToEvent(E_BEGINFRAME,
                               [&](StringHash, VariantMap& eventData)
                               {
                                   beginFrames.push_back(eventData[BeginFrame::P_FRAMENUMBER].GetUInt());
                                   EXPECT_FLOAT_EQ(eventData[BeginFrame::P_TIMESTEP].GetFloat(), 0.25f);
                               });
    listener->SubscribeToEvent(E_ENDFRAME, [&](StringHash, VariantMap&) { ++endFrames; });

    EXPECT_EQ(time->GetFrameNumber(), 0u);
    for (int i = 0; i < 3; ++i)
    {
        time->BeginFrame(0.25f);
        time->EndFrame();
    }
    // The number goes up before the event is sent, so the first handler call sees 1, not 0.
    EXPECT_EQ(beginFrames, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(endFrames, 3);
    EXPECT_EQ(time->GetFrameNumber(), 3u);
    EXPECT_FLOAT_EQ(time->GetTimeStep(), 0.25f);
    EXPECT_FLOAT_EQ(time->GetElapsedTime(), 0.75f);
}

TEST(Time, TimeStampHasTheDateAndTimeLayout)
{
    const std::string stamp = Time::GetTimeStamp();
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4})")))
        << stamp;
}

TEST(Time, TimersMeasureForward)
{
    HiresTimer hires;
    Timer timer;
    unsigned before = Time::GetSystemTime();
    Time::Sleep(5);
    // Expects at least 4 of the 5 ms slept, leaving room for clock granularity, and restarts the
    // timer for the next line.
    EXPECT_GE(hires.GetUSec(true), 4000);
    EXPECT_LT(hires.GetUSec(false), 4000); // reset restarted it
    EXPECT_GE(timer.GetMSec(false), 4u);
    // Unsigned subtraction gives the right difference even if the counter wraps in between.
    EXPECT_GE(Time::GetSystemTime() - before, 4u);
}

} // namespace
} // namespace Kelo
