#include "core/Coroutine.h"
#include "core/Context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kelo
{
namespace
{

Task Recorder(std::vector<int>* frames, const int* frame, float sleep, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        frames->push_back(*frame);
        co_await Sleep(sleep);
    }
    frames->push_back(-*frame); // finished
}

class CoroutineTest : public ::testing::Test
{
protected:
    void RunFrames(int count, float dt)
    {
        for (int i = 0; i < count; ++i)
        {
            ++frame_;
            scheduler_.Update(dt);
        }
    }

    Context context_;
    CoroutineScheduler scheduler_{&context_};
    int frame_ = 0;
    std::vector<int> frames_;
};

TEST_F(CoroutineTest, SleepResumesOnTheFrameItsTimeIsUpAndNeverTwiceInAFrame)
{
    struct Case
    {
        float sleep;
        float dt;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Starts at frame 0 (body runs at Start), then every second frame at dt = 0.05.
        {0.1f, 0.05f, {0, 2, 4, -6}},
        // Sleep(0) yields to the next frame.
        {0.0f, 0.05f, {0, 1, 2, -3}},
        // A sleep shorter than the frame still resumes only once per frame.
        {0.01f, 0.5f, {0, 1, 2, -3}},
        // 1/60 s frames: 0.1 s is six frames despite float rounding.
        {0.1f, 1.0f / 60.0f, {0, 6, 12, -18}},
    };
    for (const Case& c : cases)
    {
        frame_ = 0;
        frames_.clear();
        scheduler_.Start(Recorder(&frames_, &frame_, c.sleep, 3));
        RunFrames(30, c.dt);
        EXPECT_EQ(frames_, c.expected) << "sleep " << c.sleep << " dt " << c.dt;
        EXPECT_EQ(scheduler_.GetNumTasks(), 0u);
    }
}

Task Holder(std::shared_ptr<int> resource, int* resumes)
{
    while (true)
    {
        co_await Sleep(0.0f);
        ++*resumes;
        (void)resource;
    }
}

TEST_F(CoroutineTest, StopAllDestroysUnfinishedTasksAndTheirLocals)
{
    auto resource = std::make_shared<int>(1);
    int resumes = 0;
    scheduler_.Start(Holder(resource, &resumes));
    scheduler_.Start(Holder(resource, &resumes));
    EXPECT_EQ(resource.use_count(), 3);
    RunFrames(2, 0.1f);
    EXPECT_EQ(resumes, 4);
    scheduler_.StopAll();
    EXPECT_EQ(resource.use_count(), 1);
    EXPECT_EQ(scheduler_.GetNumTasks(), 0u);
    RunFrames(2, 0.1f);
    EXPECT_EQ(resumes, 4);

    // A task that is never started is destroyed with its Task object.
    {
        Task unstarted = Holder(resource, &resumes);
        EXPECT_EQ(resource.use_count(), 2);
    }
    EXPECT_EQ(resource.use_count(), 1);
}

Task Stopper(CoroutineScheduler* scheduler, std::vector<int>* log, std::shared_ptr<int> resource)
{
    co_await Sleep(0.0f);
    log->push_back(1);
    scheduler->StopAll();                                     // cancels every task, this one included once it suspends
    scheduler->Start(Recorder(log, resource.get(), 0.0f, 1)); // a new task survives the stop
    co_await Sleep(0.0f);
    log->push_back(99); // never reached
}

TEST_F(CoroutineTest, StopAllFromInsideATaskAndStartingDuringUpdate)
{
    auto resource = std::make_shared<int>(7);
    int resumes = 0;
    scheduler_.Start(Holder(resource, &resumes));
    scheduler_.Start(Stopper(&scheduler_, &frames_, resource));
    // Stopper's Start ran Recorder's body at once (logs 7); it is resumed on the next Update only.
    RunFrames(1, 0.1f);
    EXPECT_EQ(frames_, (std::vector<int>{1, 7}));
    EXPECT_EQ(scheduler_.GetNumTasks(), 1u);
    EXPECT_EQ(resource.use_count(), 1); // both cancelled frames released their copies
    RunFrames(1, 0.1f);
    EXPECT_EQ(frames_, (std::vector<int>{1, 7, -7}));
    EXPECT_EQ(scheduler_.GetNumTasks(), 0u);
}

TEST_F(CoroutineTest, SchedulerDestructionDestroysPendingTasks)
{
    auto resource = std::make_shared<int>(1);
    int resumes = 0;
    {
        CoroutineScheduler scheduler(&context_);
        scheduler.Start(Holder(resource, &resumes));
        EXPECT_EQ(resource.use_count(), 2);
    }
    EXPECT_EQ(resource.use_count(), 1);
}

} // namespace
} // namespace Kelo
