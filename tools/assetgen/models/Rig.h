#pragma once

#include "models/Mesh.h"
#include "resource/ModelFormat.h"

#include "math/Quaternion.h"

#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// A skeleton described in model space, the way it is easiest to author: each bone's bind position and
/// orientation in the model. Local (parent-relative) values are derived.
class Rig
{
public:
    struct Bone
    {
        std::string name;
        /// Parent index; the root names itself.
        unsigned parent{};
        Vector3 position;
        Quaternion rotation;
    };

    /// Add a bone at `position` whose +X runs along `xAxis` and whose +Y lies in the plane of xAxis and
    /// `yHint` (then +Z = X x Y). Parent must already exist; pass -1 for the root. Returns the index.
    unsigned Add(const std::string& name, int parent, const Vector3& position, const Vector3& xAxis,
                 const Vector3& yHint);
    unsigned Find(const std::string& name) const;
    const Bone& GetBone(unsigned i) const { return bones_[i]; }
    unsigned GetNumBones() const { return unsigned(bones_.size()); }
    Vector3 LocalPosition(unsigned i) const;
    Quaternion LocalRotation(unsigned i) const;

    /// Model bones with offset matrices and per-bone bounds from the vertices bound to each bone.
    std::vector<ModelBone> ToModelBones(const Mesh& skinnedMesh) const;

private:
    std::vector<Bone> bones_;
};

/// Rotation whose +X is `xAxis` and whose +Y lies towards `yHint`.
Quaternion AxesRotation(const Vector3& xAxis, const Vector3& yHint);

/// One bone of a limb or trunk chain used for skinning: a segment from `start` to `end`.
struct ChainLink
{
    unsigned bone{};
    Vector3 start;
    Vector3 end;
};

/// Skin a mesh along a chain of bone segments: each vertex goes to the nearest segment's bone, and within
/// `blend` of a joint it shares its weight with the neighbour across that joint (50/50 at the joint).
/// `before`/`after` (or -1) are neighbours beyond the chain's first start and last end.
void SkinChain(Mesh& mesh, const std::vector<ChainLink>& chain, float blend, int before = -1, int after = -1);

} // namespace Kelo::AssetGen
