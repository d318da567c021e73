#pragma once

#include "core/Object.h"

#include <coroutine>
#include <vector>

namespace Kelo
{

/// Return type of a coroutine run by the CoroutineScheduler:
///     Task BoxRain() { for (...) { CreateBox(); co_await Sleep(0.1f); } }
///     GetSubsystem<CoroutineScheduler>()->Start(BoxRain());
/// The body runs at once up to its first co_await; the scheduler resumes it on later frames. A Task
/// that is never started is destroyed with its frame. Exceptions are not used: one escaping the
/// body terminates the program.
class Task
{
public:
    struct promise_type
    {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        /// Frame time still to wait before the next resumption.
        double sleepRemaining_{0.0};
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() noexcept = default;
    Task(Task&& rhs) noexcept : handle_(rhs.handle_) { rhs.handle_ = nullptr; }
    Task& operator=(Task&& rhs) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool IsValid() const { return static_cast<bool>(handle_); }
    /// True when the body has run to its end (or the Task is empty).
    bool IsDone() const { return !handle_ || handle_.done(); }
    /// Hands over the coroutine frame; the caller becomes responsible for destroying it.
    Handle Release()
    {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    explicit Task(Handle handle) : handle_(handle) {}

    Handle handle_;
};

/// Awaitable that suspends a Task for at least the given seconds of frame time. Sleep(0) (or any
/// non-positive time) yields until the next frame.
class Sleep
{
public:
    explicit Sleep(float seconds) : seconds_(seconds) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle) const noexcept
    {
        handle.promise().sleepRemaining_ = seconds_ > 0.0f ? seconds_ : 0.0f;
    }
    void await_resume() const noexcept {}

private:
    float seconds_;
};

/// Runs started Tasks on the main thread. Update(timeStep) counts the frame time off every
/// sleeping task and resumes each one whose sleep is over, at most once per call; a task started
/// or woken during an Update is not resumed again in that Update. Finished tasks are destroyed.
/// The engine loop calls Update once per frame.
class CoroutineScheduler : public Object
{
    KELO_OBJECT(CoroutineScheduler, Object);

public:
    explicit CoroutineScheduler(Context* context);
    /// Destroys the frames of unfinished tasks.
    ~CoroutineScheduler() override;

    /// Takes over the task; one that has already finished is destroyed straight away.
    void Start(Task task);
    void Update(float timeStep);
    /// Cancels every task: their frames (and the locals in them) are destroyed. Safe to call from
    /// inside a task, which then ends at its next suspension.
    void StopAll();
    /// Number of unfinished tasks.
    unsigned GetNumTasks() const;

private:
    void DestroyAll();

    std::vector<Task::Handle> tasks_;
    /// The task being resumed, which StopAll must not destroy under its own feet.
    Task::Handle current_;
    bool updating_{false};
    bool stopCurrent_{false};
};

} // namespace Kelo
