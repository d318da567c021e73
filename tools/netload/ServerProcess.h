#pragma once

#include <string>
#include <sys/types.h>
#include <utility>

namespace NetLoad
{

/// The Chat sample running as a server in a child process (headless, started from an input script
/// that presses "Start Server"). Bounded by a frame count, and stopped by its process id.
class ServerProcess
{
public:
    ServerProcess(std::string samplesPath, std::string workDir);
    ~ServerProcess();

    /// Another sample as the server, and the input script that starts its server (before Start).
    void SetSample(std::string sampleId, std::string startScript)
    {
        sampleId_ = std::move(sampleId);
        startScript_ = std::move(startScript);
    }

    /// Starts the child; it runs for at most maxSeconds. False when it could not be started.
    bool Start(int maxSeconds);
    /// Ends the child (SIGTERM, then SIGKILL after a grace period) and reaps it.
    void Stop();
    bool IsRunning();

    /// CPU seconds (user + system) the child has used so far.
    double GetCpuSeconds() const;
    /// Resident memory now and its peak, in MiB.
    double GetRssMiB() const;
    double GetPeakRssMiB() const;

private:
    double ReadStatusMiB(const char* field) const;

    std::string samplesPath_;
    std::string workDir_;
    pid_t pid_{-1};
    std::string sampleId_{"Chat"};
    /// The idle chat shows "Connect" and "Start Server" at the right end of the button bar of a
    /// 1280x720 window; a click on the latter starts the server on the chat port.
    std::string startScript_{"1 mousepos 1225 710\n2 click LEFT\n"};
};

} // namespace NetLoad
