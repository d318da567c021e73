/*
 * Declares an in-memory stream that owns its bytes and can be read, written and repositioned
 * through the stream interface. The constructors fill it by way of the matching SetData overloads,
 * which leave the cursor at the start.
 */
#pragma once

#include "io/AbstractFile.h"

#include <vector>

namespace Kelo
{

/// Growable in-memory stream: writes past the end extend it.
class VectorBuffer : public AbstractFile
{
public:
    VectorBuffer() = default;
    explicit VectorBuffer(const std::vector<unsigned char>& data);
    VectorBuffer(const void* data, unsigned size);
    /// Copy size bytes from a stream's current position.
    VectorBuffer(Deserializer& source, unsigned size);

    unsigned Read(void* dest, unsigned size) override;
    unsigned Seek(unsigned position) override;
    unsigned Write(const void* data, unsigned size) override;

    void SetData(const std::vector<unsigned char>& data);
    void SetData(const void* data, unsigned size);
    void SetData(Deserializer& source, unsigned size);
    void Clear();
    void Resize(unsigned size);

    // The pointer is good until the buffer is next resized or refilled; a Write past the end may
    // reallocate.
    const unsigned char* GetData() const { return buffer_.data(); }
    unsigned char* GetModifiableData() { return buffer_.data(); }
    const std::vector<unsigned char>& GetBuffer() const { return buffer_; }

private:
    std::vector<unsigned char> buffer_;
};

} // namespace Kelo
