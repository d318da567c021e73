#pragma once

#include <string>

namespace Kelo
{

/// Path helpers. Paths use '/'; '\\' is accepted and turned into '/'.

/// Path with '\\' replaced by '/'.
std::string GetInternalPath(const std::string& path);
/// Directory part with its trailing slash: "Data/Textures/a.png" -> "Data/Textures/".
std::string GetPath(const std::string& fullPath);
/// File name without directory and extension: "Data/Textures/a.png" -> "a".
std::string GetFileName(const std::string& fullPath);
/// Extension in lower case with its dot: "a.PNG" -> ".png"; "" when there is none.
std::string GetExtension(const std::string& fullPath, bool lowercase = true);
/// File name with extension: "Data/Textures/a.png" -> "a.png".
std::string GetFileNameAndExtension(const std::string& fullPath);
/// Replace (or add) the extension; newExtension includes its dot.
std::string ReplaceExtension(const std::string& fullPath, const std::string& newExtension);
std::string AddTrailingSlash(const std::string& path);
std::string RemoveTrailingSlash(const std::string& path);
/// Parent directory with trailing slash: "a/b/c/" and "a/b/c" -> "a/b/".
std::string GetParentPath(const std::string& path);
/// Starts at the file system root ("/..." or a drive letter "C:/...").
bool IsAbsolutePath(const std::string& path);

} // namespace Kelo
