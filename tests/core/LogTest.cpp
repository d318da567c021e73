/*
 * Checks how a log line travels from a write call or macro to the E_LOGMESSAGE event: its level,
 * its printed text, the level filter, nested logging, other threads and standard output. The
 * fixture registers Log in its own Context and lets a plain Object collect events into lines_,
 * which tests read straight after logging. Level, quiet flag, time stamp and last message are
 * reached through static calls, so they outlive a fixture and a test has to set what it relies on.
 */
#include "core/Log.h"
#include "core/Context.h"
#include "core/CoreEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kelo
{
namespace
{

struct Line
{
    int level;
    std::string message;
};

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Log::SetQuiet(true);
        Log::SetLevel(LOG_DEBUG);
        log_ = context_.RegisterSubsystem<Log>();
        listener_ = MakeShared<Object>(&context_);
        listener_->SubscribeToEvent(E_LOGMESSAGE,
                                    [this](StringHash, VariantMap& eventData) {
                                        lines_.push_back({eventData[LogMessage::P_LEVEL].GetInt(),
                                                          eventData[LogMessage::P_MESSAGE].GetString()});
                                    });
    }
    void TearDown() override { Log::SetLevel(LOG_INFO); }

    // Declared before listener_, so it is destroyed after it: the Object goes while the Context it
    // was made with still exists.
    Context context_;
    Log* log_{};
    SharedPtr<Object> listener_;
    std::vector<Line> lines_;
};

TEST_F(LogTest, EachLineRaisesAnEventWithLevelAndPrintedText)
{
    struct Case
    {
        int level;
        const char* name;
    };
    const Case cases[] = {{LOG_DEBUG, "DEBUG"}, {LOG_INFO, "INFO"}, {LOG_WARNING, "WARNING"}, {LOG_ERROR, "ERROR"}};
    for (const Case& c : cases)
    {
        lines_.clear();
        Log::Write(c.level, "hello");
        ASSERT_EQ(lines_.size(), 1u) << c.name;
        EXPECT_EQ(lines_[0].level, c.level);
        // "[Wed Dec 23 02:53:55 2026] LEVEL: text"
        const std::string& line = lines_[0].message;
        EXPECT_EQ(line.front(), '[') << line;
        EXPECT_NE(line.find("] " + std::string(c.name) + ": hello"), std::string::npos) << line;
        EXPECT_EQ(Log::GetLastMessage(), line);
    }
    lines_.clear();
    KELO_LOGWARNING(std::string("from macro ") + "text");
    KELO_LOGERRORF("%d files", 3);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_NE(lines_[0].message.find("WARNING: from macro text"), std::string::npos);
    EXPECT_NE(lines_[1].message.find("ERROR: 3 files"), std::string::npos);

    lines_.clear();
    Log::WriteRaw("raw text");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].message, "raw text");
}

TEST_F(LogTest, LinesBelowTheLevelAreDropped)
{
    // The threshold is inclusive: with LOG_WARNING set, the warning itself still gets through.
    Log::SetLevel(LOG_WARNING);
    KELO_LOGDEBUG("d");
    KELO_LOGINFO("i");
    KELO_LOGWARNING("w");
    KELO_LOGERROR("e");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].level, LOG_WARNING);
    EXPECT_EQ(lines_[1].level, LOG_ERROR);
}

TEST_F(LogTest, HandlerThatLogsDoesNotRecurse)
{
    int calls = 0;
    listener_->SubscribeToEvent(E_LOGMESSAGE,
                                [&](StringHash, VariantMap&)
                                {
                                    ++calls;
                                    KELO_LOGINFO("logged from the handler");
                                });
    KELO_LOGINFO("first");
    // The nested line is still written, as the last message shows, but raises no second event;
    // otherwise the handler would call itself without end.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(Log::GetLastMessage().find("logged from the handler"), std::string::npos);
}

TEST_F(LogTest, OtherThreadsLinesAreRaisedOnTheMainThreadAtFrameEnd)
{
    std::thread::id handlerThread;
    listener_->SubscribeToEvent(E_LOGMESSAGE,
                                [&](StringHash, VariantMap&) { handlerThread = std::this_thread::get_id(); });
    std::thread worker([] { KELO_LOGINFO("from worker"); });
    worker.join();
    // A default id stands for no thread, so the handler has not run yet and the worker's line is
    // waiting. Joining first means handlerThread is read without a race.
    EXPECT_EQ(handlerThread, std::thread::id());
    // E_ENDFRAME is sent by hand, as no Time subsystem is registered here, to have the waiting
    // line delivered.
    context_.GetSubsystem<Log>()->SendEvent(E_ENDFRAME);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(LogWithoutSubsystem, WritesWithoutAContext)
{
    Log::SetQuiet(true);
    KELO_LOGINFO("no log subsystem yet");
    EXPECT_NE(Log::GetLastMessage().find("INFO: no log subsystem yet"), std::string::npos);
    Log::SetTimeStamp(false);
    KELO_LOGWARNING("plain");
    EXPECT_EQ(Log::GetLastMessage(), "WARNING: plain");
    // The flag is static, so tests that expect the leading bracket need it back on.
    Log::SetTimeStamp(true);
}

TEST(LogWithoutSubsystem, QuietFlagSilencesStandardOutput)
{
    for (bool quiet : {false, true})
    {
        Log::SetQuiet(quiet);
        testing::internal::CaptureStdout();
        KELO_LOGINFO("visible?");
        std::string out = testing::internal::GetCapturedStdout();
        // One check covers both passes: not quiet needs the text to be found, quiet needs it to be
        // absent.
        EXPECT_EQ(out.find("INFO: visible?") != std::string::npos, !quiet) << out;
    }
}

} // namespace
} // namespace Kelo
