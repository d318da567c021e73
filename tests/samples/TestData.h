#pragma once

// Temporary resource directories for tests that need an asset to be missing or different.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace Kelo
{

/// A fresh directory under the system's temporary folder, removed with the object.
class TempDir
{
public:
    explicit TempDir(const std::string& name)
    {
        path_ = std::filesystem::temp_directory_path() / ("kelo_samples_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path() const { return path_.string() + "/"; }
    /// Copies a file or folder of the real data folder (build/bin/Data) into this one.
    void CopyFromData(const std::string& programDir, const std::string& relative) const
    {
        const std::filesystem::path from = std::filesystem::path(programDir) / "Data" / relative;
        const std::filesystem::path to = path_ / relative;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy(
            from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path path_;
};

} // namespace Kelo
