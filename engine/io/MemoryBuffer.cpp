/*
 * Reads and writes a caller's block of memory through one shared position. Transfers are cut to
 * the bytes left, so a short count marks the end: with 10 bytes and position 8, asking for 4 moves
 * 2. The block is not copied and must outlive the buffer.
 */
#include "io/MemoryBuffer.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

MemoryBuffer::MemoryBuffer(void* data, unsigned size)
    : AbstractFile(data ? size : 0), buffer_(static_cast<unsigned char*>(data)), readOnly_(false)
{
}

MemoryBuffer::MemoryBuffer(const void* data, unsigned size)
    : AbstractFile(data ? size : 0), buffer_(static_cast<unsigned char*>(const_cast<void*>(data))), readOnly_(true)
{
}

// Keeps the vector's current data pointer, so growing the vector during use can leave it dangling.
MemoryBuffer::MemoryBuffer(std::vector<unsigned char>& data)
    : AbstractFile(static_cast<unsigned>(data.size())), buffer_(data.data()), readOnly_(false)
{
}

MemoryBuffer::MemoryBuffer(const std::vector<unsigned char>& data)
    : AbstractFile(static_cast<unsigned>(data.size())), buffer_(const_cast<unsigned char*>(data.data())),
      readOnly_(true)
{
}

unsigned MemoryBuffer::Read(void* dest, unsigned size)
{
    // Relies on position_ not passing size_, which Seek also keeps; otherwise the unsigned
    // subtraction would wrap.
    size = std::min(size, size_ - position_);
    if (size)
    {
        std::memcpy(dest, buffer_ + position_, size);
        position_ += size;
    }
    return size;
}

unsigned MemoryBuffer::Seek(unsigned position)
{
    position_ = std::min(position, size_);
    return position_;
}

unsigned MemoryBuffer::Write(const void* data, unsigned size)
{
    if (readOnly_)
        return 0;
    size = std::min(size, size_ - position_);
    if (size)
    {
        std::memcpy(buffer_ + position_, data, size);
        position_ += size;
    }
    return size;
}

} // namespace Kelo
