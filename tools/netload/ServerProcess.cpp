/*
 * Runs a server program as a child process and reads its CPU time and memory from /proc. Start
 * writes the input script, forks and keeps the child's id in pid_, where a positive value means a
 * child that has yet to be reaped. IsRunning and Stop set it back to -1 once waitpid has collected
 * the child, and from then on the readings return 0.
 */
#include "ServerProcess.h"

#include "core/StringUtils.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace NetLoad
{

ServerProcess::ServerProcess(std::string samplesPath, std::string workDir)
    : samplesPath_(std::move(samplesPath)), workDir_(std::move(workDir))
{
}

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Start(int maxSeconds)
{
    const std::string script = workDir_ + "/" + Kelo::ToLower(sampleId_) + "-server.txt";
    {
        std::ofstream out(script);
        out << startScript_;
        if (!out)
            return false;
    }
    // The limit is passed in frames, counted as 60 a second: 36 seconds become 2160.
    const std::string frames = std::to_string(maxSeconds * 60);
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0)
    {
        // The log goes nowhere: a flood of log lines must not fill the disk or slow the pipe.
        const char* keep = getenv("NETLOAD_SERVER_LOG");
        const int devNull = keep ? open(keep, O_WRONLY | O_CREAT | O_TRUNC, 0644) : open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execl(samplesPath_.c_str(), samplesPath_.c_str(), sampleId_.c_str(), "--headless", "--size", "1280x720",
              "--frames", frames.c_str(), "--input", script.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, whose Start has already returned true.
        _exit(127);
    }
    return true;
}

bool ServerProcess::IsRunning()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
    {
        // A reaped id may be given to another process, so it is forgotten before a later Stop
        // could signal it.
        pid_ = -1;
        return false;
    }
    return true;
}

void ServerProcess::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // 40 waits of 50 ms give the child about 2 seconds to end by itself.
    for (int i = 0; i < 40; ++i)
    {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
        {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

double ServerProcess::GetCpuSeconds() const
{
    if (pid_ <= 0)
        return 0.0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; fields count from the closing parenthesis.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    // Skipping the parenthesis and the space makes the state letter the first field read, which is
    // number 3; 14 and 15 are the user and system ticks.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            utime = std::stoull(field);
        else if (index == 15)
        {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ServerProcess::ReadStatusMiB(const char* field) const
{
    if (pid_ <= 0)
        return 0.0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    // The value is in kB and stod stops at the unit, so 20480 kB gives 20 MiB.
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return std::stod(line.substr(length)) / 1024.0;
    return 0.0;
}

double ServerProcess::GetRssMiB() const
{
    return ReadStatusMiB("VmRSS:");
}

double ServerProcess::GetPeakRssMiB() const
{
    return ReadStatusMiB("VmHWM:");
}

} // namespace NetLoad
