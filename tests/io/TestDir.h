/*
 * Gives a test its own directory under the system's temporary path, named from tag, process ID and
 * counter so that tests do not collide.
 */
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

/// A fresh directory per test, removed afterwards.
class TestDir
{
public:
    explicit TestDir(const std::string& tag)
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("kelo_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestDir()
    {
        std::error_code ec;
        // The error code overload reports problems without throwing, since an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(path_, ec);
    }
    /// Directory with a trailing slash.
    std::string Str() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};
