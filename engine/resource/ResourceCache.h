#pragma once

#include "core/Object.h"
#include "io/File.h"
#include "resource/Resource.h"

#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Kelo
{

/// Loads resources by type and relative path from the resource directories and shares them: asking
/// twice for the same (type, path) gives the same object. Paths are case-sensitive, '\\' counts as
/// '/', and "." / ".." segments are resolved; a path that is absolute or climbs above the resource
/// directory is refused. Failures return null and log one error per path, however often it is asked.
class ResourceCache : public Object
{
    KELO_OBJECT(ResourceCache, Object);

public:
    static constexpr unsigned PRIORITY_LAST = std::numeric_limits<unsigned>::max();

    /// Starts with the program directory's "Data/" as its only resource directory.
    explicit ResourceCache(Context* context);
    ~ResourceCache() override;

    /// Add a directory to search; lower priority index is searched first. False if it does not exist.
    bool AddResourceDir(const std::string& path, unsigned priority = PRIORITY_LAST);
    /// Replace the search list (directories need not exist yet).
    void SetResourceDirs(const std::vector<std::string>& paths);
    void RemoveResourceDir(const std::string& path);
    const std::vector<std::string>& GetResourceDirs() const { return resourceDirs_; }

    /// Cached resource, loading it on first use; null if missing, refused or corrupt.
    Resource* GetResource(StringHash type, const std::string& name);
    template <class T> T* GetResource(const std::string& name)
    {
        return static_cast<T*>(GetResource(T::GetTypeStatic(), name));
    }
    /// A freshly loaded resource that the cache does not keep.
    SharedPtr<Resource> GetTempResource(StringHash type, const std::string& name);
    template <class T> SharedPtr<T> GetTempResource(const std::string& name)
    {
        SharedPtr<Resource> resource = GetTempResource(T::GetTypeStatic(), name);
        return SharedPtr<T>(static_cast<T*>(resource.Get()));
    }
    /// Cached resource without loading; null if not in the cache.
    Resource* GetExistingResource(StringHash type, const std::string& name) const;
    template <class T> T* GetExistingResource(const std::string& name) const
    {
        return static_cast<T*>(GetExistingResource(T::GetTypeStatic(), name));
    }
    /// Put a resource made in code into the cache under its name (and type); the cache shares it.
    bool AddManualResource(Resource* resource);

    /// Drop a cached resource unless something else still holds it (or force).
    void ReleaseResource(StringHash type, const std::string& name, bool force = false);
    template <class T> void ReleaseResource(const std::string& name, bool force = false)
    {
        ReleaseResource(T::GetTypeStatic(), name, force);
    }
    void ReleaseResources(StringHash type, bool force = false);
    void ReleaseAllResources(bool force = false);
    /// Load a cached resource again from its file. False (resource unchanged or empty) on failure.
    bool ReloadResource(Resource* resource);

    /// Open a resource file for streaming; null (with one logged error per path) if missing or refused.
    SharedPtr<File> GetFile(const std::string& name);
    /// Whether a resource file exists in some resource directory or is a cached manual resource.
    bool Exists(const std::string& name) const;
    /// Full path of the file that a name resolves to, "" if none.
    std::string GetResourceFileName(const std::string& name) const;
    /// Normalised form of a resource path, "" if it is refused (empty, absolute, climbing out).
    static std::string SanitateResourceName(const std::string& name);

    unsigned GetNumResources() const;
    unsigned long long GetTotalMemoryUse() const;

private:
    SharedPtr<File> OpenFile(const std::string& cleanName) const;
    SharedPtr<Resource> LoadResource(StringHash type, const std::string& cleanName);
    /// Log an error for a path once; later failures of the same path stay quiet.
    void ReportFailure(const std::string& key, const std::string& message, StringHash eventType,
                       const std::string& name);

    std::vector<std::string> resourceDirs_;
    std::unordered_map<StringHash, std::map<std::string, SharedPtr<Resource>>> resources_;
    std::unordered_set<std::string> reportedFailures_;
};

} // namespace Kelo
