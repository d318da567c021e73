#include "core/Coroutine.h"

#include <exception>

namespace Kelo
{

namespace
{

// Tolerance for sleeps made of many small float time steps (1/60 s added six times is not 0.1).
constexpr double SLEEP_EPSILON = 1e-6;

} // namespace

void Task::promise_type::unhandled_exception() noexcept
{
    std::terminate();
}

Task& Task::operator=(Task&& rhs) noexcept
{
    if (this != &rhs)
    {
        if (handle_)
            handle_.destroy();
        handle_ = rhs.handle_;
        rhs.handle_ = nullptr;
    }
    return *this;
}

Task::~Task()
{
    if (handle_)
        handle_.destroy();
}

CoroutineScheduler::CoroutineScheduler(Context* context) : Object(context)
{
}

CoroutineScheduler::~CoroutineScheduler()
{
    DestroyAll();
}

void CoroutineScheduler::Start(Task task)
{
    Task::Handle handle = task.Release();
    if (!handle)
        return;
    if (handle.done())
    {
        handle.destroy();
        return;
    }
    tasks_.push_back(handle);
}

void CoroutineScheduler::Update(float timeStep)
{
    if (updating_)
        return; // A task calling Update would resume itself recursively.
    updating_ = true;
    // Tasks started during this update sit beyond count and wait for the next one.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count && i < tasks_.size(); ++i)
    {
        Task::Handle handle = tasks_[i];
        if (!handle)
            continue;
        Task::promise_type& promise = handle.promise();
        promise.sleepRemaining_ -= timeStep;
        if (promise.sleepRemaining_ > SLEEP_EPSILON)
            continue;

        current_ = handle;
        stopCurrent_ = false;
        handle.resume();
        current_ = nullptr;

        if (stopCurrent_)
        {
            // StopAll ran inside this task; its slot is already cleared.
            handle.destroy();
            stopCurrent_ = false;
        }
        else if (handle.done())
        {
            handle.destroy();
            tasks_[i] = nullptr;
        }
    }
    std::erase_if(tasks_, [](const Task::Handle& handle) { return !handle; });
    updating_ = false;
}

void CoroutineScheduler::StopAll()
{
    if (!updating_)
    {
        DestroyAll();
        return;
    }
    // Keep the slots so the running Update's indices stay valid; the running task itself is
    // destroyed once it has suspended.
    for (Task::Handle& handle : tasks_)
    {
        if (!handle)
            continue;
        if (handle == current_)
            stopCurrent_ = true;
        else
            handle.destroy();
        handle = nullptr;
    }
}

unsigned CoroutineScheduler::GetNumTasks() const
{
    unsigned count = 0;
    for (const Task::Handle& handle : tasks_)
        if (handle && !handle.done())
            ++count;
    return count;
}

void CoroutineScheduler::DestroyAll()
{
    std::vector<Task::Handle> tasks;
    tasks.swap(tasks_);
    for (Task::Handle& handle : tasks)
        if (handle)
            handle.destroy();
}

} // namespace Kelo
