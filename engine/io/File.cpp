/*
 * Implements the stream interface on a C FILE handle, with position_ and size_ kept beside it.
 * Open measures the file and sets both, Read, Write and Seek move the position, and Close resets
 * them. Read is limited by the remembered size, which Write extends. lastWasWrite_ tells Read and
 * Write when the direction changes and a seek is due.
 */
#include "io/File.h"

#include "core/Log.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace Kelo
{

File::File(Context* context) : Object(context)
{
}

File::File(Context* context, const std::string& fileName, FileMode mode) : Object(context)
{
    Open(fileName, mode);
}

File::~File()
{
    Close();
}

bool File::Open(const std::string& fileName, FileMode mode)
{
    // The object can be reopened: the old handle has to be closed before handle_ is overwritten,
    // and a failed open then leaves the file closed.
    Close();
    fileName_ = fileName;
    mode_ = mode;
    failed_ = false;
    if (fileName.empty())
    {
        KELO_LOGERROR("File: Could not open file: empty file name");
        return false;
    }

    switch (mode)
    {
    case FILE_READ:
        handle_ = std::fopen(fileName.c_str(), "rb");
        break;
    case FILE_WRITE:
        handle_ = std::fopen(fileName.c_str(), "wb");
        break;
    case FILE_READWRITE:
        // "r+b" keeps the content but needs an existing file, while "w+b" creates one but would
        // empty it, so it may only come second.
        handle_ = std::fopen(fileName.c_str(), "r+b");
        if (!handle_)
            handle_ = std::fopen(fileName.c_str(), "w+b");
        break;
    case FILE_APPEND:
        handle_ = std::fopen(fileName.c_str(), "ab");
        break;
    }

    if (!handle_)
    {
        KELO_LOGERROR("File: Could not open file " + fileName + ": " + std::strerror(errno));
        return false;
    }

    std::fseek(handle_, 0, SEEK_END);
    long end = std::ftell(handle_);
    // Positions are kept as unsigned, so with 32 bits a file of 4294967296 bytes (4 GiB) or more
    // is refused.
    if (end < 0 || static_cast<unsigned long>(end) > std::numeric_limits<unsigned>::max())
    {
        KELO_LOGERROR("File: Could not open file " + fileName + ": too large");
        Close();
        return false;
    }
    size_ = static_cast<unsigned>(end);
    if (mode == FILE_APPEND)
        position_ = size_;
    else
    {
        std::fseek(handle_, 0, SEEK_SET);
        position_ = 0;
    }
    lastWasWrite_ = false;
    return true;
}

void File::Close()
{
    if (handle_)
    {
        std::fclose(handle_);
        handle_ = nullptr;
    }
    position_ = 0;
    size_ = 0;
}

void File::Flush()
{
    if (handle_)
        std::fflush(handle_);
}

unsigned File::Read(void* dest, unsigned size)
{
    if (!handle_ || mode_ == FILE_WRITE || mode_ == FILE_APPEND)
        return 0;
    if (size > size_ - position_)
        size = size_ - position_;
    if (!size)
        return 0;
    if (lastWasWrite_)
    {
        // The stream already stands at position_; this seek only makes the switch from writing to
        // reading valid.
        std::fseek(handle_, static_cast<long>(position_), SEEK_SET);
        lastWasWrite_ = false;
    }
    size_t got = std::fread(dest, 1, size, handle_);
    position_ += static_cast<unsigned>(got);
    return static_cast<unsigned>(got);
}

unsigned File::Seek(unsigned position)
{
    if (!handle_)
        return 0;
    // Appending always writes at the end; reads are not allowed, so seeking is meaningless.
    if (mode_ == FILE_APPEND)
        return position_;
    // Only read mode clamps. In the other modes a position past the end is kept, and size_ grows
    // once something is written there.
    if (mode_ == FILE_READ && position > size_)
        position = size_;
    std::fseek(handle_, static_cast<long>(position), SEEK_SET);
    position_ = position;
    lastWasWrite_ = false;
    return position_;
}

unsigned File::Write(const void* data, unsigned size)
{
    if (!handle_ || mode_ == FILE_READ || !size)
        return 0;
    if (!lastWasWrite_ && mode_ == FILE_READWRITE)
        std::fseek(handle_, static_cast<long>(position_), SEEK_SET);
    lastWasWrite_ = true;
    size_t put = std::fwrite(data, 1, size, handle_);
    position_ += static_cast<unsigned>(put);
    // Overwriting inside the file keeps the size: in a file of 100 bytes, 20 bytes at 40 leave it
    // at 100, but at 90 they make it 110.
    if (position_ > size_)
        size_ = position_;
    return static_cast<unsigned>(put);
}

std::string File::ReadText()
{
    std::string text;
    if (!handle_ || position_ >= size_)
        return text;
    text.resize(size_ - position_);
    text.resize(Read(text.data(), static_cast<unsigned>(text.size())));
    return text;
}

} // namespace Kelo
