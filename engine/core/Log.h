#pragma once

#include "core/Object.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kelo
{

enum LogLevel
{
    LOG_DEBUG = 0,
    LOG_INFO,
    LOG_WARNING,
    LOG_ERROR,
    LOG_NONE
};

/// The log. Writing is static and works before (and after) a Log subsystem exists: lines always go
/// to standard output (unless quiet); while a Log subsystem exists each line also raises
/// E_LOGMESSAGE from it. Lines written on other threads are printed at once and raise their event
/// on the main thread at the next frame end.
class Log : public Object
{
    KELO_OBJECT(Log, Object);

public:
    explicit Log(Context* context);
    ~Log() override;

    /// Prints "[time] LEVEL: message" when level is at or above the current level.
    static void Write(int level, const std::string& message);
    /// Prints the text alone, without stamp, level or newline.
    static void WriteRaw(const std::string& message, bool error = false);

    /// Lines below this level are dropped (no output, no event). Default LOG_INFO.
    static void SetLevel(int level);
    static int GetLevel();
    /// A quiet log prints nothing but still raises its events.
    static void SetQuiet(bool quiet);
    static bool IsQuiet();
    /// Whether lines carry the "[time] " stamp. Default on.
    static void SetTimeStamp(bool enable);
    static bool GetTimeStamp();
    /// The last line written (as printed, or the raw text), for diagnostics and tests.
    static std::string GetLastMessage();
    /// Upper-case name of a level ("WARNING"), or an empty string.
    static const char* GetLevelName(int level);

private:
    struct QueuedMessage
    {
        int level_;
        std::string message_;
    };

    static void Output(int level, const std::string& line, bool raw, bool error);
    void SendLogEvent(int level, const std::string& line);
    void HandleEndFrame(StringHash eventType, VariantMap& eventData);

    std::thread::id mainThread_;
    std::mutex queueMutex_;
    std::vector<QueuedMessage> queue_;
    /// Guards against a log-message handler that logs, which would otherwise recurse forever.
    bool inSend_{false};
};

} // namespace Kelo

#define KELO_LOGDEBUG(message) ::Kelo::Log::Write(::Kelo::LOG_DEBUG, message)
#define KELO_LOGINFO(message) ::Kelo::Log::Write(::Kelo::LOG_INFO, message)
#define KELO_LOGWARNING(message) ::Kelo::Log::Write(::Kelo::LOG_WARNING, message)
#define KELO_LOGERROR(message) ::Kelo::Log::Write(::Kelo::LOG_ERROR, message)
#define KELO_LOGRAW(message) ::Kelo::Log::WriteRaw(message)
#define KELO_LOGDEBUGF(format, ...) ::Kelo::Log::Write(::Kelo::LOG_DEBUG, ::Kelo::ToString(format, ##__VA_ARGS__))
#define KELO_LOGINFOF(format, ...) ::Kelo::Log::Write(::Kelo::LOG_INFO, ::Kelo::ToString(format, ##__VA_ARGS__))
#define KELO_LOGWARNINGF(format, ...) ::Kelo::Log::Write(::Kelo::LOG_WARNING, ::Kelo::ToString(format, ##__VA_ARGS__))
#define KELO_LOGERRORF(format, ...) ::Kelo::Log::Write(::Kelo::LOG_ERROR, ::Kelo::ToString(format, ##__VA_ARGS__))
