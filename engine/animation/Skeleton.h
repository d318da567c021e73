#pragma once

#include "animation/Bone.h"

#include <vector>

namespace Kelo
{

struct ModelBone;

/// Most bones one skinned draw takes (size of the skinning matrix array in the shaders).
constexpr unsigned MAX_SKIN_MATRICES = 64;
/// Index meaning "no bone".
constexpr unsigned NO_BONE = 0xffffffffu;

/// A model's bone hierarchy. The model resource holds the bind pose; each animated model keeps its
/// own copy whose bones point at that model's bone nodes.
class Skeleton
{
public:
    /// Copy the bones of a model file. Parents must come before their children (the model reader
    /// guarantees it); false and an empty skeleton otherwise.
    bool Define(const std::vector<ModelBone>& bones);
    /// Copy another skeleton's bones, without its bone nodes.
    void Define(const Skeleton& source);
    void Clear();

    /// Move every animated bone's node back to the bind pose.
    void Reset();
    /// Forget the bone nodes (the nodes themselves stay in the scene).
    void ClearBoneNodes();

    const std::vector<Bone>& GetBones() const { return bones_; }
    std::vector<Bone>& GetModifiableBones() { return bones_; }
    unsigned GetNumBones() const { return static_cast<unsigned>(bones_.size()); }
    /// The first root bone, or null for an empty skeleton.
    Bone* GetRootBone();
    unsigned GetRootBoneIndex() const { return rootBoneIndex_; }
    Bone* GetBone(unsigned index);
    const Bone* GetBone(unsigned index) const;
    Bone* GetBone(const std::string& name) { return GetBone(StringHash(name)); }
    Bone* GetBone(const char* name) { return GetBone(StringHash(name)); }
    Bone* GetBone(StringHash nameHash);
    const Bone* GetBone(const std::string& name) const { return GetBone(StringHash(name)); }
    const Bone* GetBone(const char* name) const { return GetBone(StringHash(name)); }
    const Bone* GetBone(StringHash nameHash) const { return GetBone(GetBoneIndex(nameHash)); }
    /// Index of the named bone or NO_BONE.
    unsigned GetBoneIndex(StringHash nameHash) const;
    unsigned GetBoneIndex(const std::string& name) const { return GetBoneIndex(StringHash(name)); }
    unsigned GetBoneIndex(const char* name) const { return GetBoneIndex(StringHash(name)); }
    /// Whether bone `index` is `ancestor` or lies below it.
    bool IsInSubtree(unsigned index, unsigned ancestor) const;

private:
    std::vector<Bone> bones_;
    unsigned rootBoneIndex_{NO_BONE};
};

} // namespace Kelo
