/*
 * Keeps a byte vector with one cursor that reads and writes share, so bytes just written must be
 * sought back to before they can be read. Each change of length updates size_ together with
 * buffer_, and position_ stays at or below size_. Loading new contents also rewinds and clears the
 * failure flag.
 */
#include "io/VectorBuffer.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

VectorBuffer::VectorBuffer(const std::vector<unsigned char>& data)
{
    SetData(data);
}

VectorBuffer::VectorBuffer(const void* data, unsigned size)
{
    SetData(data, size);
}

VectorBuffer::VectorBuffer(Deserializer& source, unsigned size)
{
    SetData(source, size);
}

unsigned VectorBuffer::Read(void* dest, unsigned size)
{
    // The unsigned subtraction relies on position_ <= size_. With 10 bytes and position 8, a
    // request for 4 copies and returns 2.
    size = std::min(size, size_ - position_);
    if (size)
    {
        std::memcpy(dest, buffer_.data() + position_, size);
        position_ += size;
    }
    return size;
}

unsigned VectorBuffer::Seek(unsigned position)
{
    position_ = std::min(position, size_);
    return position_;
}

unsigned VectorBuffer::Write(const void* data, unsigned size)
{
    if (!size)
        return 0;
    if (position_ + size > size_)
    {
        size_ = position_ + size;
        buffer_.resize(size_);
    }
    std::memcpy(buffer_.data() + position_, data, size);
    position_ += size;
    return size;
}

void VectorBuffer::SetData(const std::vector<unsigned char>& data)
{
    buffer_ = data;
    position_ = 0;
    size_ = static_cast<unsigned>(buffer_.size());
    failed_ = false;
}

void VectorBuffer::SetData(const void* data, unsigned size)
{
    if (!data)
        size = 0;
    buffer_.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    position_ = 0;
    size_ = size;
    failed_ = false;
}

void VectorBuffer::SetData(Deserializer& source, unsigned size)
{
    buffer_.resize(size);
    unsigned actual = size ? source.Read(buffer_.data(), size) : 0;
    // A short read trims the buffer, so no zero filler stays behind the bytes received.
    buffer_.resize(actual);
    position_ = 0;
    size_ = actual;
    failed_ = false;
}

void VectorBuffer::Clear()
{
    buffer_.clear();
    position_ = 0;
    size_ = 0;
    failed_ = false;
}

void VectorBuffer::Resize(unsigned size)
{
    buffer_.resize(size);
    size_ = size;
    // A cursor left past a smaller end would make the subtraction in Read wrap.
    position_ = std::min(position_, size_);
}

} // namespace Kelo
