#pragma once

#include "render/StaticModel.h"

#include <vector>

namespace Kelo
{

/// One model drawn at the transforms of many nodes: a single drawable in the octree whose batches
/// carry every instance's world transform, so the renderer draws them instanced.
class StaticModelGroup : public StaticModel
{
    KELO_OBJECT(StaticModelGroup, StaticModel);

public:
    explicit StaticModelGroup(Context* context);
    ~StaticModelGroup() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void UpdateBatches(const FrameInfo& frame) override;
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;
    void OnMarkedDirty(Node* node) override;
    void OnSceneSet(Scene* scene) override;

    void AddInstanceNode(Node* node);
    void RemoveInstanceNode(Node* node);
    void RemoveAllInstanceNodes();

    unsigned GetNumInstanceNodes() const { return (unsigned)instanceNodes_.size(); }
    Node* GetInstanceNode(unsigned index) const;
    const std::vector<Matrix3x4>& GetWorldTransforms() const { return worldTransforms_; }

    VariantVector GetNodeIDsAttr() const;
    void SetNodeIDsAttr(const VariantVector& value);

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    void UpdateTransforms();

    std::vector<WeakPtr<Node>> instanceNodes_;
    std::vector<Matrix3x4> worldTransforms_;
    /// Node ids read from a file, resolved once the scene holds them.
    std::vector<unsigned> pendingNodeIDs_;
    bool transformsDirty_{true};
};

} // namespace Kelo
