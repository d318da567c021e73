#pragma once

#include "core/Object.h"
#include "core/StringHash.h"

#include <string>

namespace Kelo
{

class Deserializer;
class Serializer;

/// Base of everything the resource cache loads and shares. Loading is split in two steps so that
/// parsing (BeginLoad) can stay free of side effects on other subsystems and EndLoad can hand the
/// result on (to the GPU, say); Load does both.
class Resource : public Object
{
    KELO_OBJECT(Resource, Object);

public:
    explicit Resource(Context* context);
    ~Resource() override;

    /// Parse from a stream. Return false on malformed data; the resource must stay usable (empty).
    virtual bool BeginLoad(Deserializer& source);
    /// Finish after BeginLoad succeeded.
    virtual bool EndLoad();
    /// Write in the resource's own format. The default has nothing to save.
    virtual bool Save(Serializer& dest) const;

    bool Load(Deserializer& source);
    /// Load from a file by full path (not through the cache).
    bool LoadFile(const std::string& fileName);
    /// Save to a file by full path, atomically.
    bool SaveFile(const std::string& fileName) const;

    void SetName(const std::string& name);
    const std::string& GetName() const { return name_; }
    StringHash GetNameHash() const { return nameHash_; }
    void SetMemoryUse(unsigned size) { memoryUse_ = size; }
    unsigned GetMemoryUse() const { return memoryUse_; }
    /// Why the last load failed ("" if it did not or gave no reason).
    const std::string& GetLoadError() const { return loadError_; }

protected:
    /// Loaders report the reason here instead of logging, so a failed load logs one line in total.
    void SetLoadError(const std::string& reason) { loadError_ = reason; }

private:
    std::string loadError_;
    std::string name_;
    StringHash nameHash_;
    unsigned memoryUse_{};
};

} // namespace Kelo
