#pragma once

#include "animation/AnimationState.h"
#include "animation/Skeleton.h"
#include "math/BoundingBox.h"
#include "render/StaticModel.h"

#include <vector>

namespace Kelo
{

class Animation;

/// A skinned model: its skeleton's bones become child nodes of the model's node (named after the
/// bones, created in local mode), animation states pose them, and the GPU skins the vertices with
/// one matrix per bone. Bounds follow the bone nodes, so anything that moves them (animation,
/// code, physics) moves the model.
class AnimatedModel : public StaticModel
{
    KELO_OBJECT(AnimatedModel, StaticModel);

public:
    explicit AnimatedModel(Context* context);
    ~AnimatedModel() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void UpdateBatches(const FrameInfo& frame) override;
    /// Bounding box and bones (a line from each bone to its parent).
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// Take the model's geometries and a copy of its skeleton (bone nodes as SetSkeleton makes them).
    void SetModel(Model* model) override;
    /// Take a copy of a skeleton. Existing child nodes named after bones are reused; missing ones
    /// are created when `createBones` is set. Removes every animation state.
    void SetSkeleton(const Skeleton& skeleton, bool createBones = true);

    /// A new state for the animation, or the existing one. Null without animation or skeleton.
    AnimationState* AddAnimationState(Animation* animation);
    void RemoveAnimationState(Animation* animation);
    void RemoveAnimationState(const std::string& animationName);
    void RemoveAnimationState(const char* animationName) { RemoveAnimationState(StringHash(animationName)); }
    void RemoveAnimationState(StringHash animationNameHash);
    void RemoveAnimationState(AnimationState* state);
    void RemoveAnimationState(unsigned index);
    void RemoveAllAnimationStates();

    /// Rebuild the pose even while the model is not seen (what a ragdoll's or a far-off
    /// character's bounds need).
    void SetUpdateInvisible(bool enable) { updateInvisible_ = enable; }
    bool GetUpdateInvisible() const { return updateInvisible_; }

    Skeleton& GetSkeleton() { return skeleton_; }
    const Skeleton& GetSkeleton() const { return skeleton_; }
    const std::vector<SharedPtr<AnimationState>>& GetAnimationStates() const { return animationStates_; }
    unsigned GetNumAnimationStates() const { return static_cast<unsigned>(animationStates_.size()); }
    AnimationState* GetAnimationState(Animation* animation) const;
    /// By the animation's resource name or its animation name.
    AnimationState* GetAnimationState(const std::string& animationName) const;
    AnimationState* GetAnimationState(const char* animationName) const
    {
        return GetAnimationState(StringHash(animationName));
    }
    AnimationState* GetAnimationState(StringHash animationNameHash) const;
    AnimationState* GetAnimationState(unsigned index) const;

    /// The pose has to be rebuilt from the states.
    void MarkAnimationDirty() { animationDirty_ = true; }
    /// A state's layer changed: sort before the next rebuild.
    void MarkAnimationOrderDirty()
    {
        animationOrderDirty_ = true;
        animationDirty_ = true;
    }
    bool IsAnimationDirty() const { return animationDirty_; }
    /// Rebuild the pose now: animated bones back to the bind pose, then every state in layer order.
    void ApplyAnimation();
    /// Rebuild the pose if a state changed since the last rebuild.
    void UpdateAnimation();

    /// World-space skinning matrices, one per bone (bone node world transform × offset matrix).
    /// Skinned batches take them through each geometry's bone mapping.
    const std::vector<Matrix3x4>& GetSkinMatrices();
    /// World-space bounds of the bones' collision volumes (box, else sphere); undefined without any.
    const BoundingBox& GetBoneWorldBoundingBox();

    // Attribute accessors.
    VariantVector GetBonesEnabledAttr() const;
    void SetBonesEnabledAttr(const VariantVector& value);
    VariantVector GetAnimationStatesAttr() const;
    void SetAnimationStatesAttr(const VariantVector& value);

protected:
    /// Bounds from the bones when they have volumes, else the model's box on the node.
    void OnWorldBoundingBoxUpdate() override;
    /// Find or create the bone nodes under the model's node and listen to them.
    void AssignBoneNodes(bool createMissing);
    void RemoveBoneListeners();
    /// The bounds of the bones' volumes from the bone nodes' world transforms, in bone order; with
    /// `withSkinMatrices` the skin matrices too, in the same pass.
    void UpdateBoneBounds(bool withSkinMatrices);
    void UpdateSkinning();
    /// Each mapped geometry's skin matrices from skinMatrices_; clears skinningDirty_.
    void UpdateGeometrySkinMatrices();
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);
    /// Whether the per-frame rebuild should run now (seen recently, or updated while invisible).
    virtual bool ShouldUpdateAnimation() const;

    Skeleton skeleton_;
    std::vector<SharedPtr<AnimationState>> animationStates_;
    std::vector<Matrix3x4> skinMatrices_;
    /// Bones written by the last pose rebuild.
    std::vector<unsigned char> bonePosed_;
    /// Per geometry: the skin matrices in the order of its blend indices (empty when static).
    std::vector<std::vector<Matrix3x4>> geometrySkinMatrices_;
    /// Per geometry: its blend indices are the bone indices themselves, so it draws with
    /// skinMatrices_ as they are (geometrySkinMatrices_ is then not filled).
    std::vector<unsigned char> geometryUsesAllBones_;
    BoundingBox boneBoundingBox_;
    /// Bone flags and states read while loading, before the bone nodes exist.
    VariantVector pendingBonesEnabled_;
    VariantVector pendingAnimationStates_;
    bool bonesPending_{};
    bool updateInvisible_{};
    bool animationDirty_{};
    bool animationOrderDirty_{};
    bool skinningDirty_{true};
    bool boneBoundingBoxDirty_{true};
};

} // namespace Kelo
