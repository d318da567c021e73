/*
 * Wraps std::filesystem and POSIX calls for paths, directory scans and file changes. A change the
 * system refuses is logged and reported as false, while queries answer quietly with false, zero or
 * an empty result. WriteFileAtomic puts the new content into a temporary file from
 * OpenExclusiveTemp and renames it over the target as its last step, so readers find either the
 * old content or the new.
 */
#include "io/FileSystem.h"

#include "core/Log.h"
#include "io/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Kelo
{

namespace
{

/// Create "<target>.tmp<random>" with O_CREAT | O_EXCL | O_NOFOLLOW, retrying on a name that exists.
/// Returns the descriptor (and the name in temp) or -1 with errno set.
int OpenExclusiveTemp(const std::string& target, std::string& temp)
{
    // Shared by all calls in the process and atomic, so threads saving at the same time draw
    // different values.
    static std::atomic<unsigned> counter{0};
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device entropy;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        std::string suffix;
        uint64_t bits = (uint64_t(entropy()) << 32) ^ entropy() ^ (uint64_t(counter++) << 20) ^ uint64_t(::getpid());
        // Twelve base-36 digits cover about 4.7e18 names, which is less than the 64-bit range of
        // bits, so the value does not run out before the last digit.
        for (int i = 0; i < 12; ++i, bits /= 36)
            suffix += DIGITS[bits % 36];
        temp = target + ".tmp" + suffix;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try; an error such as a missing permission
        // would just repeat, so it goes back to the caller with errno intact.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/// Glob with a single '*' (or none), which is what resource and sample code asks for.
bool MatchesFilter(const std::string& name, const std::string& filter)
{
    // "*.*" is taken as everything, including names without a dot.
    if (filter.empty() || filter == "*" || filter == "*.*")
        return true;
    // Only the first '*' is a wildcard; a second one would be compared as a plain character of the
    // suffix.
    size_t star = filter.find('*');
    if (star == std::string::npos)
        return name == filter;
    std::string prefix = filter.substr(0, star);
    std::string suffix = filter.substr(star + 1);
    // The length test keeps prefix and suffix from sharing characters: "ab*ba" must not match
    // "aba", which has 3 characters where 4 are needed.
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// prefix is the path from the scan's root to this directory, so results are relative to the root:
// the file "a.xml" inside "ui" is added as "ui/a.xml".
void ScanDirInternal(std::vector<std::string>& result, const fs::path& root, const std::string& prefix,
                     const std::string& filter, unsigned flags, bool recursive)
{
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // A directory that cannot be opened adds nothing, and the scan goes on with its siblings.
    if (ec)
        return;
    for (const fs::directory_entry& entry : it)
    {
        std::string name = entry.path().filename().string();
        // Comes before the type test, so without SCAN_HIDDEN hidden directories are not entered
        // either.
        if (!(flags & SCAN_HIDDEN) && !name.empty() && name[0] == '.')
            continue;
        std::error_code typeEc;
        bool isDir = entry.is_directory(typeEc);
        if (isDir)
        {
            if ((flags & SCAN_DIRS) && MatchesFilter(name, filter))
                result.push_back(prefix + name);
            // Does not depend on the filter: with "*.xml" a directory "ui" is not listed itself,
            // but its matching files are.
            if (recursive)
                ScanDirInternal(result, entry.path(), prefix + name + "/", filter, flags, recursive);
        }
        else if ((flags & SCAN_FILES) && MatchesFilter(name, filter))
            result.push_back(prefix + name);
    }
}

} // namespace

FileSystem::FileSystem(Context* context) : Object(context)
{
}

std::string FileSystem::GetExecutableDir()
{
    std::error_code ec;
    // On Linux this link points to the running program. If it cannot be read, the current
    // directory stands in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return AddTrailingSlash(fs::current_path(ec).string());
    return AddTrailingSlash(exe.parent_path().string());
}

std::string FileSystem::GetProgramDir() const
{
    if (!programDirOverride_.empty())
        return programDirOverride_;
    // Worked out once and kept, so a later SetCurrentDir does not change the answer even when
    // GetExecutableDir had to fall back on the current directory.
    static const std::string dir = GetExecutableDir();
    return dir;
}

void FileSystem::SetProgramDir(const std::string& path)
{
    programDirOverride_ = AddTrailingSlash(path);
}

std::string FileSystem::GetCurrentDir() const
{
    std::error_code ec;
    return AddTrailingSlash(fs::current_path(ec).string());
}

bool FileSystem::SetCurrentDir(const std::string& path)
{
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec)
    {
        KELO_LOGERROR("FileSystem: Could not change directory to " + path + ": " + ec.message());
        return false;
    }
    return true;
}

bool FileSystem::CreateDir(const std::string& path)
{
    std::error_code ec;
    std::string p = RemoveTrailingSlash(path);
    if (p.empty())
        return false;
    fs::create_directories(p, ec);
    // Success means that the directory is there afterwards, so one that already existed, or that
    // another process made meanwhile, counts too.
    if (fs::is_directory(p))
        return true;
    KELO_LOGERROR("FileSystem: Could not create directory " + path + (ec ? ": " + ec.message() : std::string()));
    return false;
}

bool FileSystem::FileExists(const std::string& fileName) const
{
    std::error_code ec;
    return !fileName.empty() && fs::is_regular_file(fileName, ec);
}

bool FileSystem::DirExists(const std::string& path) const
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void FileSystem::ScanDir(std::vector<std::string>& result, const std::string& path, const std::string& filter,
                         unsigned flags, bool recursive) const
{
    // Earlier contents of result are replaced, not added to.
    result.clear();
    ScanDirInternal(result, fs::path(path), std::string(), filter, flags, recursive);
    // The directory iterator gives no fixed order; sorting makes the result the same from run to
    // run.
    std::sort(result.begin(), result.end());
}

bool FileSystem::Rename(const std::string& srcFileName, const std::string& destFileName)
{
    // On POSIX this replaces an existing destination file, and it fails when the two names are on
    // different file systems.
    if (std::rename(srcFileName.c_str(), destFileName.c_str()) != 0)
    {
        KELO_LOGERROR("FileSystem: Could not rename " + srcFileName + " to " + destFileName + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool FileSystem::Delete(const std::string& fileName)
{
    // On POSIX std::remove also deletes an empty directory.
    if (std::remove(fileName.c_str()) != 0)
    {
        KELO_LOGERROR("FileSystem: Could not delete " + fileName + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool FileSystem::Copy(const std::string& srcFileName, const std::string& destFileName)
{
    std::error_code ec;
    fs::copy_file(srcFileName, destFileName, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        KELO_LOGERROR("FileSystem: Could not copy " + srcFileName + " to " + destFileName + ": " + ec.message());
        return false;
    }
    return true;
}

// Returns seconds since the Unix epoch, or 0 when the name is empty or the file cannot be
// examined.
unsigned FileSystem::GetLastModifiedTime(const std::string& fileName) const
{
    struct stat st;
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0)
        return 0;
    return static_cast<unsigned>(st.st_mtime);
}

bool FileSystem::WriteFileAtomic(const std::string& fileName, const void* data, unsigned size)
{
    if (fileName.empty())
    {
        KELO_LOGERROR("FileSystem: Could not write file: empty file name");
        return false;
    }
    std::string target = GetInternalPath(fileName);
    std::string dir = GetPath(target);
    if (!dir.empty())
    {
        std::error_code ec;
        fs::create_directories(RemoveTrailingSlash(dir), ec);
        // As in CreateDir, the directory being there decides, not the error code.
        if (!fs::is_directory(RemoveTrailingSlash(dir)))
        {
            KELO_LOGERROR("FileSystem: Could not write " + target + ": cannot create directory " + dir);
            return false;
        }
    }

    // A fresh, unguessable name beside the target (so the rename stays on one file system), created
    // exclusively and never through a link: a file or link planted under a predictable name could
    // otherwise redirect the save anywhere.
    std::string temp;
    int fd = OpenExclusiveTemp(target, temp);
    if (fd < 0)
    {
        KELO_LOGERROR("FileSystem: Could not write " + target + ": " + std::strerror(errno));
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned written = 0;
    bool ok = true;
    // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next call starts at
    // offset 4096 with 5904 left. A size of 0 skips the loop and produces an empty file.
    while (written < size)
    {
        ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += static_cast<unsigned>(n);
    }
    // The close and unlink calls below can change errno, so the cause of the first failure is kept
    // for the log message.
    int savedErrno = errno;
    // The data has to reach the disk before the rename; otherwise a crash could leave the target
    // name on a file with missing content.
    if (ok && ::fsync(fd) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; the test of ok keeps the earlier error.
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        savedErrno = errno;
    }
    // Replaces the target in one step. Until here the old file is untouched, so a failure at any
    // point before leaves it as it was.
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        savedErrno = errno;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        KELO_LOGERROR("FileSystem: Could not write " + target + ": " + std::strerror(savedErrno));
        return false;
    }
    return true;
}

bool FileSystem::WriteFileAtomic(const std::string& fileName, const std::vector<unsigned char>& data)
{
    return WriteFileAtomic(fileName, data.data(), static_cast<unsigned>(data.size()));
}

// The text is written byte for byte, without a terminating zero or any change to line endings.
bool FileSystem::WriteFileAtomic(const std::string& fileName, const std::string& text)
{
    return WriteFileAtomic(fileName, text.data(), static_cast<unsigned>(text.size()));
}

} // namespace Kelo
