#pragma once

#include "io/Deserializer.h"
#include "io/Serializer.h"

namespace Kelo
{

/// A stream that can be both read and written (files and buffers).
class AbstractFile : public Deserializer, public Serializer
{
public:
    AbstractFile() = default;
    explicit AbstractFile(unsigned size) : Deserializer(size) {}
    ~AbstractFile() override = default;
};

} // namespace Kelo
