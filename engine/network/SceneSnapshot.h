#pragma once

#include "core/Object.h"
#include "core/Variant.h"
#include "math/Vector3.h"

#include <unordered_map>
#include <vector>

namespace Kelo
{

class Component;
class Node;
class Scene;
class Serializable;
struct AttributeInfo;

/// Server side: the replicated part of one scene as it stood at the latest network update, taken
/// once per update and shared by every connection that carries the scene. Each replicated
/// attribute keeps the update at which it last changed, so a connection only compares numbers to
/// know what it has not been sent yet.
class SceneSnapshot
{
public:
    /// One replicated node (the scene itself has id 0) or component.
    struct Entry
    {
        WeakPtr<Serializable> object_;
        Serializable* raw_{};
        /// Distinguishes a new object that took the id of a removed one.
        unsigned serial_{};
        /// Node: its parent's id (0 = the scene). Component: its node's id (0 = the scene).
        unsigned parentID_{};
        /// Component type.
        StringHash type_;
        /// The class's attribute list, as the indices below were taken from it (the registry's
        /// lists stay where they are).
        const std::vector<AttributeInfo>* attributes_{};
        std::vector<unsigned> reliableIndices_;
        std::vector<unsigned> latestIndices_;
        /// Current values of the reliable attributes, and when each last changed.
        std::vector<Variant> reliable_;
        std::vector<unsigned> reliableChanged_;
        /// The update at which anything reliable (or the parent) last changed, or a latest-data value.
        unsigned reliableRevision_{};
        unsigned latestRevision_{};
        std::vector<Variant> latest_;
        /// latest_ encoded, made once per update for every connection that sends it.
        mutable std::vector<unsigned char> latestRecord_;
        mutable unsigned latestRecordUpdate_{};
        /// World position of the node (of the component's node), for priorities.
        Vector3 position_;
        bool hasPosition_{};
        unsigned seen_{};
    };

    /// An entry of the walk's order, with its id.
    struct Listed
    {
        unsigned id_;
        const Entry* entry_;
    };

    explicit SceneSnapshot(Scene* scene);

    /// Take the scene's state now; `update` grows by one with every call.
    void Refresh();
    Scene* GetScene() const { return scene_.Get(); }
    unsigned GetUpdate() const { return update_; }
    /// Grows whenever an object leaves the snapshot (or its id goes to another object): while it
    /// stands still, a connection has nothing to remove.
    unsigned GetRemovals() const { return removals_; }
    /// Grows whenever an object joins the snapshot (or its id goes to another object): while it
    /// stands still, a connection that was sent everything has nothing to create.
    unsigned GetAdditions() const { return additions_; }

    const Entry& GetSceneEntry() const { return sceneEntry_; }
    /// Nodes in tree order (a parent before its children), valid until the next Refresh.
    const std::vector<Listed>& GetNodeOrder() const { return nodeOrder_; }
    /// Components in creation order of their nodes, valid until the next Refresh.
    const std::vector<Listed>& GetComponentOrder() const { return componentOrder_; }
    /// The nodes and components of those orders that have latest data (what every connection
    /// looks at in every update), in the same order.
    const std::vector<Listed>& GetLatestNodeOrder() const { return latestNodeOrder_; }
    const std::vector<Listed>& GetLatestComponentOrder() const { return latestComponentOrder_; }
    const Entry* GetNode(unsigned id) const;
    const Entry* GetComponent(unsigned id) const;
    /// The entry's latest-data values, typed, as one record body (cached for this update).
    const std::vector<unsigned char>& GetLatestRecord(const Entry& entry) const;

private:
    void VisitNode(Node* node, unsigned parentID);
    void VisitComponents(Node* node, unsigned nodeID);
    /// Bring one entry up to date with its object.
    void Capture(Entry& entry, Serializable* object, unsigned parentID, bool hasPosition, const Vector3& position);

    WeakPtr<Scene> scene_;
    unsigned update_{};
    unsigned nextSerial_{1};
    unsigned removals_{};
    unsigned additions_{};
    Entry sceneEntry_;
    std::unordered_map<unsigned, Entry> nodes_;
    std::unordered_map<unsigned, Entry> components_;
    std::vector<Listed> nodeOrder_;
    std::vector<Listed> componentOrder_;
    std::vector<Listed> latestNodeOrder_;
    std::vector<Listed> latestComponentOrder_;
    /// Places of the replicated ones among the scene's children, as of the scene's structure
    /// revision topLevelRevision_.
    std::vector<unsigned> replicatedTopLevel_;
    unsigned topLevelRevision_{};
    bool topLevelKnown_{};
};

} // namespace Kelo
