/*
 * Projects box-shaped decals onto the triangles of static or skinned models and draws them all as
 * one batch. AddDecal clips the target's CPU-side triangles in the decal's own space, stores the
 * surviving pieces in the set node's space (static) or the bind pose (skinned), and appends them
 * as one entry to a queue kept oldest first. Changes to the queue keep the vertex and index totals
 * in step, recompute the bounds and mark the buffers dirty; UpdateBatches uploads them later.
 * Skinned vertices hold indices into the set's own bone list, so that list is emptied only
 * together with the decals. Timers advance on the scene's post-update event.
 */
#include "render/DecalSet.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "render/StaticModelGroup.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <cstring>

namespace Kelo
{

namespace
{
// The element order fixes the byte offsets that WriteBuffers copies to: position at 0, normal at
// 12, texture coordinate at 24, tangent at 32, 48 bytes in all. Change both together.
const std::vector<VertexElement>& GetStaticDecalElements()
{
    static const std::vector<VertexElement> elements = {
        VertexElement(TYPE_VECTOR3, SEM_POSITION), VertexElement(TYPE_VECTOR3, SEM_NORMAL),
        VertexElement(TYPE_VECTOR2, SEM_TEXCOORD), VertexElement(TYPE_VECTOR4, SEM_TANGENT)};
    return elements;
}

// Starts with the same 48 bytes as the static layout, then adds weights at 48 and bone indices at
// 64, giving 68 bytes. WriteBuffers tells the two layouts apart by their element count, so the
// counts have to stay different.
const std::vector<VertexElement>& GetSkinnedDecalElements()
{
    static const std::vector<VertexElement> elements = {
        VertexElement(TYPE_VECTOR3, SEM_POSITION),     VertexElement(TYPE_VECTOR3, SEM_NORMAL),
        VertexElement(TYPE_VECTOR2, SEM_TEXCOORD),     VertexElement(TYPE_VECTOR4, SEM_TANGENT),
        VertexElement(TYPE_VECTOR4, SEM_BLENDWEIGHTS), VertexElement(TYPE_UBYTE4, SEM_BLENDINDICES)};
    return elements;
}

/// A corner of a triangle being clipped, in the decal's own space. Bones are the model's bone
/// indices (not the geometry's blend indices).
struct ClipVertex
{
    Vector3 position_;
    Vector3 normal_;
    // Both arrays stay zero for static targets. A slot with zero weight carries no influence,
    // whatever its bone index says.
    unsigned bones_[4]{};
    float weights_[4]{};
};

/// Blends the influences of two corners: the four strongest of both, renormalised.
void LerpInfluences(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex& out)
{
    // Each corner brings at most four influences, so eight slots hold the worst case in which no
    // bone is shared.
    unsigned bones[8];
    float weights[8];
    unsigned count = 0;
    // Merges by bone, so a bone that moves both corners takes one slot. With t = 0.25, a fully on
    // bone 3 and b half on bone 3 and half on bone 7, bone 3 gets 0.75 + 0.125 = 0.875 and bone 7
    // gets 0.125.
    auto add = [&](unsigned bone, float weight)
    {
        if (weight <= 0.0f)
            return;
        for (unsigned i = 0; i < count; ++i)
        {
            if (bones[i] == bone)
            {
                weights[i] += weight;
                return;
            }
        }
        bones[count] = bone;
        weights[count] = weight;
        ++count;
    };
    for (unsigned i = 0; i < 4; ++i)
    {
        add(a.bones_[i], a.weights_[i] * (1.0f - t));
        add(b.bones_[i], b.weights_[i] * t);
    }
    // Strongest first.
    for (unsigned i = 0; i < count; ++i)
    {
        for (unsigned j = i + 1; j < count; ++j)
        {
            if (weights[j] > weights[i])
            {
                std::swap(weights[i], weights[j]);
                std::swap(bones[i], bones[j]);
            }
        }
    }
    // When more than four bones remain after merging, the kept weights add up to less than one;
    // dividing by their sum restores a full blend. If neither corner had a positive weight, the
    // sum is zero and all four slots are written as zero.
    float total = 0.0f;
    for (unsigned i = 0; i < 4 && i < count; ++i)
        total += weights[i];
    for (unsigned i = 0; i < 4; ++i)
    {
        out.bones_[i] = i < count ? bones[i] : 0;
        out.weights_[i] = i < count && total > 0.0f ? weights[i] / total : 0.0f;
    }
}

// Moves from a (t = 0) to b (t = 1). The blended normal is not unit length here; AddDecal
// normalises it when it builds the final vertex.
ClipVertex LerpClipVertex(const ClipVertex& a, const ClipVertex& b, float t, bool skinned)
{
    ClipVertex out;
    out.position_ = a.position_.Lerp(b.position_, t);
    out.normal_ = a.normal_.Lerp(b.normal_, t);
    if (skinned)
        LerpInfluences(a, b, t, out);
    return out;
}

/// Keeps the part of a convex polygon where sign * coordinate <= limit (Sutherland-Hodgman).
void ClipPolygon(std::vector<ClipVertex>& polygon, std::vector<ClipVertex>& scratch, unsigned axis, float sign,
                 float limit, bool skinned)
{
    // The result is built in scratch and then swapped into polygon, so both vectors keep their
    // storage across the many triangles of one AddDecal call.
    scratch.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        const ClipVertex& current = polygon[i];
        const ClipVertex& next = polygon[(i + 1) % n];
        // Signed distances past the limit: zero or below is inside. With sign = -1 the same test
        // keeps coordinate >= -limit, which is how one function serves both faces of an axis.
        const float dc = sign * current.position_.Data()[axis] - limit;
        const float dn = sign * next.position_.Data()[axis] - limit;
        if (dc <= 0.0f)
            scratch.push_back(current);
        // Only an edge with one end inside and one outside is cut, so dc - dn cannot be zero. For
        // dc = -1 and dn = 3, t = -1 / -4 = 0.25, a quarter of the way to next. A corner exactly
        // on the limit counts as inside.
        if ((dc <= 0.0f) != (dn <= 0.0f))
            scratch.push_back(LerpClipVertex(current, next, dc / (dc - dn), skinned));
    }
    polygon.swap(scratch);
}

// Copies the bytes instead of casting the pointer, since an element inside a vertex stream need
// not be aligned for a Vector3.
Vector3 ReadVector3(const unsigned char* data)
{
    Vector3 v;
    std::memcpy(&v, data, sizeof(v));
    return v;
}

/// The vertex layout a decal can be taken from: positions as three floats, and for skinning four
/// weights and four byte indices.
struct SourceLayout
{
    // Points into the vertex buffer's shadow copy and does not own it, so a layout is only good
    // while that buffer is left unchanged.
    const unsigned char* data_{nullptr};
    unsigned stride_{0};
    unsigned vertexCount_{0};
    // Byte offsets within one vertex, with -1 for an element that is absent. After a successful
    // GetSourceLayout the position is set, the normal may still be -1, and the last two are set
    // only for skinned sources.
    int position_{-1};
    int normal_{-1};
    int weights_{-1};
    int indices_{-1};
};

// Returns false when the buffer has no CPU copy or lacks a usable element. The layout may be
// partly filled by then, so callers must not use it after a failure.
bool GetSourceLayout(const VertexBuffer* vb, bool skinned, SourceLayout& layout)
{
    if (!vb || !vb->GetShadowData())
        return false;
    const VertexElement* position = vb->GetElement(SEM_POSITION);
    if (!position || position->type_ != TYPE_VECTOR3)
        return false;
    layout.data_ = vb->GetShadowData();
    layout.stride_ = vb->GetVertexSize();
    layout.vertexCount_ = vb->GetVertexCount();
    layout.position_ = (int)position->offset_;
    // Normals are optional: without them AddDecal derives a flat normal from each triangle.
    if (const VertexElement* normal = vb->GetElement(SEM_NORMAL); normal && normal->type_ == TYPE_VECTOR3)
        layout.normal_ = (int)normal->offset_;
    if (skinned)
    {
        const VertexElement* weights = vb->GetElement(SEM_BLENDWEIGHTS);
        const VertexElement* indices = vb->GetElement(SEM_BLENDINDICES);
        // Both byte formats are accepted because AddDecal reads the four raw bytes as indices and
        // never as normalised values.
        if (!weights || weights->type_ != TYPE_VECTOR4 || !indices ||
            (indices->type_ != TYPE_UBYTE4 && indices->type_ != TYPE_UBYTE4_NORM))
            return false;
        layout.weights_ = (int)weights->offset_;
        layout.indices_ = (int)indices->offset_;
    }
    return true;
}

// Compares bit by bit, so corners are merged only when position, normal, texture coordinate,
// tangent and influences all agree exactly. Nearly equal corners stay separate vertices.
bool SameVertex(const DecalVertex& a, const DecalVertex& b)
{
    return std::memcmp(&a, &b, sizeof(DecalVertex)) == 0;
}
} // namespace

// The single batch exists from the start, which lets the material be set or read through
// batches_[0] before any decal is added.
DecalSet::DecalSet(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
{
    geometry_ = new Geometry(context);
    vertexBuffer_ = new VertexBuffer(context);
    indexBuffer_ = new IndexBuffer(context);
    geometry_->SetVertexBuffer(0, vertexBuffer_);
    geometry_->SetIndexBuffer(indexBuffer_);
    batches_.resize(1);
    batches_[0].geometry_ = geometry_;
}

DecalSet::~DecalSet()
{
    // Bone nodes belong to the target and can outlive this set, so they must stop pointing at it
    // as a listener.
    RemoveBoneListeners();
}

void DecalSet::RegisterObject(Context* context)
{
    context->RegisterFactory<DecalSet>("Geometry");
    using ClassName = DecalSet;
    // The base attributes are taken from Component, not Drawable; the occlusion and draw distance
    // settings are therefore registered by hand below.
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Material", VAR_RESOURCEREF, GetMaterialAttr, SetMaterialAttr,
                            ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Vertices", VAR_INT, GetMaxVerticesAttr, SetMaxVerticesAttr, 512, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Indices", VAR_INT, GetMaxIndicesAttr, SetMaxIndicesAttr, 1024, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Can Be Occluded", VAR_BOOL, IsOccludee, SetOccludee, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Draw Distance", VAR_FLOAT, GetDrawDistance, SetDrawDistance, 0.0f, AM_DEFAULT);
    // After the caps, so that a load applies them to the decals it brings. Files only: a full set
    // is too large to send with every change.
    KELO_ACCESSOR_ATTRIBUTE("Decals", VAR_BUFFER, GetDecalsAttr, SetDecalsAttr, VariantBuffer(), AM_FILE | AM_NOEDIT);
}

void DecalSet::OnSceneSet(Scene* scene)
{
    Drawable::OnSceneSet(scene);
    // Drops the subscription to the previous scene first, so moving the set between scenes does
    // not leave the old one ageing its decals. With a null scene no timer runs.
    UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &DecalSet::HandleScenePostUpdate);
}

void DecalSet::OnMarkedDirty(Node* node)
{
    // Own node or a bone: the world box (and for bones the skin) follows.
    if (node != node_)
        skinMatricesDirty_ = true;
    Drawable::OnMarkedDirty(node);
}

void DecalSet::SetMaterial(Material* material)
{
    batches_[0].material_ = material;
}

Material* DecalSet::GetMaterial() const
{
    return batches_[0].material_;
}

void DecalSet::SetMaxVertices(unsigned num)
{
    // At least one triangle must fit, and the ceiling keeps vertex numbers within what the 16-bit
    // indices are used for. Lowering the cap discards the oldest decals at once through MakeRoom.
    maxVertices_ = Clamp(num, 3u, MAX_DECAL_VERTICES);
    MakeRoom(0, 0);
}

void DecalSet::SetMaxIndices(unsigned num)
{
    maxIndices_ = Max(num, 3u);
    MakeRoom(0, 0);
}

// Turns a bone index of the model into an index of this set's own bone list, adding the bone on
// first use. Only bones that decals really touch take a slot, so a model may have more than
// MAX_DECAL_BONES bones. Returns M_MAX_UNSIGNED when the index is out of range, the list is full
// or the bone has no node under the target.
unsigned DecalSet::GetDecalBone(StaticModel* target, unsigned modelBone)
{
    const std::vector<ModelBone>& modelBones = target->GetModel()->GetBones();
    if (modelBone >= modelBones.size())
        return M_MAX_UNSIGNED;
    const ModelBone& source = modelBones[modelBone];
    for (unsigned i = 0; i < bones_.size(); ++i)
    {
        if (bones_[i].name_ == source.name)
            return i;
    }
    Node* boneNode = target->GetNode()->GetChild(source.name, true);
    if (!boneNode || bones_.size() >= MAX_DECAL_BONES)
        return M_MAX_UNSIGNED;
    DecalBone bone;
    bone.name_ = source.name;
    bone.node_ = boneNode;
    bone.offsetMatrix_ = source.offsetMatrix;
    bones_.push_back(bone);
    // Listening makes a moving bone call OnMarkedDirty, which marks the skin matrices stale and
    // passes the change on to Drawable. The listener is taken off again by RemoveBoneListeners.
    boneNode->AddListener(this);
    skinMatricesDirty_ = true;
    return (unsigned)bones_.size() - 1;
}

// Builds the decal in a local object and adds it to the set only at the end, so a false return
// never leaves a partial decal behind. The box is centred on worldPosition, size wide, size /
// aspectRatio high and depth deep, and is projected along its own +Z. The target is read in its
// current pose. Nothing is added when no triangle survives the clipping.
bool DecalSet::AddDecal(Drawable* target, const Vector3& worldPosition, const Quaternion& worldRotation, float size,
                        float aspectRatio, float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV,
                        float timeToLive, float normalCutoff, unsigned subGeometry)
{
    if (!node_ || !target || !target->GetNode())
        return false;
    auto* model = target->Cast<StaticModel>();
    // A model group draws one model at many nodes: which copy a decal belongs to is not known.
    if (!model || !model->GetModel() || target->IsInstanceOf<StaticModelGroup>())
    {
        KELO_LOGWARNING("DecalSet: decals go on static or skinned models only");
        return false;
    }
    if (size <= 0.0f || aspectRatio <= 0.0f || depth <= 0.0f)
        return false;
    Model* source = model->GetModel();
    Node* targetNode = target->GetNode();
    const bool skinned = !source->GetBones().empty();
    if (skinned != skinned_)
    {
        // One set holds one kind: the vertex layouts differ.
        RemoveAllDecals();
        skinned_ = skinned;
    }

    // World skin matrices of every model bone, as the target is posed now.
    std::vector<Matrix3x4> modelSkin;
    if (skinned)
    {
        for (const ModelBone& bone : source->GetBones())
        {
            Node* boneNode = targetNode->GetChild(bone.name, true);
            // A bone without a node still gets an entry, because modelSkin is indexed by model
            // bone number and a gap would shift the ones after it.
            modelSkin.push_back(boneNode ? boneNode->GetWorldTransform() * bone.offsetMatrix
                                         : targetNode->GetWorldTransform());
        }
    }

    // The frame has unit scale, so distances in decal space are world distances and can be
    // compared directly with the half sizes below.
    const Matrix3x4 decalFrame(worldPosition, worldRotation, 1.0f);
    const Matrix3x4 toDecal = decalFrame.Inverse();
    const Matrix3 toDecalRotation = toDecal.ToMatrix3();
    const Matrix3x4& targetWorld = targetNode->GetWorldTransform();
    // The inverse transpose keeps normals perpendicular to the surface when the target is scaled
    // unevenly.
    const Matrix3 targetNormalMatrix = targetWorld.ToMatrix3().Inverse().Transpose();
    const Matrix3x4 toSetNode = node_->GetWorldTransform().Inverse();
    // Normals going from world into the set node's space need the inverse transpose of the inverse
    // world matrix, which is simply the transpose of the world matrix.
    const Matrix3 toSetNodeNormal = node_->GetWorldTransform().ToMatrix3().Transpose();
    const float halfWidth = 0.5f * size;
    // The aspect ratio is width over height: size 2 with ratio 2 gives half extents of 1 and 0.5.
    const float halfHeight = 0.5f * size / aspectRatio;
    const float halfDepth = 0.5f * depth;
    // The decal's right axis carries increasing u when the rectangle runs left to right.
    // The projection box in the target's own space, for rejecting far triangles cheaply.
    const BoundingBox localBox =
        BoundingBox(Vector3(-halfWidth, -halfHeight, -halfDepth), Vector3(halfWidth, halfHeight, halfDepth))
            .Transformed(targetWorld.Inverse() * decalFrame);
    // A rectangle with its left u greater than its right u is mirrored, and the tangent has to
    // turn with it to keep following increasing u.
    const Vector3 worldTangent = worldRotation * (bottomRightUV.x_ >= topLeftUV.x_ ? Vector3::RIGHT : Vector3::LEFT);

    Decal decal;
    decal.timeToLive_ = timeToLive;
    std::vector<ClipVertex> polygon;
    std::vector<ClipVertex> scratch;
    // Set once some geometry could be read. It separates a target that has no CPU data, which is
    // worth a warning, from one the box simply misses.
    bool readable = false;

    const unsigned numGeometries = model->GetNumGeometries();
    for (unsigned g = 0; g < numGeometries; ++g)
    {
        // M_MAX_UNSIGNED selects all geometries; any other value limits the projection to that
        // one.
        if (subGeometry != M_MAX_UNSIGNED && g != subGeometry)
            continue;
        Geometry* geometry = source->GetGeometry(g, 0);
        if (!geometry || geometry->GetPrimitiveType() != TRIANGLE_LIST)
            continue;
        SourceLayout layout;
        if (!GetSourceLayout(geometry->GetVertexBuffer(0), skinned, layout))
            continue;
        // When a geometry has its own bone mapping, its blend indices count within that mapping
        // and must be translated to model bone numbers. Without one they are model bone numbers
        // already.
        const std::vector<unsigned>* mapping = nullptr;
        if (skinned && g < source->GetGeometryBoneMappings().size() && !source->GetGeometryBoneMappings()[g].empty())
            mapping = &source->GetGeometryBoneMappings()[g];

        const IndexBuffer* ib = geometry->GetIndexBuffer();
        const bool indexed = ib && geometry->GetIndexCount();
        if (indexed && !ib->GetShadowData())
            continue;
        readable = true;
        const unsigned count = indexed ? geometry->GetIndexCount() : geometry->GetVertexCount();
        const unsigned start = indexed ? geometry->GetIndexStart() : geometry->GetVertexStart();
        const unsigned char* indexData = indexed ? ib->GetShadowData() : nullptr;
        const unsigned indexSize = indexed ? ib->GetIndexSize() : 0;
        // A draw range reaching past the index buffer would read beyond the shadow copy, so the
        // geometry is skipped.
        if (indexed && start + count > ib->GetIndexCount())
            continue;

        // The t + 2 bound ignores one or two leftover indices at the end that do not form a
        // triangle.
        for (unsigned t = 0; t + 2 < count; t += 3)
        {
            unsigned cornerIndices[3];
            bool valid = true;
            for (unsigned k = 0; k < 3 && valid; ++k)
            {
                unsigned index = start + t + k;
                if (indexed)
                {
                    const unsigned char* p = indexData + (size_t)index * indexSize;
                    index = indexSize == 2 ? (unsigned)*reinterpret_cast<const unsigned short*>(p)
                                           : *reinterpret_cast<const unsigned*>(p);
                }
                cornerIndices[k] = index;
                // Checked before any vertex is read; one index past the vertex count drops the
                // whole triangle.
                valid = index < layout.vertexCount_;
            }
            if (!valid)
                continue;
            // Most triangles of a model lie far from a small decal: for static targets, drop those
            // outside the box (in the model's own space) before transforming anything.
            if (!skinned)
            {
                // Skinned targets skip this test because their stored positions are in the bind
                // pose, which says nothing about where the posed surface lies.
                Vector3 local[3];
                for (unsigned k = 0; k < 3; ++k)
                    local[k] = ReadVector3(layout.data_ + (size_t)cornerIndices[k] * layout.stride_ + layout.position_);
                bool outside = false;
                for (unsigned axis = 0; axis < 3 && !outside; ++axis)
                {
                    const float lo = localBox.min_.Data()[axis];
                    const float hi = localBox.max_.Data()[axis];
                    // All three corners must be beyond the same face. A large triangle whose
                    // corners lie on different sides can still cross the box and goes on to the
                    // exact clipping.
                    outside =
                        (local[0].Data()[axis] < lo && local[1].Data()[axis] < lo && local[2].Data()[axis] < lo) ||
                        (local[0].Data()[axis] > hi && local[1].Data()[axis] > hi && local[2].Data()[axis] > hi);
                }
                if (outside)
                    continue;
            }
            ClipVertex corners[3];
            for (unsigned k = 0; k < 3; ++k)
            {
                const unsigned index = cornerIndices[k];
                const unsigned char* vertex = layout.data_ + (size_t)index * layout.stride_;
                const Vector3 position = ReadVector3(vertex + layout.position_);
                const Vector3 normal = layout.normal_ >= 0 ? ReadVector3(vertex + layout.normal_) : Vector3::ZERO;
                Vector3 worldPos;
                Vector3 worldNormal;
                ClipVertex& corner = corners[k];
                if (skinned)
                {
                    float weights[4];
                    std::memcpy(weights, vertex + layout.weights_, sizeof(weights));
                    const unsigned char* blend = vertex + layout.indices_;
                    // Starts from zero, not identity, because the weighted bone matrices are
                    // summed into it.
                    Matrix3x4 skin = Matrix3x4::ZERO;
                    for (unsigned b = 0; b < 4; ++b)
                    {
                        unsigned bone =
                            mapping ? (blend[b] < mapping->size() ? (*mapping)[blend[b]] : M_MAX_UNSIGNED) : blend[b];
                        // An index without a matching bone falls back to bone 0, which keeps the
                        // later lookups in modelSkin in range. The list is not empty here, since
                        // skinned means the model has bones.
                        if (bone >= modelSkin.size())
                            bone = 0;
                        corner.bones_[b] = bone;
                        corner.weights_[b] = weights[b];
                        if (weights[b] > 0.0f)
                            skin = skin + modelSkin[bone] * weights[b];
                    }
                    worldPos = skin * position;
                    worldNormal = skin.ToMatrix3() * normal;
                }
                else
                {
                    worldPos = targetWorld * position;
                    worldNormal = targetNormalMatrix * normal;
                }
                // From here on the corner lives in decal space, where the box is axis-aligned and
                // centred on the origin, so clipping becomes plain comparisons per coordinate.
                corner.position_ = toDecal * worldPos;
                corner.normal_ = (toDecalRotation * worldNormal).Normalized();
            }

            // Whole triangle on the outer side of one face of the box: nothing to clip.
            bool outside = false;
            const float limits[3] = {halfWidth, halfHeight, halfDepth};
            for (unsigned axis = 0; axis < 3 && !outside; ++axis)
            {
                const float a = corners[0].position_.Data()[axis];
                const float b = corners[1].position_.Data()[axis];
                const float c = corners[2].position_.Data()[axis];
                outside = (a > limits[axis] && b > limits[axis] && c > limits[axis]) ||
                          (a < -limits[axis] && b < -limits[axis] && c < -limits[axis]);
            }
            if (outside)
                continue;

            // The decal looks along its +Z: a surface facing it has normals towards -Z.
            Vector3 faceNormal = corners[0].normal_ + corners[1].normal_ + corners[2].normal_;
            // Without stored normals the face normal comes from the cross product and is turned
            // towards the projector, so winding does not matter. The cutoff then judges only how
            // steep the surface is.
            if (layout.normal_ < 0)
            {
                faceNormal = (corners[1].position_ - corners[0].position_)
                                 .CrossProduct(corners[2].position_ - corners[0].position_);
                if (faceNormal.z_ > 0.0f)
                    faceNormal = -faceNormal;
                for (ClipVertex& corner : corners)
                    corner.normal_ = faceNormal.Normalized();
            }
            // The negated z is the cosine of the angle between the surface normal and the
            // direction back to the projector. A cutoff of 0.5 drops surfaces tilted by more than
            // 60 degrees, and 0 drops only those facing away.
            if (-faceNormal.Normalized().z_ < normalCutoff)
                continue;

            polygon.assign(corners, corners + 3);
            // Clips against the six faces in turn. Each pass takes the previous result, and fewer
            // than three corners means that nothing with an area is left.
            for (unsigned axis = 0; axis < 3 && polygon.size() >= 3; ++axis)
            {
                ClipPolygon(polygon, scratch, axis, 1.0f, limits[axis], skinned);
                if (polygon.size() >= 3)
                    ClipPolygon(polygon, scratch, axis, -1.0f, limits[axis], skinned);
            }
            if (polygon.size() < 3)
                continue;

            // A triangle is convex and each of the six planes adds at most one corner, so a
            // polygon has no more than 3 + 6 = 9 corners and fits.
            unsigned short polygonIndices[16];
            const size_t numPolygon = Min(polygon.size(), (size_t)16);
            for (size_t k = 0; k < numPolygon; ++k)
            {
                const ClipVertex& clip = polygon[k];
                DecalVertex out;
                // Maps the box to 0..1, with v running downwards: x = -halfWidth gives u = 0 and y
                // = +halfHeight gives v = 0, the top left corner. The results then pick a point
                // inside the given UV rectangle.
                const float u = clip.position_.x_ / (2.0f * halfWidth) + 0.5f;
                const float v = 0.5f - clip.position_.y_ / (2.0f * halfHeight);
                out.texCoord_ =
                    Vector2(Lerp(topLeftUV.x_, bottomRightUV.x_, u), Lerp(topLeftUV.y_, bottomRightUV.y_, v));
                const Vector3 worldPos = decalFrame * clip.position_;
                const Vector3 worldNormal = (worldRotation * clip.normal_).Normalized();
                // Tangent in the surface's plane, along the texture's u.
                Vector3 tangent = worldTangent - worldNormal * worldNormal.DotProduct(worldTangent);
                if (skinned)
                {
                    Matrix3x4 skin = Matrix3x4::ZERO;
                    for (unsigned b = 0; b < 4; ++b)
                    {
                        if (clip.weights_[b] <= 0.0f)
                            continue;
                        // Uses the corner's own blended weights and the pose sampled at the start,
                        // so the inverse taken below exactly undoes what skinning with these
                        // values does.
                        skin = skin + modelSkin[clip.bones_[b]] * clip.weights_[b];
                        // Stored indices must refer to the set's bone list, since the model's
                        // numbering is not available when the decals are drawn or loaded.
                        const unsigned decalBone = GetDecalBone(model, clip.bones_[b]);
                        // A weighted bone that cannot be represented would leave the vertex in the
                        // wrong place, so the whole decal is refused instead of dropping the
                        // influence.
                        if (decalBone == M_MAX_UNSIGNED)
                        {
                            KELO_LOGWARNING(
                                ToString("DecalSet: no room for more bones (at most %u) or a bone has no node",
                                         MAX_DECAL_BONES));
                            return false;
                        }
                        out.blendIndices_[b] = (unsigned char)decalBone;
                        out.blendWeights_[b] = clip.weights_[b];
                    }
                    // Back into the bind pose, where the skin matrices start from.
                    const Matrix3x4 unskin = skin.Inverse();
                    // Skinning this position again with the same weights and bone matrices gives
                    // back worldPos; when the bones move, the point follows the surface.
                    out.position_ = unskin * worldPos;
                    out.normal_ = (unskin.ToMatrix3() * worldNormal).Normalized();
                    tangent = unskin.ToMatrix3() * tangent;
                }
                else
                {
                    // Static decals are fixed relative to the set's node and not to the target: if
                    // the target moves on its own, they stay behind.
                    out.position_ = toSetNode * worldPos;
                    out.normal_ = (toSetNodeNormal * worldNormal).Normalized();
                    tangent = toSetNode.ToMatrix3() * tangent;
                }
                out.tangent_ = Vector4(tangent.Normalized(), 1.0f);

                // Corners shared by neighbouring triangles are stored once.
                unsigned found = (unsigned)decal.vertices_.size();
                // A linear search over this decal's vertices only. Decals do not share vertices
                // with each other, which is what lets one be removed without touching the rest.
                for (unsigned j = 0; j < decal.vertices_.size(); ++j)
                {
                    if (SameVertex(decal.vertices_[j], out))
                    {
                        found = j;
                        break;
                    }
                }
                if (found == decal.vertices_.size())
                {
                    // The limit is tested before storing, because the new vertex's number has to
                    // fit the 16-bit index.
                    if (decal.vertices_.size() >= MAX_DECAL_VERTICES)
                        return false;
                    decal.vertices_.push_back(out);
                }
                polygonIndices[k] = (unsigned short)found;
            }
            // Splits the convex polygon into a fan around corner 0. Five corners give the
            // triangles (0,1,2), (0,2,3) and (0,3,4), in the winding of the source triangle.
            for (size_t k = 1; k + 1 < numPolygon; ++k)
            {
                decal.indices_.push_back(polygonIndices[0]);
                decal.indices_.push_back(polygonIndices[k]);
                decal.indices_.push_back(polygonIndices[k + 1]);
            }
        }
    }

    if (!readable)
    {
        KELO_LOGWARNING("DecalSet: the target's geometry has no CPU copy to project onto");
        return false;
    }
    if (decal.indices_.empty())
        return false;
    // A decal larger than the caps could never fit, and MakeRoom would throw out all the others in
    // vain, so it is refused first.
    if (decal.vertices_.size() > maxVertices_ || decal.indices_.size() > maxIndices_)
    {
        KELO_LOGWARNING(ToString("DecalSet: a decal of %u vertices and %u indices exceeds the set's caps (%u, %u)",
                                 (unsigned)decal.vertices_.size(), (unsigned)decal.indices_.size(), maxVertices_,
                                 maxIndices_));
        return false;
    }
    for (const DecalVertex& vertex : decal.vertices_)
        decal.boundingBox_.Merge(vertex.position_);

    // Must run before the totals grow, as it compares the present totals plus the new counts with
    // the caps. The new decal is not in the queue yet and so cannot be evicted.
    MakeRoom((unsigned)decal.vertices_.size(), (unsigned)decal.indices_.size());
    numVertices_ += (unsigned)decal.vertices_.size();
    numIndices_ += (unsigned)decal.indices_.size();
    decals_.push_back(std::move(decal));
    UpdateBounds();
    buffersDirty_ = true;
    return true;
}

// Drops decals from the front, the oldest, until the given extra amount fits both caps. With a cap
// of 512, 500 vertices held and 20 needed, a first decal of 30 goes and leaves 470. Called with
// zeros it only enforces the caps on what is already there.
void DecalSet::MakeRoom(unsigned vertices, unsigned indices)
{
    bool removed = false;
    while (!decals_.empty() && (numVertices_ + vertices > maxVertices_ || numIndices_ + indices > maxIndices_))
    {
        numVertices_ -= (unsigned)decals_.front().vertices_.size();
        numIndices_ -= (unsigned)decals_.front().indices_.size();
        decals_.pop_front();
        removed = true;
    }
    // Bounds and buffers are touched only if something was removed, so a call that finds enough
    // room costs almost nothing.
    if (removed)
    {
        UpdateBounds();
        buffersDirty_ = true;
    }
}

// Takes the oldest num decals, or all of them if there are fewer. The bone list is left alone,
// because the remaining vertices refer to it by position.
void DecalSet::RemoveDecals(unsigned num)
{
    num = Min(num, (unsigned)decals_.size());
    for (unsigned i = 0; i < num; ++i)
    {
        numVertices_ -= (unsigned)decals_.front().vertices_.size();
        numIndices_ -= (unsigned)decals_.front().indices_.size();
        decals_.pop_front();
    }
    if (num)
    {
        UpdateBounds();
        buffersDirty_ = true;
    }
}

void DecalSet::RemoveAllDecals()
{
    decals_.clear();
    numVertices_ = 0;
    numIndices_ = 0;
    // The listeners have to go before bones_ is cleared, since the list holds the only references
    // to the nodes. Emptying the list is possible here because no vertex is left that uses it.
    RemoveBoneListeners();
    bones_.clear();
    skinMatrices_.clear();
    UpdateBounds();
    buffersDirty_ = true;
}

void DecalSet::RemoveBoneListeners()
{
    for (DecalBone& bone : bones_)
    {
        if (Node* boneNode = bone.node_.Get())
            boneNode->RemoveListener(this);
    }
}

// Rebuilds the boxes from all remaining decals, as a merged box cannot be shrunk when one is
// removed. It must follow any change to decals_ or bones_.
void DecalSet::UpdateBounds()
{
    BoundingBox box;
    for (const Decal& decal : decals_)
        box.Merge(decal.boundingBox_);
    boundingBox_ = box;
    if (skinned_)
    {
        // Per bone: the bind-pose box of what it moves. Skinned points stay inside the union of
        // those boxes carried by their bones, so the union bounds the posed decals.
        for (DecalBone& bone : bones_)
            bone.boundingBox_ = BoundingBox();
        for (const Decal& decal : decals_)
        {
            for (const DecalVertex& vertex : decal.vertices_)
            {
                for (unsigned b = 0; b < 4; ++b)
                {
                    // Only bones that carry weight are widened. A bone no longer used by any decal
                    // keeps an undefined box, and OnWorldBoundingBoxUpdate skips it.
                    if (vertex.blendWeights_[b] > 0.0f && vertex.blendIndices_[b] < bones_.size())
                        bones_[vertex.blendIndices_[b]].boundingBox_.Merge(vertex.position_);
                }
            }
        }
    }
    OnBoundingBoxChanged();
}

// Makes one matrix per bone, in the order of bones_, because the stored blend indices address this
// array directly.
void DecalSet::UpdateSkinMatrices()
{
    skinMatrices_.resize(bones_.size());
    for (unsigned i = 0; i < bones_.size(); ++i)
    {
        Node* boneNode = bones_[i].node_.Get();
        if (!boneNode && node_)
        {
            // Loaded sets name their bones; the nodes may be created after the set.
            boneNode = node_->GetChild(bones_[i].name_, true);
            if (boneNode)
            {
                bones_[i].node_ = boneNode;
                boneNode->AddListener(this);
            }
        }
        // A bone whose node went away holds its decals where the set's node is.
        skinMatrices_[i] = boneNode ? boneNode->GetWorldTransform() * bones_[i].offsetMatrix_
                                    : (node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY);
    }
    skinMatricesDirty_ = false;
}

// The size check catches bones added or cleared since the last update, even where the dirty flag
// alone would not tell.
const std::vector<Matrix3x4>& DecalSet::GetSkinMatrices()
{
    if (skinMatricesDirty_ || skinMatrices_.size() != bones_.size())
        UpdateSkinMatrices();
    return skinMatrices_;
}

std::vector<std::string> DecalSet::GetBoneNames() const
{
    std::vector<std::string> names;
    for (const DecalBone& bone : bones_)
        names.push_back(bone.name_);
    return names;
}

void DecalSet::OnWorldBoundingBoxUpdate()
{
    // Starts from an undefined box, which is also the result for an empty set.
    worldBoundingBox_ = BoundingBox();
    if (!node_)
        return;
    if (!skinned_)
    {
        if (boundingBox_.Defined())
            worldBoundingBox_ = boundingBox_.Transformed(node_->GetWorldTransform());
        return;
    }
    // Each bind-pose box is moved by its own bone's current matrix. The set node's transform is
    // not applied on top, as the bone matrices already lead to world space.
    const std::vector<Matrix3x4>& skin = GetSkinMatrices();
    for (unsigned i = 0; i < bones_.size(); ++i)
    {
        if (bones_[i].boundingBox_.Defined())
            worldBoundingBox_.Merge(bones_[i].boundingBox_.Transformed(skin[i]));
    }
}

void DecalSet::UpdateBatches(const FrameInfo& frame)
{
    Drawable::UpdateBatches(frame);
    // Uploading here, not at each change, means that several decals added or removed between two
    // updates cost one rewrite of the buffers.
    if (buffersDirty_)
        WriteBuffers();
    SourceBatch& batch = batches_[0];
    if (skinned_)
    {
        const std::vector<Matrix3x4>& skin = GetSkinMatrices();
        batch.geometryType_ = GEOM_SKINNED;
        // The batch borrows a pointer into skinMatrices_, which can move when the bone count
        // changes, so it is set again on each call.
        batch.worldTransform_ = skin.data();
        batch.numWorldTransforms_ = (unsigned)skin.size();
    }
    else
    {
        batch.geometryType_ = GEOM_STATIC;
        batch.worldTransform_ = node_ ? &node_->GetWorldTransform() : &Matrix3x4::IDENTITY;
        batch.numWorldTransforms_ = 1;
    }
}

// Rewrites the whole queue into the shared buffers, one decal after another. It reallocates only
// when the layout changed or the space is too small, and leaves spare room otherwise.
void DecalSet::WriteBuffers()
{
    buffersDirty_ = false;
    const std::vector<VertexElement>& elements = skinned_ ? GetSkinnedDecalElements() : GetStaticDecalElements();
    const bool layoutChanged = vertexBuffer_->GetElements().size() != elements.size();
    if (layoutChanged || vertexBuffer_->GetVertexCount() < numVertices_)
    {
        // Grow by doubling up to the cap: painting one decal at a time reallocates rarely.
        const unsigned vertexCapacity = Min(Max(NextPowerOfTwo(numVertices_), 64u), maxVertices_);
        vertexBuffer_->SetSize(Max(vertexCapacity, numVertices_), elements, true);
    }
    if (indexBuffer_->GetIndexCount() < numIndices_)
    {
        const unsigned indexCapacity = Min(Max(NextPowerOfTwo(numIndices_), 96u), maxIndices_);
        // The indices are written as unsigned short below, so the buffer has to be created with
        // 16-bit indices.
        indexBuffer_->SetSize(Max(indexCapacity, numIndices_), false, true);
    }
    // Set before the early return, so a set that has just become empty gets a draw range of zero
    // and not the old one.
    geometry_->SetDrawRange(TRIANGLE_LIST, 0, numIndices_, 0, numVertices_);
    if (!numVertices_ || !numIndices_)
        return;

    const unsigned stride = vertexBuffer_->GetVertexSize();
    auto* vertices = static_cast<unsigned char*>(vertexBuffer_->Lock(0, numVertices_, true));
    auto* indices = static_cast<unsigned short*>(indexBuffer_->Lock(0, numIndices_, true));
    // If only one of the two locks succeeded, that one must be released before leaving.
    if (!vertices || !indices)
    {
        if (vertices)
            vertexBuffer_->Unlock();
        if (indices)
            indexBuffer_->Unlock();
        return;
    }
    // Indices inside a decal count from its own first vertex, and base moves them to its place in
    // the shared buffer. After a decal of 4 vertices, index 2 of the next one becomes 6.
    unsigned base = 0;
    for (const Decal& decal : decals_)
    {
        for (const DecalVertex& vertex : decal.vertices_)
        {
            unsigned char* out = vertices;
            // The offsets follow the element lists at the top of the file, and stepping by the
            // buffer's stride covers both layouts.
            std::memcpy(out, &vertex.position_, 12);
            std::memcpy(out + 12, &vertex.normal_, 12);
            std::memcpy(out + 24, &vertex.texCoord_, 8);
            std::memcpy(out + 32, &vertex.tangent_, 16);
            if (skinned_)
            {
                std::memcpy(out + 48, vertex.blendWeights_, 16);
                std::memcpy(out + 64, vertex.blendIndices_, 4);
            }
            vertices += stride;
        }
        for (unsigned short index : decal.indices_)
            *indices++ = (unsigned short)(base + index);
        base += (unsigned)decal.vertices_.size();
    }
    vertexBuffer_->Unlock();
    indexBuffer_->Unlock();
}

namespace
{
/// Bytes of one stored vertex: position, normal, texture coordinate, tangent, and for skinned sets
/// four weights and four bone indices.
unsigned StoredVertexSize(bool skinned)
{
    // 48 bytes for static sets and 68 for skinned ones. It has to match what GetDecalsAttr writes
    // per vertex, since SetDecalsAttr uses it to check sizes before reading.
    return 12 + 12 + 8 + 16 + (skinned ? 16 + 4 : 0);
}
} // namespace

// Writes the kind, the bones with name and offset matrix, then each decal with its timers, counts,
// vertices and indices. SetDecalsAttr reads the same sequence, so the two must change together.
// Bone nodes are not stored, only their names.
VariantBuffer DecalSet::GetDecalsAttr() const
{
    VectorBuffer out;
    out.WriteUByte(skinned_ ? 1 : 0);
    out.WriteUInt((unsigned)bones_.size());
    for (const DecalBone& bone : bones_)
    {
        out.WriteString(bone.name_);
        out.WriteMatrix3x4(bone.offsetMatrix_);
    }
    out.WriteUInt((unsigned)decals_.size());
    for (const Decal& decal : decals_)
    {
        // The elapsed time is saved too, so a loaded decal lives out its remaining time and does
        // not start over.
        out.WriteFloat(decal.timer_);
        out.WriteFloat(decal.timeToLive_);
        out.WriteUInt((unsigned)decal.vertices_.size());
        out.WriteUInt((unsigned)decal.indices_.size());
        for (const DecalVertex& v : decal.vertices_)
        {
            out.WriteVector3(v.position_);
            out.WriteVector3(v.normal_);
            out.WriteVector2(v.texCoord_);
            out.WriteVector4(v.tangent_);
            if (skinned_)
            {
                out.Write(v.blendWeights_, sizeof(v.blendWeights_));
                out.Write(v.blendIndices_, sizeof(v.blendIndices_));
            }
        }
        for (unsigned short index : decal.indices_)
            out.WriteUShort(index);
    }
    return out.GetBuffer();
}

// Replaces the set's content with a stored one. Everything is read and checked in local containers
// first and moved into the members at the end, so bad data leaves an empty set and never a
// half-loaded one. An empty value just clears the set.
void DecalSet::SetDecalsAttr(const VariantBuffer& value)
{
    RemoveAllDecals();
    if (value.empty())
        return;
    MemoryBuffer in(value.data(), (unsigned)value.size());
    auto fail = [this](const char* why)
    {
        KELO_LOGWARNING(std::string("DecalSet: decals not loaded: ") + why);
        RemoveAllDecals();
    };
    const bool skinned = in.ReadUByte() != 0;
    const unsigned numBones = in.ReadUInt();
    // The bone count is limited before the vector below is sized by it.
    if (in.HasFailed() || numBones > MAX_DECAL_BONES)
        return fail("bad bone count");
    std::vector<DecalBone> bones(numBones);
    for (DecalBone& bone : bones)
    {
        bone.name_ = in.ReadString();
        bone.offsetMatrix_ = in.ReadMatrix3x4();
    }
    const unsigned numDecals = in.ReadUInt();
    if (in.HasFailed())
        return fail("truncated");
    const unsigned vertexSize = StoredVertexSize(skinned);
    std::deque<Decal> decals;
    unsigned totalVertices = 0;
    unsigned totalIndices = 0;
    for (unsigned d = 0; d < numDecals; ++d)
    {
        Decal decal;
        decal.timer_ = in.ReadFloat();
        decal.timeToLive_ = in.ReadFloat();
        const unsigned numVertices = in.ReadUInt();
        const unsigned numIndices = in.ReadUInt();
        // Counts are checked against the bytes left before anything is allocated.
        const unsigned long long bytes = (unsigned long long)numVertices * vertexSize + 2ull * numIndices;
        if (in.HasFailed() || numVertices > MAX_DECAL_VERTICES || numIndices % 3 ||
            bytes > in.GetSize() - in.GetPosition())
            return fail("bad decal size");
        decal.vertices_.resize(numVertices);
        for (DecalVertex& v : decal.vertices_)
        {
            v.position_ = in.ReadVector3();
            v.normal_ = in.ReadVector3();
            v.texCoord_ = in.ReadVector2();
            v.tangent_ = in.ReadVector4();
            if (skinned)
            {
                in.Read(v.blendWeights_, sizeof(v.blendWeights_));
                in.Read(v.blendIndices_, sizeof(v.blendIndices_));
                // All four indices are checked, even those with zero weight, so that no stored
                // index lies outside the bone list.
                for (unsigned char index : v.blendIndices_)
                {
                    if (index >= numBones)
                        return fail("blend index past the bones");
                }
            }
            // The box is not part of the stored data and is rebuilt from the positions.
            decal.boundingBox_.Merge(v.position_);
        }
        decal.indices_.resize(numIndices);
        for (unsigned short& index : decal.indices_)
        {
            index = in.ReadUShort();
            // Indices are relative to this decal's own vertices, so the limit is its own count and
            // not the running total.
            if (index >= numVertices)
                return fail("index past the vertices");
        }
        totalVertices += numVertices;
        totalIndices += numIndices;
        decals.push_back(std::move(decal));
    }
    if (in.HasFailed())
        return fail("truncated");

    skinned_ = skinned;
    bones_ = std::move(bones);
    decals_ = std::move(decals);
    numVertices_ = totalVertices;
    numIndices_ = totalIndices;
    // The loaded bones have names but no nodes yet. This makes the next GetSkinMatrices call look
    // them up below the set's node and start listening to them.
    skinMatricesDirty_ = true;
    // Caps set before this attribute still hold.
    MakeRoom(0, 0);
    UpdateBounds();
    buffersDirty_ = true;
}

// Ages the decals in a first pass and erases in a second one only if some have expired, so bounds
// and buffers stay untouched on most updates.
void DecalSet::HandleScenePostUpdate(StringHash, VariantMap& eventData)
{
    const float timeStep = eventData[ScenePostUpdate::P_TIMESTEP].GetFloat();
    bool expired = false;
    for (Decal& decal : decals_)
    {
        decal.timer_ += timeStep;
        // A lifetime of zero or less means the decal does not expire. With a lifetime of 2 and
        // steps of 0.5, it goes on the fourth step, when the timer reaches 2.
        expired = expired || (decal.timeToLive_ > 0.0f && decal.timer_ >= decal.timeToLive_);
    }
    if (!expired)
        return;
    for (auto it = decals_.begin(); it != decals_.end();)
    {
        // Expired decals may sit anywhere in the queue, because lifetimes differ, so this cannot
        // just pop from the front. The totals are reduced before erase invalidates the element.
        if (it->timeToLive_ > 0.0f && it->timer_ >= it->timeToLive_)
        {
            numVertices_ -= (unsigned)it->vertices_.size();
            numIndices_ -= (unsigned)it->indices_.size();
            it = decals_.erase(it);
        }
        else
            ++it;
    }
    UpdateBounds();
    buffersDirty_ = true;
}

void DecalSet::ProcessRayQuery(const RayOctreeQuery&, std::vector<RayQueryResult>&)
{
    // Never hit: a second decal must land on the surface, not on the first one.
}

ResourceRef DecalSet::GetMaterialAttr() const
{
    Material* material = GetMaterial();
    // Without a material the reference keeps its type and has an empty name, which SetMaterialAttr
    // turns back into no material.
    return ResourceRef(Material::GetTypeStatic(), material ? material->GetName() : std::string());
}

void DecalSet::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Also clears the material when there is no resource cache to load it from.
    SetMaterial(value.name_.empty() || !cache ? nullptr : cache->GetResource<Material>(value.name_));
}

} // namespace Kelo
