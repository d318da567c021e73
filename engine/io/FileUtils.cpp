/*
 * Cuts path strings into directory, name and extension and normalises their slashes, working on
 * the text alone without touching the disk. The part getters and ReplaceExtension share SplitPath,
 * which converts backslashes first, so the parts it yields use forward slashes. The slash helpers
 * go through GetInternalPath too, and GetParentPath builds on RemoveTrailingSlash.
 */
#include "io/FileUtils.h"

#include "core/StringUtils.h"

#include <algorithm>

namespace Kelo
{

namespace
{

// Cuts at the last slash and the last dot, so path + file + extension gives back the converted
// input, apart from letter case when lowercasing is asked for. "a.tar.gz" gives "a.tar" and ".gz";
// ".config" gives an empty file name and the extension ".config".
void SplitPath(const std::string& fullPath, std::string& path, std::string& file, std::string& extension,
               bool lowercaseExtension)
{
    std::string full = GetInternalPath(fullPath);
    size_t slash = full.find_last_of('/');
    size_t dot = full.find_last_of('.');
    // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    {
        extension = full.substr(dot);
        if (lowercaseExtension)
            extension = ToLower(extension);
        full = full.substr(0, dot);
    }
    else
        extension.clear();

    if (slash != std::string::npos)
    {
        path = full.substr(0, slash + 1);
        file = full.substr(slash + 1);
    }
    else
    {
        path.clear();
        file = full;
    }
}

} // namespace

std::string GetInternalPath(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string GetPath(const std::string& fullPath)
{
    std::string path, file, extension;
    SplitPath(fullPath, path, file, extension, false);
    return path;
}

std::string GetFileName(const std::string& fullPath)
{
    std::string path, file, extension;
    SplitPath(fullPath, path, file, extension, false);
    return file;
}

std::string GetExtension(const std::string& fullPath, bool lowercase)
{
    std::string path, file, extension;
    SplitPath(fullPath, path, file, extension, lowercase);
    return extension;
}

std::string GetFileNameAndExtension(const std::string& fullPath)
{
    std::string path, file, extension;
    SplitPath(fullPath, path, file, extension, false);
    return file + extension;
}

std::string ReplaceExtension(const std::string& fullPath, const std::string& newExtension)
{
    std::string path, file, extension;
    SplitPath(fullPath, path, file, extension, false);
    return path + file + newExtension;
}

std::string AddTrailingSlash(const std::string& path)
{
    std::string result = GetInternalPath(path);
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

std::string RemoveTrailingSlash(const std::string& path)
{
    std::string result = GetInternalPath(path);
    // The root itself keeps its slash.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// The trailing slash goes first, otherwise "a/b/" would be its own parent. A single name gives an
// empty string, and "/" gives "/" again, so a loop climbing upwards must stop there.
std::string GetParentPath(const std::string& path)
{
    std::string trimmed = RemoveTrailingSlash(path);
    size_t slash = trimmed.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return trimmed.substr(0, slash + 1);
}

bool IsAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    std::string p = GetInternalPath(path);
    if (p[0] == '/')
        return true;
    // isalpha is undefined for negative char values, hence the cast.
    return p.size() > 1 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

} // namespace Kelo
