/*
 * Puts finished bytes on disk and reads files back, reporting a failed write on stderr and through
 * a false return. Writing creates the parent folders, fills a side file and then renames it to the
 * final name; the vector overload and the copy both end in that same path. A copy holds the whole
 * source in memory between its read and its write.
 */
#include "FileOut.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Kelo::AssetGen
{

bool MakeParentDirs(const std::string& filePath)
{
    std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    // A bare name such as a.png has an empty parent, so there is no folder to create.
    if (parent.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
    {
        std::fprintf(stderr, "assetgen: cannot create folder %s: %s\n", parent.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool WriteFileBytes(const std::string& filePath, const void* data, std::size_t size)
{
    if (!MakeParentDirs(filePath))
        return false;
    // Write to a side file and rename, so an interrupted run never leaves a truncated asset behind.
    const std::string temp = filePath + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
        {
            std::fprintf(stderr, "assetgen: cannot open %s for writing\n", temp.c_str());
            return false;
        }
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closing flushes the buffered bytes, so the check below also catches errors that surface
        // only then, such as a full disk. It also releases the side file before the rename.
        out.close();
        if (!out)
        {
            std::fprintf(stderr, "assetgen: failed writing %s\n", temp.c_str());
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing file of that name, so a rerun overwrites its earlier output.
    std::filesystem::rename(temp, filePath, ec);
    if (ec)
    {
        std::fprintf(stderr, "assetgen: cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
        return false;
    }
    std::printf("%s\n", filePath.c_str());
    return true;
}

bool WriteFileBytes(const std::string& filePath, const std::vector<unsigned char>& bytes)
{
    return WriteFileBytes(filePath, bytes.data(), bytes.size());
}

bool ReadFileBytes(const std::string& filePath, std::vector<unsigned char>& bytes)
{
    std::ifstream in(filePath, std::ios::binary);
    if (!in)
        return false;
    // Drops whatever the vector held before; an empty file leaves it empty and still counts as
    // success.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CopyFileBytes(const std::string& sourcePath, const std::string& destPath)
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(sourcePath, bytes))
    {
        std::fprintf(stderr, "assetgen: cannot read %s\n", sourcePath.c_str());
        return false;
    }
    return WriteFileBytes(destPath, bytes);
}

} // namespace Kelo::AssetGen
