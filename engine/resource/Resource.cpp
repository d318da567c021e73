/*
 * Supplies the default load, save and naming steps that concrete resources inherit or override.
 * Load runs BeginLoad and, only if that succeeds, EndLoad; the file variants wrap Load and Save
 * around a full path.
 */
#include "resource/Resource.h"

#include "core/Log.h"
#include "io/File.h"
#include "io/FileSystem.h"
#include "io/VectorBuffer.h"

namespace Kelo
{

Resource::Resource(Context* context) : Object(context)
{
}

Resource::~Resource() = default;

bool Resource::BeginLoad(Deserializer&)
{
    return false;
}

bool Resource::EndLoad()
{
    return true;
}

bool Resource::Save(Serializer&) const
{
    KELO_LOGERROR("Resource: Save not supported for " + GetTypeName());
    return false;
}

bool Resource::Load(Deserializer& source)
{
    // Drops the reason left by an earlier attempt, so GetLoadError cannot describe an older load.
    loadError_.clear();
    bool ok = BeginLoad(source);
    if (ok)
        ok = EndLoad();
    return ok;
}

bool Resource::LoadFile(const std::string& fileName)
{
    File file(GetContext());
    if (!file.Open(fileName, FILE_READ))
        return false;
    if (name_.empty())
        SetName(fileName);
    if (!Load(file))
    {
        KELO_LOGERROR("Resource: Failed to load " + GetTypeName() + " " + fileName +
                      (loadError_.empty() ? "" : ": " + loadError_));
        return false;
    }
    return true;
}

bool Resource::SaveFile(const std::string& fileName) const
{
    // Serialising to memory first means a failed Save returns before the target file is written.
    VectorBuffer buffer;
    if (!Save(buffer))
        return false;
    return FileSystem::WriteFileAtomic(fileName, buffer.GetBuffer());
}

void Resource::SetName(const std::string& name)
{
    name_ = name;
    nameHash_ = StringHash(name);
}

} // namespace Kelo
