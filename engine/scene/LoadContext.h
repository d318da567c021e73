#pragma once

#include "scene/Node.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace Kelo
{

/// State of one XML load in progress (scene load or prefab instantiation): which warnings were
/// already given, whether file ids are kept, and what was created so attributes can be applied
/// once everything exists. Loads may nest; the innermost is current.
class LoadContext
{
public:
    explicit LoadContext(bool keepIDs, CreateMode mode = REPLICATED);
    ~LoadContext();
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;

    static LoadContext* Current();

    /// True the first time a key is seen during this load.
    bool WarnOnce(const std::string& key) { return warned_.insert(key).second; }
    /// The id to ask for: the file's own when ids are kept, 0 (allocate a fresh one) otherwise.
    unsigned MapNodeID(unsigned fileID) const { return keepIDs_ ? fileID : 0; }
    unsigned MapComponentID(unsigned fileID) const { return keepIDs_ ? fileID : 0; }
    /// Call ApplyAttributes on everything created, in creation order.
    void ApplyAll();

    bool keepIDs_;
    CreateMode mode_;
    std::vector<WeakPtr<Serializable>> loaded_;

private:
    std::unordered_set<std::string> warned_;
    LoadContext* previous_;
};

} // namespace Kelo
