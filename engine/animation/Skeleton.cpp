/*
 * Keeps a bone hierarchy as a flat array in which a root names itself as parent and other bones
 * have a parent with a lower index. Define fills the array and picks the root; the root and name
 * lookups end in the bounds-checked GetBone by index, so NO_BONE comes back as a null pointer.
 * Bone pointers go stale when Define or Clear changes the array.
 */
#include "animation/Skeleton.h"

#include "core/Log.h"
#include "resource/ModelFormat.h"
#include "scene/Node.h"

namespace Kelo
{

bool Skeleton::Define(const std::vector<ModelBone>& bones)
{
    Clear();
    bones_.reserve(bones.size());
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        const ModelBone& src = bones[i];
        // Parents first keeps every walk over the hierarchy a single forward pass.
        if (src.parentIndex != i && src.parentIndex >= i)
        {
            KELO_LOGERROR("Skeleton: bone " + src.name + " comes before its parent");
            Clear();
            return false;
        }
        Bone bone;
        bone.name_ = src.name;
        bone.nameHash_ = StringHash(src.name);
        bone.parentIndex_ = src.parentIndex;
        bone.initialPosition_ = src.initialPosition;
        bone.initialRotation_ = src.initialRotation;
        bone.initialScale_ = src.initialScale;
        bone.offsetMatrix_ = src.offsetMatrix;
        bone.collisionMask_ = src.collisionMask;
        bone.radius_ = src.radius;
        bone.boundingBox_ = src.boundingBox;
        if (bone.IsRoot(i) && rootBoneIndex_ == NO_BONE)
            rootBoneIndex_ = i;
        bones_.push_back(std::move(bone));
    }
    return true;
}

void Skeleton::Define(const Skeleton& source)
{
    bones_ = source.bones_;
    rootBoneIndex_ = source.rootBoneIndex_;
    // The copied bones still carry the source's node pointers; left in place, Reset here would
    // move the source model's nodes.
    ClearBoneNodes();
}

void Skeleton::Clear()
{
    bones_.clear();
    rootBoneIndex_ = NO_BONE;
}

void Skeleton::Reset()
{
    for (Bone& bone : bones_)
    {
        // Bones not marked animated keep whatever transform their nodes have now.
        if (!bone.animated_)
            continue;
        if (Node* node = bone.node_.Get())
            node->SetTransform(bone.initialPosition_, bone.initialRotation_, bone.initialScale_);
    }
}

void Skeleton::ClearBoneNodes()
{
    for (Bone& bone : bones_)
        bone.node_.Reset();
}

Bone* Skeleton::GetRootBone()
{
    return GetBone(rootBoneIndex_);
}

Bone* Skeleton::GetBone(unsigned index)
{
    return index < bones_.size() ? &bones_[index] : nullptr;
}

const Bone* Skeleton::GetBone(unsigned index) const
{
    return index < bones_.size() ? &bones_[index] : nullptr;
}

Bone* Skeleton::GetBone(StringHash nameHash)
{
    return GetBone(GetBoneIndex(nameHash));
}

unsigned Skeleton::GetBoneIndex(StringHash nameHash) const
{
    // With duplicate names the lowest index wins.
    for (unsigned i = 0; i < bones_.size(); ++i)
        if (bones_[i].nameHash_ == nameHash)
            return i;
    return NO_BONE;
}

bool Skeleton::IsInSubtree(unsigned index, unsigned ancestor) const
{
    // Climbs parent by parent and ends because indices fall on the way to a root. If 3's parent is
    // 1 and 1's is root 0, asking for 3 under 2 visits 3, 1, 0 and gives false.
    while (index < bones_.size())
    {
        if (index == ancestor)
            return true;
        if (bones_[index].IsRoot(index))
            return false;
        index = bones_[index].parentIndex_;
    }
    return false;
}

} // namespace Kelo
