#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Create the folders leading to a file path (the file itself is not touched).
bool MakeParentDirs(const std::string& filePath);
/// Write bytes to a file, creating its folders, and print one line naming it. False on failure.
bool WriteFileBytes(const std::string& filePath, const void* data, std::size_t size);
bool WriteFileBytes(const std::string& filePath, const std::vector<unsigned char>& bytes);
/// Copy a file byte for byte (through WriteFileBytes). False when the source cannot be read.
bool CopyFileBytes(const std::string& sourcePath, const std::string& destPath);
/// Read a whole file; false when it cannot be opened.
bool ReadFileBytes(const std::string& filePath, std::vector<unsigned char>& bytes);

} // namespace Kelo::AssetGen
