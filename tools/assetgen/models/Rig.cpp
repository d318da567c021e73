/*
 * Turns bones placed in model space into the parent-relative form a model stores, and weights
 * vertices to them. Bones are added parents first; LocalPosition and LocalRotation undo the
 * parent's bind pose, and ToModelBones adds inverse bind matrices and bounds. Those bounds are
 * read from vertex weights, so the mesh must be skinned, for example by SkinChain, before it is
 * passed in.
 */
#include "models/Rig.h"

#include "math/Matrix3.h"
#include "math/Matrix3x4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Kelo::AssetGen
{

Quaternion AxesRotation(const Vector3& xAxis, const Vector3& yHint)
{
    Vector3 x = xAxis.Normalized();
    // The hint need not be perpendicular, only not parallel to x: with x = (1, 0, 0) and hint (1,
    // 1, 0), z is (0, 0, 1) and y comes out as (0, 1, 0).
    Vector3 z = x.Cross(yHint).Normalized();
    Vector3 y = z.Cross(x);
    Quaternion q;
    q.FromAxes(x, y, z);
    return q.Normalized();
}

unsigned Rig::Add(const std::string& name, int parent, const Vector3& position, const Vector3& xAxis,
                  const Vector3& yHint)
{
    Bone bone;
    bone.name = name;
    // The current size is the index this bone is about to get, so a root becomes its own parent,
    // the mark the Local methods test for.
    bone.parent = parent < 0 ? unsigned(bones_.size()) : unsigned(parent);
    bone.position = position;
    bone.rotation = AxesRotation(xAxis, yHint);
    bones_.push_back(bone);
    return unsigned(bones_.size() - 1);
}

unsigned Rig::Find(const std::string& name) const
{
    for (unsigned i = 0; i < bones_.size(); ++i)
    {
        if (bones_[i].name == name)
            return i;
    }
    // Rig names are compile-time constants of this tool: a miss is a programming error.
    std::fprintf(stderr, "kelo-assetgen: no bone %s\n", name.c_str());
    std::abort();
}

Vector3 Rig::LocalPosition(unsigned i) const
{
    const Bone& b = bones_[i];
    if (b.parent == i)
        return b.position;
    const Bone& p = bones_[b.parent];
    // The offset is turned into the parent's axes: if the parent's +X points straight down, a
    // child 0.4 below it gets (0.4, 0, 0).
    return p.rotation.Inverse() * (b.position - p.position);
}

Quaternion Rig::LocalRotation(unsigned i) const
{
    const Bone& b = bones_[i];
    if (b.parent == i)
        return b.rotation;
    return (bones_[b.parent].rotation.Inverse() * b.rotation).Normalized();
}

std::vector<ModelBone> Rig::ToModelBones(const Mesh& skinnedMesh) const
{
    std::vector<ModelBone> out(bones_.size());
    for (unsigned i = 0; i < bones_.size(); ++i)
    {
        ModelBone& mb = out[i];
        mb.name = bones_[i].name;
        mb.parentIndex = bones_[i].parent;
        mb.initialPosition = LocalPosition(i);
        mb.initialRotation = LocalRotation(i);
        mb.initialScale = Vector3::ONE;
        Matrix3x4 bind(bones_[i].position, bones_[i].rotation, 1.0f);
        // Takes a bind-pose point from model space into the bone's space; the bounds below use it
        // too.
        mb.offsetMatrix = bind.Inverse();
    }
    // Bounds from the vertices a bone mostly owns, in the bone's own space: what ragdolls and
    // per-bone hit tests use.
    for (const MeshVertex& v : skinnedMesh.vertices)
    {
        for (unsigned k = 0; k < 4; ++k)
        {
            // A vertex shared 50/50 at a joint passes for both bones, so their bounds meet there
            // without a gap.
            if (v.weights[k] < 0.5f)
                continue;
            ModelBone& mb = out[v.bones[k]];
            Vector3 local = mb.offsetMatrix * v.position;
            mb.boundingBox.Merge(local);
            // Measured from the bone's origin, not from the centre of its box.
            mb.radius = std::max(mb.radius, local.Length());
            mb.collisionMask = BONE_COLLISION_SPHERE | BONE_COLLISION_BOX;
        }
    }
    for (ModelBone& mb : out)
    {
        if (!mb.collisionMask)
            mb.boundingBox = BoundingBox(Vector3::ZERO, Vector3::ZERO);
    }
    return out;
}

void SkinChain(Mesh& mesh, const std::vector<ChainLink>& chain, float blend, int before, int after)
{
    for (MeshVertex& v : mesh.vertices)
    {
        unsigned best = 0;
        float bestDist = 1e30f, bestS = 0.0f;
        for (unsigned i = 0; i < chain.size(); ++i)
        {
            Vector3 axis = chain[i].end - chain[i].start;
            float len = axis.Length();
            // Distance along the link, clamped to its ends, so a vertex beyond a tip counts as
            // being at the tip. Links must have a length above zero.
            float s = std::clamp((v.position - chain[i].start).Dot(axis) / (len * len), 0.0f, 1.0f) * len;
            float d = (v.position - (chain[i].start + axis * (s / len))).Length();
            // The small margin settles ties: at a joint two links are equally near, and the
            // earlier one wins whatever the rounding.
            if (d < bestDist - 1e-6f)
            {
                bestDist = d;
                best = i;
                bestS = s;
            }
        }
        float len = (chain[best].end - chain[best].start).Length();
        int prev = best > 0 ? int(chain[best - 1].bone) : before;
        int next = best + 1 < chain.size() ? int(chain[best + 1].bone) : after;
        float w = 1.0f;
        int other = -1;
        // With blend 0.1, a vertex 0.05 past the start keeps 0.75 and gives 0.25 to the previous
        // bone. Both sides reach 0.5 at the joint, so the weights meet without a jump. On a link
        // shorter than twice the blend, the start takes precedence.
        if (prev >= 0 && bestS < blend)
        {
            w = 0.5f + 0.5f * bestS / blend;
            other = prev;
        }
        else if (next >= 0 && bestS > len - blend)
        {
            w = 0.5f + 0.5f * (len - bestS) / blend;
            other = next;
        }
        for (unsigned k = 0; k < 4; ++k)
        {
            v.bones[k] = 0;
            v.weights[k] = 0.0f;
        }
        // Bone indices are stored in one byte, so they must stay below 256.
        v.bones[0] = uint8_t(chain[best].bone);
        v.weights[0] = w;
        if (other >= 0 && w < 1.0f)
        {
            v.bones[1] = uint8_t(other);
            v.weights[1] = 1.0f - w;
        }
    }
}

} // namespace Kelo::AssetGen
