/*
 * Static write calls drop lines below the threshold, format the rest, print them under one shared
 * mutex and then raise an event from the registered Log instance. On the thread that built the
 * instance the event goes out at once; lines from other threads are queued until the end-of-frame
 * handler runs. The settings are atomics, so they are read without taking the mutex.
 */
#include "core/Log.h"

#include "core/CoreEvents.h"
#include "core/Time.h"

#include <atomic>
#include <cstdio>

namespace Kelo
{

namespace
{

std::atomic<int> logLevel{LOG_INFO};
std::atomic<bool> logQuiet{false};
std::atomic<bool> logTimeStamp{true};

// The Log subsystem that raises events, and what the static writers share. The mutex keeps lines
// from different threads whole.
std::mutex& GetLogMutex()
{
    // Built on first use, so code that logs during static initialisation finds it ready.
    static std::mutex mutex;
    return mutex;
}
Log* logInstance = nullptr;
std::string& GetLastMessageRef()
{
    static std::string last;
    return last;
}

const char* const levelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR"};

} // namespace

Log::Log(Context* context) : Object(context), mainThread_(std::this_thread::get_id())
{
    {
        std::lock_guard lock(GetLogMutex());
        logInstance = this;
    }
    SubscribeToEvent(E_ENDFRAME, &Log::HandleEndFrame);
}

Log::~Log()
{
    std::lock_guard lock(GetLogMutex());
    // Another Log may have registered since, and its registration has to stay.
    if (logInstance == this)
        logInstance = nullptr;
}

const char* Log::GetLevelName(int level)
{
    return level >= LOG_DEBUG && level < LOG_NONE ? levelNames[level] : "";
}

void Log::Write(int level, const std::string& message)
{
    // LOG_NONE (4) cannot be written; as the threshold it drops everything, since LOG_ERROR is
    // only 3.
    if (level < LOG_DEBUG || level >= LOG_NONE || level < logLevel.load())
        return;
    std::string line;
    line.reserve(message.size() + 40);
    if (logTimeStamp.load())
    {
        line += '[';
        line += Time::GetTimeStamp();
        line += "] ";
    }
    line += GetLevelName(level);
    line += ": ";
    line += message;
    Output(level, line, false, level == LOG_ERROR);
}

void Log::WriteRaw(const std::string& message, bool error)
{
    Output(error ? LOG_ERROR : LOG_INFO, message, true, error);
}

void Log::Output(int level, const std::string& line, bool raw, bool error)
{
    (void)error; // Everything goes to standard output, in order; errors are marked by their level.
    Log* instance = nullptr;
    {
        std::lock_guard lock(GetLogMutex());
        // Recorded before the quiet check, so a quiet log still updates it.
        GetLastMessageRef() = line;
        if (!logQuiet.load())
        {
            std::fwrite(line.data(), 1, line.size(), stdout);
            if (!raw)
                std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        instance = logInstance;
        if (instance && std::this_thread::get_id() != instance->mainThread_)
        {
            // Lock order is log mutex, then queue mutex; code holding queueMutex_ must not log.
            std::lock_guard queueLock(instance->queueMutex_);
            instance->queue_.push_back({level, line});
            return;
        }
    }
    // The log mutex is released by now: a handler that logs locks it again, and std::mutex is not
    // recursive.
    if (instance)
        instance->SendLogEvent(level, line);
}

void Log::SendLogEvent(int level, const std::string& line)
{
    // A line logged by a handler was already printed and recorded in Output; only its event is
    // dropped.
    if (inSend_)
        return;
    inSend_ = true;
    VariantMap& eventData = GetEventDataMap();
    eventData[LogMessage::P_MESSAGE] = line;
    eventData[LogMessage::P_LEVEL] = level;
    SendEvent(E_LOGMESSAGE, eventData);
    inSend_ = false;
}

void Log::HandleEndFrame(StringHash, VariantMap&)
{
    std::vector<QueuedMessage> queued;
    {
        std::lock_guard lock(queueMutex_);
        // Swapping keeps the lock short: handlers run without it, and lines queued meanwhile wait
        // for the next call.
        queued.swap(queue_);
    }
    for (const QueuedMessage& message : queued)
        SendLogEvent(message.level_, message.message_);
}

void Log::SetLevel(int level)
{
    logLevel.store(level);
}

int Log::GetLevel()
{
    return logLevel.load();
}

void Log::SetQuiet(bool quiet)
{
    logQuiet.store(quiet);
}

bool Log::IsQuiet()
{
    return logQuiet.load();
}

void Log::SetTimeStamp(bool enable)
{
    logTimeStamp.store(enable);
}

bool Log::GetTimeStamp()
{
    return logTimeStamp.load();
}

std::string Log::GetLastMessage()
{
    std::lock_guard lock(GetLogMutex());
    return GetLastMessageRef();
}

} // namespace Kelo
