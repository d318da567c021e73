#pragma once

#include <string>
#include <vector>

namespace Kelo
{

/// Pictures of the samples for the launcher, made at first use and kept under the program's data
/// folder ("Data/Thumbnails/ID.png"). A picture is made by running the sample program itself for a
/// moment, offscreen, one sample at a time in the background; it is made again when the program
/// is newer than the picture.
class LauncherThumbnails
{
public:
    /// program: the sample host to run ("" makes nothing, e.g. in tests); dataDir ends with '/'.
    LauncherThumbnails(std::string program, std::string dataDir);
    ~LauncherThumbnails();
    LauncherThumbnails(const LauncherThumbnails&) = delete;
    LauncherThumbnails& operator=(const LauncherThumbnails&) = delete;

    /// Where the picture of a sample is (it may not exist yet).
    std::string GetPath(const std::string& id) const;
    /// The picture exists and is not older than the program.
    bool IsFresh(const std::string& id) const;
    /// Queues the sample for a picture unless it has a fresh one or is queued already.
    void Request(const std::string& id);
    /// Starts the next picture when none is being made; returns the ids finished since the last
    /// call (their pictures are on disk).
    std::vector<std::string> Poll();
    /// True while a picture is being made or waits to be.
    bool IsBusy() const { return child_ > 0 || !queue_.empty(); }

private:
    void StartNext();
    void StopChild();

    std::string program_;
    std::string dataDir_;
    std::vector<std::string> queue_;
    std::string current_;
    int child_{-1};
};

} // namespace Kelo
