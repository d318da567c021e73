#pragma once

#include "core/Object.h"

#include <string>
#include <vector>

namespace Kelo
{

/// ScanDir flags.
static const unsigned SCAN_FILES = 0x1;
static const unsigned SCAN_DIRS = 0x2;
static const unsigned SCAN_HIDDEN = 0x4;

/// File system access and the program directory (subsystem).
class FileSystem : public Object
{
    KELO_OBJECT(FileSystem, Object);

public:
    explicit FileSystem(Context* context);

    /// Directory of the running executable with a trailing slash, unless overridden.
    std::string GetProgramDir() const;
    /// Override the program directory (tests, tools). An empty path restores the real one.
    void SetProgramDir(const std::string& path);
    /// Current working directory with a trailing slash.
    std::string GetCurrentDir() const;
    bool SetCurrentDir(const std::string& path);

    /// Create a directory and any missing parents. True when it exists afterwards.
    bool CreateDir(const std::string& path);
    bool FileExists(const std::string& fileName) const;
    bool DirExists(const std::string& path) const;
    /// List entries under path matching filter ("*", "*.xml", "name.*"), relative to path, sorted.
    void ScanDir(std::vector<std::string>& result, const std::string& path, const std::string& filter, unsigned flags,
                 bool recursive) const;
    /// Rename or move, replacing an existing target file.
    bool Rename(const std::string& srcFileName, const std::string& destFileName);
    /// Delete a file (not a directory).
    bool Delete(const std::string& fileName);
    bool Copy(const std::string& srcFileName, const std::string& destFileName);
    /// Modification time in seconds since the epoch; 0 if the file does not exist.
    unsigned GetLastModifiedTime(const std::string& fileName) const;

    /// Write a whole file so that a reader sees either the old content or the new, never a torn one:
    /// the bytes go to a temporary file beside the target, which is then renamed over it. Missing
    /// directories are created. On failure the old file is left as it was and one error is logged.
    static bool WriteFileAtomic(const std::string& fileName, const void* data, unsigned size);
    static bool WriteFileAtomic(const std::string& fileName, const std::vector<unsigned char>& data);
    static bool WriteFileAtomic(const std::string& fileName, const std::string& text);

    /// The executable's directory, read from the operating system, with a trailing slash.
    static std::string GetExecutableDir();

private:
    std::string programDirOverride_;
};

} // namespace Kelo
