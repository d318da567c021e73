/*
 * Reads model and animation files into plain data and works out on the CPU where bones and skinned
 * vertices end up. LoadModel and LoadAnimation fill the data, LocalPose samples a track for each
 * bone, ModelPose chains the results through the parents, and PoseVertices blends the vertices
 * with them. The functions keep no state and share one convention: entry i of a pose belongs to
 * bone i of the model. They check little themselves, so they expect data that the readers have
 * accepted.
 */
#pragma once

// Independent of the generator: loads the files as any consumer would and poses them from the data alone.

#include "io/MemoryBuffer.h"
#include "math/Matrix3x4.h"
#include "resource/AnimationFormat.h"
#include "resource/ModelFormat.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace AssetTest
{

using namespace Kelo;

// A file that can't be opened gives an empty vector, so it reaches the parser as zero bytes.
inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool LoadModel(const std::string& path, ModelData& model, std::string* error)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    MemoryBuffer buffer(bytes);
    return ReadModelData(buffer, model, error);
}

inline bool LoadAnimation(const std::string& path, AnimationData& anim, std::string* error)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    MemoryBuffer buffer(bytes);
    return ReadAnimationData(buffer, anim, error);
}

/// Bone-local transforms: bind pose, overridden by the animation's tracks at time t (looped).
inline std::vector<Matrix3x4> LocalPose(const ModelData& model, const AnimationData* anim, float t)
{
    std::vector<Matrix3x4> local;
    for (const ModelBone& b : model.bones)
    {
        Vector3 pos = b.initialPosition;
        Quaternion rot = b.initialRotation;
        Vector3 scale = b.initialScale;
        const AnimationTrackData* track = anim ? anim->FindTrack(b.name) : nullptr;
        if (track && !track->keyFrames.empty())
        {
            // fmod keeps the sign of t, so a negative time is moved up by one length: t = -0.25
            // with length 1 becomes 0.75. An animation of length zero is sampled at 0.
            float time = anim->length > 0.0f ? std::fmod(t, anim->length) : 0.0f;
            if (time < 0.0f)
                time += anim->length;
            // Advances from key 0 to the last key that is not later than the sampled time, which
            // relies on the keys being in time order.
            size_t k = 0;
            while (k + 1 < track->keyFrames.size() && track->keyFrames[k + 1].time <= time)
                ++k;
            const AnimationKeyFrameData& a = track->keyFrames[k];
            // At the last key, c is the same key as a, so span and f are 0 and the pose holds
            // instead of blending back to the first key. Between keys at 0.5 and 1.0, time 0.75
            // gives f = 0.25 / 0.5 = 0.5.
            const AnimationKeyFrameData& c = track->keyFrames[std::min(k + 1, track->keyFrames.size() - 1)];
            float span = c.time - a.time;
            float f = span > 0.0f ? (time - a.time) / span : 0.0f;
            // A channel missing from the mask keeps the bind value set above, because the key's
            // value for it was not stored.
            if (track->channelMask & ANIMATION_CHANNEL_POSITION)
                pos = a.position + (c.position - a.position) * f;
            if (track->channelMask & ANIMATION_CHANNEL_ROTATION)
                rot = a.rotation.Slerp(c.rotation, f);
            if (track->channelMask & ANIMATION_CHANNEL_SCALE)
                scale = a.scale + (c.scale - a.scale) * f;
        }
        local.push_back(Matrix3x4(pos, rot, scale));
    }
    return local;
}

/// Model-space transforms of every bone (parents come first in the file).
inline std::vector<Matrix3x4> ModelPose(const ModelData& model, const std::vector<Matrix3x4>& local)
{
    std::vector<Matrix3x4> world(local.size());
    for (size_t i = 0; i < local.size(); ++i)
    {
        unsigned parent = model.bones[i].parentIndex;
        // A bone that is its own parent is a root. For the others world[parent] must already be
        // final, which is why a single forward pass is enough.
        world[i] = parent == i ? local[i] : world[parent] * local[i];
    }
    return world;
}

struct PosedVertex
{
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

inline float ReadFloat(const uint8_t* p)
{
    // Copied instead of cast, since a float inside the packed vertex data need not be aligned.
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

/// Vertices of geometry g, LOD l, skinned by `world` when the model has bones (pass empty for bind pose).
inline std::vector<PosedVertex> PoseVertices(const ModelData& model, unsigned g, unsigned l,
                                             const std::vector<Matrix3x4>& world)
{
    const ModelGeometryLod& lod = model.geometries[g].lods[l];
    const ModelVertexBuffer& vb = model.vertexBuffers[lod.vertexBuffer];
    unsigned stride = vb.GetVertexSize();
    // Byte offsets within one vertex, negative where the element is absent. Position is read
    // without such a check, so the buffer must have it.
    int pos = vb.GetElementOffset(ModelElementSemantic::Position);
    int nrm = vb.GetElementOffset(ModelElementSemantic::Normal);
    int uv = vb.GetElementOffset(ModelElementSemantic::TexCoord);
    int bw = vb.GetElementOffset(ModelElementSemantic::BlendWeights);
    int bi = vb.GetElementOffset(ModelElementSemantic::BlendIndices);
    const std::vector<unsigned>& mapping = model.geometries[g].boneMapping;
    // Covers the whole vertex buffer, not just the LOD's own range, so out[v] matches vertex v of
    // the buffer.
    std::vector<PosedVertex> out(vb.vertexCount);
    for (unsigned v = 0; v < vb.vertexCount; ++v)
    {
        const uint8_t* p = vb.data.data() + size_t(v) * stride;
        PosedVertex& o = out[v];
        o.position = Vector3(ReadFloat(p + pos), ReadFloat(p + pos + 4), ReadFloat(p + pos + 8));
        if (nrm >= 0)
            o.normal = Vector3(ReadFloat(p + nrm), ReadFloat(p + nrm + 4), ReadFloat(p + nrm + 8));
        if (uv >= 0)
            o.uv = Vector2(ReadFloat(p + uv), ReadFloat(p + uv + 4));
        if (!world.empty() && bw >= 0 && bi >= 0)
        {
            Vector3 sp = Vector3::ZERO, sn = Vector3::ZERO;
            for (unsigned k = 0; k < 4; ++k)
            {
                // Weights are four floats, but indices are four bytes. A weight of zero skips the
                // lookup, so its index need not name a real bone.
                float w = ReadFloat(p + bw + 4 * k);
                if (w <= 0.0f)
                    continue;
                // With a mapping the byte is a slot in the geometry's list: with mapping {4, 7},
                // byte 1 means bone 7. Without one it is the bone index itself.
                unsigned bone = mapping.empty() ? p[bi + k] : mapping[p[bi + k]];
                // The offset takes the vertex from the model's bind pose into the bone's space,
                // and world then places it where the bone is now.
                Matrix3x4 skin = world[bone] * model.bones[bone].offsetMatrix;
                sp += (skin * o.position) * w;
                sn += (skin.ToMatrix3() * o.normal) * w;
            }
            // Nothing divides by the total weight, so the weights must add up to 1; a smaller sum
            // would pull the vertex towards the model's origin. The normal is only a direction and
            // is brought back to unit length.
            o.position = sp;
            o.normal = sn.Normalized();
        }
    }
    return out;
}

} // namespace AssetTest
