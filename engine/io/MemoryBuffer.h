#pragma once

#include "io/AbstractFile.h"

#include <vector>

namespace Kelo
{

/// Stream over bytes that someone else owns. Constructed from const bytes it is read-only and
/// writes fail; writes never grow it.
class MemoryBuffer : public AbstractFile
{
public:
    MemoryBuffer(void* data, unsigned size);
    MemoryBuffer(const void* data, unsigned size);
    explicit MemoryBuffer(std::vector<unsigned char>& data);
    explicit MemoryBuffer(const std::vector<unsigned char>& data);

    unsigned Read(void* dest, unsigned size) override;
    unsigned Seek(unsigned position) override;
    unsigned Write(const void* data, unsigned size) override;

    unsigned char* GetData() { return buffer_; }
    const unsigned char* GetData() const { return buffer_; }
    bool IsReadOnly() const { return readOnly_; }

private:
    unsigned char* buffer_;
    bool readOnly_;
};

} // namespace Kelo
