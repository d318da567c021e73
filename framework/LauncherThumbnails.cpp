#include "framework/LauncherThumbnails.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Kelo
{

namespace
{
/// Frames run before the picture is taken: long enough for the samples' opening motion.
const char* const THUMBNAIL_FRAMES = "45";
const char* const THUMBNAIL_STEP = "0.033";
const char* const THUMBNAIL_SIZE = "480x270";
} // namespace

LauncherThumbnails::LauncherThumbnails(std::string program, std::string dataDir)
    : program_(std::move(program)), dataDir_(std::move(dataDir))
{
}

LauncherThumbnails::~LauncherThumbnails()
{
    StopChild();
}

std::string LauncherThumbnails::GetPath(const std::string& id) const
{
    return dataDir_ + "Thumbnails/" + id + ".png";
}

bool LauncherThumbnails::IsFresh(const std::string& id) const
{
    std::error_code ec;
    const auto picture = std::filesystem::last_write_time(GetPath(id), ec);
    if (ec)
        return false;
    if (program_.empty())
        return true;
    const auto program = std::filesystem::last_write_time(program_, ec);
    return ec || picture >= program;
}

void LauncherThumbnails::Request(const std::string& id)
{
    if (program_.empty() || id == current_ || IsFresh(id) ||
        std::find(queue_.begin(), queue_.end(), id) != queue_.end())
        return;
    queue_.push_back(id);
}

std::vector<std::string> LauncherThumbnails::Poll()
{
    std::vector<std::string> finished;
    if (child_ > 0)
    {
        int status = 0;
        const pid_t done = waitpid(child_, &status, WNOHANG);
        if (done != 0) // ended, or gone
        {
            const bool written = done == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            child_ = -1;
            if (written)
                finished.push_back(current_);
            current_.clear();
        }
    }
    if (child_ <= 0 && !queue_.empty())
        StartNext();
    // Only pictures that were really written count.
    finished.erase(std::remove_if(finished.begin(), finished.end(),
                                  [this](const std::string& id) { return !std::filesystem::exists(GetPath(id)); }),
                   finished.end());
    return finished;
}

void LauncherThumbnails::StartNext()
{
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    std::error_code ec;
    std::filesystem::create_directories(dataDir_ + "Thumbnails", ec);
    const std::string path = GetPath(current_);
    // The id comes from the sample registry and the path from the program's own folder; no shell
    // is involved, so neither can change what runs.
    std::vector<std::string> args = {program_, current_,  "--offscreen", "--size",       THUMBNAIL_SIZE,
                                     "--frames", THUMBNAIL_FRAMES, "--dt",   THUMBNAIL_STEP, "--screenshot",
                                     path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The sample's log and its standard input are not the launcher's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
    {
        // Nothing can be made here; the cards keep their placeholders.
        program_.clear();
        queue_.clear();
        current_.clear();
        return;
    }
    child_ = pid;
}

void LauncherThumbnails::StopChild()
{
    if (child_ <= 0)
        return;
    kill(child_, SIGTERM);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    // A picture cut off halfway is never kept: screenshots are written whole or not at all.
    current_.clear();
}

} // namespace Kelo
