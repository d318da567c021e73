/*
 * Finds files by relative path in an ordered list of directories, turns them into typed resource
 * objects and keeps those for sharing. Resource names pass through SanitateResourceName first, and
 * the cleaned path is the key within the map for a type. A request that misses goes through
 * LoadResource, which creates the object, opens the file and runs Load; only GetResource and
 * AddManualResource store the result. Failed paths are remembered in reportedFailures_ to keep the
 * log quiet, while reference counts decide what an unforced release may drop.
 */
#include "resource/ResourceCache.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/FileSystem.h"
#include "io/FileUtils.h"
#include "resource/Image.h"
#include "resource/ResourceEvents.h"
#include "resource/XMLFile.h"

#include <algorithm>
#include <filesystem>

namespace Kelo
{

namespace
{

bool IsRegularFile(const std::string& path)
{
    // The error_code overload reports a missing or unreadable path as false instead of throwing; a
    // directory gives false too.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

ResourceCache::ResourceCache(Context* context) : Object(context)
{
    // Works without a FileSystem subsystem by asking for the executable's directory statically.
    // Data/ is not checked for existence.
    FileSystem* fileSystem = GetSubsystem<FileSystem>();
    std::string programDir = fileSystem ? fileSystem->GetProgramDir() : FileSystem::GetExecutableDir();
    resourceDirs_.push_back(programDir + "Data/");
}

ResourceCache::~ResourceCache() = default;

bool ResourceCache::AddResourceDir(const std::string& path, unsigned priority)
{
    // The trailing slash matters because lookups join directory and name by plain concatenation.
    std::string dir = AddTrailingSlash(path);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
    {
        KELO_LOGERROR("ResourceCache: Could not open resource directory " + path);
        return false;
    }
    // A directory already listed counts as success but keeps its old position, whatever priority
    // is given.
    if (std::find(resourceDirs_.begin(), resourceDirs_.end(), dir) != resourceDirs_.end())
        return true;
    // With two directories listed, priority 0 inserts in front and 1 between them, while 2 or
    // more, including PRIORITY_LAST, appends.
    if (priority >= resourceDirs_.size())
        resourceDirs_.push_back(dir);
    else
        resourceDirs_.insert(resourceDirs_.begin() + priority, dir);
    KELO_LOGINFO("ResourceCache: Added resource path " + dir);
    return true;
}

void ResourceCache::SetResourceDirs(const std::vector<std::string>& paths)
{
    resourceDirs_.clear();
    for (const std::string& path : paths)
    {
        std::string dir = AddTrailingSlash(path);
        if (!dir.empty() && std::find(resourceDirs_.begin(), resourceDirs_.end(), dir) == resourceDirs_.end())
            resourceDirs_.push_back(dir);
    }
}

void ResourceCache::RemoveResourceDir(const std::string& path)
{
    std::string dir = AddTrailingSlash(path);
    resourceDirs_.erase(std::remove(resourceDirs_.begin(), resourceDirs_.end(), dir), resourceDirs_.end());
}

// Splits on '/' and rebuilds the path from a stack of segments. For example "a/./b//../c.png"
// pushes a and b, pops b at "..", and gives "a/c.png", while "a/../../b" meets an empty stack and
// is refused. Different spellings of one path thus share one cache key.
std::string ResourceCache::SanitateResourceName(const std::string& name)
{
    // A NUL would end the name at the file system but not in the cache: the same file cached twice.
    if (name.find('\0') != std::string::npos)
        return std::string();
    std::string path = GetInternalPath(name);
    if (path.empty() || IsAbsolutePath(path))
        return std::string();

    std::vector<std::string> segments;
    size_t start = 0;
    // The <= lets start equal the size after a trailing slash, which yields one last empty segment
    // that is skipped.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "..")
        {
            // Climbing above the resource directory would reach files the cache must not serve.
            if (segments.empty())
                return std::string();
            segments.pop_back();
        }
        else if (!segment.empty() && segment != ".")
            segments.push_back(segment);
        start = end + 1;
    }
    if (segments.empty())
        return std::string();

    std::string result;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (i)
            result += '/';
        result += segments[i];
    }
    return result;
}

void ResourceCache::ReportFailure(const std::string& key, const std::string& message, StringHash eventType,
                                  const std::string& name)
{
    // insert().second is false when the key is already recorded, so both the log line and the
    // event are skipped. The key is the path alone: a failure for one type also silences a failure
    // of another type under that path.
    if (!reportedFailures_.insert(key).second)
        return;
    KELO_LOGERROR("ResourceCache: " + message);
    VariantMap& eventData = GetEventDataMap();
    eventData[ResourceNotFound::P_RESOURCENAME] = name;
    SendEvent(eventType, eventData);
}

SharedPtr<File> ResourceCache::OpenFile(const std::string& cleanName) const
{
    // Directories are tried in list order, so a file in an earlier one hides the same name further
    // on. A file that fails to open falls through to the next directory.
    for (const std::string& dir : resourceDirs_)
    {
        std::string fullPath = dir + cleanName;
        if (IsRegularFile(fullPath))
        {
            SharedPtr<File> file(new File(GetContext()));
            if (file->Open(fullPath, FILE_READ))
                return file;
        }
    }
    return SharedPtr<File>();
}

SharedPtr<File> ResourceCache::GetFile(const std::string& name)
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
    {
        ReportFailure(name,
                      "Refused resource path \"" + name +
                          "\": must be relative and stay inside the resource "
                          "directory",
                      E_RESOURCENOTFOUND, name);
        return SharedPtr<File>();
    }
    SharedPtr<File> file = OpenFile(clean);
    if (!file)
        ReportFailure(clean, "Could not find resource " + clean, E_RESOURCENOTFOUND, clean);
    return file;
}

bool ResourceCache::Exists(const std::string& name) const
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
        return false;
    for (const auto& [type, group] : resources_)
        if (group.count(clean))
            return true;
    return !GetResourceFileName(clean).empty();
}

std::string ResourceCache::GetResourceFileName(const std::string& name) const
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
        return std::string();
    for (const std::string& dir : resourceDirs_)
    {
        std::string fullPath = dir + clean;
        if (IsRegularFile(fullPath))
            return fullPath;
    }
    return std::string();
}

SharedPtr<Resource> ResourceCache::LoadResource(StringHash type, const std::string& cleanName)
{
    SharedPtr<Object> object = GetContext()->CreateObject(type);
    Resource* created = object ? dynamic_cast<Resource*>(object.Get()) : nullptr;
    if (!created)
    {
        ReportFailure(cleanName, "Could not load " + cleanName + ": unknown resource type " + type.ToString(),
                      E_LOADFAILED, cleanName);
        return SharedPtr<Resource>();
    }
    SharedPtr<Resource> resource(created);

    SharedPtr<File> file = OpenFile(cleanName);
    if (!file)
    {
        ReportFailure(cleanName, "Could not find resource " + cleanName, E_RESOURCENOTFOUND, cleanName);
        return SharedPtr<Resource>();
    }

    resource->SetName(cleanName);
    if (!resource->Load(*file))
    {
        std::string reason = resource->GetLoadError();
        ReportFailure(cleanName, "Failed to load resource " + cleanName + (reason.empty() ? "" : ": " + reason),
                      E_LOADFAILED, cleanName);
        return SharedPtr<Resource>();
    }
    // A loader that set no size of its own is charged the file's size.
    if (!resource->GetMemoryUse())
        resource->SetMemoryUse(file->GetSize());
    // Success clears the record, so a later failure of this path is logged again.
    reportedFailures_.erase(cleanName);
    return resource;
}

// The returned raw pointer is backed by the cache's reference; a caller that keeps it must hold
// its own, or a release may destroy the object. Failed loads are not stored, so asking again
// retries the file, though without a second log line.
Resource* ResourceCache::GetResource(StringHash type, const std::string& name)
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
    {
        ReportFailure(name,
                      "Refused resource path \"" + name +
                          "\": must be relative and stay inside the resource "
                          "directory",
                      E_RESOURCENOTFOUND, name);
        return nullptr;
    }
    auto group = resources_.find(type);
    if (group != resources_.end())
    {
        auto it = group->second.find(clean);
        if (it != group->second.end())
            return it->second.Get();
    }

    SharedPtr<Resource> resource = LoadResource(type, clean);
    if (!resource)
        return nullptr;
    // Looks the group up again rather than reusing the iterator, which may be end() or be
    // invalidated if a loader requests other resources and so adds to resources_.
    resources_[type][clean] = resource;
    return resource.Get();
}

// Bypasses the map both ways: a cached copy is not reused, and the new object lives only as long
// as its holders.
SharedPtr<Resource> ResourceCache::GetTempResource(StringHash type, const std::string& name)
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
    {
        ReportFailure(name,
                      "Refused resource path \"" + name +
                          "\": must be relative and stay inside the resource "
                          "directory",
                      E_RESOURCENOTFOUND, name);
        return SharedPtr<Resource>();
    }
    return LoadResource(type, clean);
}

Resource* ResourceCache::GetExistingResource(StringHash type, const std::string& name) const
{
    std::string clean = SanitateResourceName(name);
    if (clean.empty())
        return nullptr;
    auto group = resources_.find(type);
    if (group == resources_.end())
        return nullptr;
    auto it = group->second.find(clean);
    return it != group->second.end() ? it->second.Get() : nullptr;
}

bool ResourceCache::AddManualResource(Resource* resource)
{
    if (!resource)
    {
        KELO_LOGERROR("ResourceCache: Null manual resource");
        return false;
    }
    // Takes a reference at once, so the object stays alive through the checks and until the map
    // holds it.
    SharedPtr<Resource> hold(resource);
    std::string clean = SanitateResourceName(resource->GetName());
    if (clean.empty())
    {
        KELO_LOGERROR("ResourceCache: Manual resource needs a relative name inside the resource directory, got \"" +
                      resource->GetName() + "\"");
        return false;
    }
    // Writes the cleaned name back so that the object's name equals its key; ReloadResource finds
    // the file by that name.
    if (clean != resource->GetName())
        resource->SetName(clean);
    if (!resource->GetMemoryUse())
        resource->SetMemoryUse(1);
    resources_[resource->GetType()][clean] = hold;
    reportedFailures_.erase(clean);
    return true;
}

void ResourceCache::ReleaseResource(StringHash type, const std::string& name, bool force)
{
    std::string clean = SanitateResourceName(name);
    auto group = resources_.find(type);
    if (clean.empty() || group == resources_.end())
        return;
    auto it = group->second.find(clean);
    if (it == group->second.end())
        return;
    // Still held elsewhere: keep sharing it rather than letting a second copy appear later.
    if (!force && it->second->Refs() > 1)
        return;
    group->second.erase(it);
}

void ResourceCache::ReleaseResources(StringHash type, bool force)
{
    auto group = resources_.find(type);
    if (group == resources_.end())
        return;
    for (auto it = group->second.begin(); it != group->second.end();)
    {
        // A count of 1 is the map's own reference. There is a single pass in name order: if "a" is
        // held only by "b" of the same type, "a" is seen first at count 2 and stays, although "b"
        // is then erased.
        if (force || it->second->Refs() <= 1)
            it = group->second.erase(it);
        else
            ++it;
    }
}

void ResourceCache::ReleaseAllResources(bool force)
{
    // Resources may hold others (a material its textures): repeat until a pass frees nothing.
    bool released = true;
    // Another pass runs only after one that erased something, so the loop ends once nothing more
    // can go. Resources that hold each other in a ring keep counts above 1 and stay unless force
    // is set.
    while (released)
    {
        released = false;
        for (auto& [type, group] : resources_)
        {
            for (auto it = group.begin(); it != group.end();)
            {
                if (force || it->second->Refs() <= 1)
                {
                    it = group.erase(it);
                    released = true;
                }
                else
                    ++it;
            }
        }
    }
}

bool ResourceCache::ReloadResource(Resource* resource)
{
    if (!resource)
        return false;
    std::string clean = SanitateResourceName(resource->GetName());
    SharedPtr<File> file = clean.empty() ? SharedPtr<File>() : OpenFile(clean);
    if (!file)
    {
        KELO_LOGERROR("ResourceCache: Could not reload " + resource->GetName() + ": file not found");
        return false;
    }
    // Loads into the same object, so existing holders see the new content without fetching it
    // again. Failures here bypass ReportFailure and are logged on each attempt.
    if (!resource->Load(*file))
    {
        std::string reason = resource->GetLoadError();
        KELO_LOGERROR("ResourceCache: Failed to reload resource " + clean + (reason.empty() ? "" : ": " + reason));
        return false;
    }
    return true;
}

unsigned ResourceCache::GetNumResources() const
{
    unsigned count = 0;
    for (const auto& [type, group] : resources_)
        count += static_cast<unsigned>(group.size());
    return count;
}

unsigned long long ResourceCache::GetTotalMemoryUse() const
{
    // Summed in a wider type than the per-resource sizes, so a total beyond the range of unsigned
    // still fits.
    unsigned long long total = 0;
    for (const auto& [type, group] : resources_)
        for (const auto& [name, resource] : group)
            total += resource->GetMemoryUse();
    return total;
}

} // namespace Kelo
