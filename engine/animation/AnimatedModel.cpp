#include "animation/AnimatedModel.h"

#include "animation/Animation.h"
#include "animation/AnimationController.h"
#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "math/Sphere.h"
#include "render/DebugRenderer.h"
#include "render/Model.h"
#include "render/Renderer.h"
#include "resource/ResourceCache.h"
#include "scene/LoadContext.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Kelo
{

namespace
{
/// Values per state in the "Animation States" attribute.
constexpr unsigned STATE_ATTR_STRIDE = 6;

/// The corners of a box (centre, half size) moved by a transform, as BoundingBox::Transformed
/// computes them: the same products summed in the same order, four lanes at a time where SSE is
/// there.
void TransformBox(const Matrix3x4& w, const Vector3& c, const Vector3& e, Vector3& low, Vector3& high)
{
#if defined(__SSE2__)
    // Columns of the matrix (the fourth lane unused): lane i of each sum is row i's sum.
    __m128 c0 = _mm_loadu_ps(&w.m00_), c1 = _mm_loadu_ps(&w.m10_), c2 = _mm_loadu_ps(&w.m20_);
    __m128 c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 signBits = _mm_set1_ps(-0.0f);
    const __m128 center =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(c.x_)), _mm_mul_ps(c1, _mm_set1_ps(c.y_))),
                              _mm_mul_ps(c2, _mm_set1_ps(c.z_))),
                   c3);
    const __m128 edge = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signBits, c0), _mm_set1_ps(e.x_)),
                                              _mm_mul_ps(_mm_andnot_ps(signBits, c1), _mm_set1_ps(e.y_))),
                                   _mm_mul_ps(_mm_andnot_ps(signBits, c2), _mm_set1_ps(e.z_)));
    alignas(16) float lo[4], hi[4];
    _mm_store_ps(lo, _mm_sub_ps(center, edge));
    _mm_store_ps(hi, _mm_add_ps(center, edge));
    low = Vector3(lo[0], lo[1], lo[2]);
    high = Vector3(hi[0], hi[1], hi[2]);
#else
    const Vector3 center = w * c;
    const Vector3 edge(std::fabs(w.m00_) * e.x_ + std::fabs(w.m01_) * e.y_ + std::fabs(w.m02_) * e.z_,
                       std::fabs(w.m10_) * e.x_ + std::fabs(w.m11_) * e.y_ + std::fabs(w.m12_) * e.z_,
                       std::fabs(w.m20_) * e.x_ + std::fabs(w.m21_) * e.y_ + std::fabs(w.m22_) * e.z_);
    low = center - edge;
    high = center + edge;
#endif
}
} // namespace

AnimatedModel::AnimatedModel(Context* context) : StaticModel(context)
{
}

AnimatedModel::~AnimatedModel()
{
    RemoveBoneListeners();
}

void AnimatedModel::RegisterObject(Context* context)
{
    // The static model's attributes come first in saves; make sure they are registered to copy.
    StaticModel::RegisterObject(context);
    context->RegisterFactory<AnimatedModel>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(StaticModel);
    KELO_ACCESSOR_ATTRIBUTE("Update When Invisible", VAR_BOOL, GetUpdateInvisible, SetUpdateInvisible, false,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bone Animation Enabled", VAR_VARIANTVECTOR, GetBonesEnabledAttr, SetBonesEnabledAttr,
                            Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    KELO_ACCESSOR_ATTRIBUTE("Animation States", VAR_VARIANTVECTOR, GetAnimationStatesAttr, SetAnimationStatesAttr,
                            Variant::emptyVariantVector, AM_DEFAULT | AM_LATESTDATA);
}

void AnimatedModel::ApplyAttributes()
{
    if (bonesPending_)
        AssignBoneNodes(true);
}

void AnimatedModel::OnNodeSet(Node* node)
{
    StaticModel::OnNodeSet(node);
    // A model given before the component was attached makes its bone nodes now.
    if (node && bonesPending_ && !LoadContext::Current())
        AssignBoneNodes(true);
}

void AnimatedModel::OnSceneSet(Scene* scene)
{
    StaticModel::OnSceneSet(scene);
    UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &AnimatedModel::HandleScenePostUpdate);
}

void AnimatedModel::OnMarkedDirty(Node* node)
{
    // The model's node or one of its bone nodes moved: bounds and octree place follow.
    StaticModel::OnMarkedDirty(node);
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;
}

void AnimatedModel::SetModel(Model* model)
{
    if (model == model_)
        return;
    StaticModel::SetModel(model);
    Skeleton skeleton;
    if (model && !model->GetBones().empty() && !skeleton.Define(model->GetBones()))
        KELO_LOGERROR("AnimatedModel: model " + model->GetName() + " has an unusable skeleton");
    geometrySkinMatrices_.clear();
    geometryUsesAllBones_.clear();
    if (model)
    {
        const auto& mappings = model->GetGeometryBoneMappings();
        geometrySkinMatrices_.resize(model->GetNumGeometries());
        geometryUsesAllBones_.resize(model->GetNumGeometries(), 0);
        for (unsigned i = 0; i < geometrySkinMatrices_.size() && i < mappings.size(); ++i)
        {
            if (mappings[i].size() > MAX_SKIN_MATRICES)
            {
                KELO_LOGERROR(ToString(
                    "AnimatedModel: geometry %u of %s maps %u bones, more than the %u one draw takes; drawn unskinned",
                    i, model->GetName().c_str(), (unsigned)mappings[i].size(), MAX_SKIN_MATRICES));
                continue;
            }
            geometrySkinMatrices_[i].resize(mappings[i].size(), Matrix3x4::IDENTITY);
            bool identity = mappings[i].size() == model->GetBones().size();
            for (unsigned j = 0; identity && j < mappings[i].size(); ++j)
                identity = mappings[i][j] == j;
            geometryUsesAllBones_[i] = identity;
        }
    }
    SetSkeleton(skeleton);
}

void AnimatedModel::UpdateBatches(const FrameInfo& frame)
{
    // Came into view with a pose that was left for later.
    if (animationDirty_ && IsEnabledEffective())
        ApplyAnimation();
    StaticModel::UpdateBatches(frame);
    if (skinningDirty_)
        UpdateSkinning();
    for (unsigned i = 0; i < batches_.size() && i < geometrySkinMatrices_.size(); ++i)
    {
        const std::vector<Matrix3x4>& matrices = geometrySkinMatrices_[i];
        if (matrices.empty())
            continue;
        SourceBatch& batch = batches_[i];
        batch.geometryType_ = GEOM_SKINNED;
        batch.worldTransform_ = geometryUsesAllBones_[i] ? skinMatrices_.data() : matrices.data();
        batch.numWorldTransforms_ = static_cast<unsigned>(matrices.size());
    }
}

void AnimatedModel::OnWorldBoundingBoxUpdate()
{
    const BoundingBox& bones = GetBoneWorldBoundingBox();
    if (bones.Defined())
        worldBoundingBox_ = bones;
    else
        StaticModel::OnWorldBoundingBoxUpdate();
}

void AnimatedModel::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !IsEnabledEffective())
        return;
    debug->AddBoundingBox(GetWorldBoundingBox(), Color::GREEN, depthTest);
    const std::vector<Bone>& bones = skeleton_.GetBones();
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        const Bone& bone = bones[i];
        Node* boneNode = bone.node_.Get();
        if (!boneNode || bone.IsRoot(i))
            continue;
        if (Node* parentNode = bones[bone.parentIndex_].node_.Get())
            debug->AddLine(parentNode->GetWorldPosition(), boneNode->GetWorldPosition(), Color::YELLOW, depthTest);
    }
}

void AnimatedModel::SetSkeleton(const Skeleton& skeleton, bool createBones)
{
    RemoveAllAnimationStates();
    RemoveBoneListeners();
    skeleton_.Define(skeleton);
    skinMatrices_.assign(skeleton_.GetNumBones(), Matrix3x4::IDENTITY);
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;
    // While a scene loads, the saved bone nodes are not there yet: match them once everything exists.
    if (!node_ || LoadContext::Current())
        bonesPending_ = true;
    else
        AssignBoneNodes(createBones);
}

void AnimatedModel::AssignBoneNodes(bool createMissing)
{
    Node* root = node_;
    if (!root)
        return;
    bonesPending_ = false;
    RemoveBoneListeners();
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        Bone& bone = bones[i];
        Node* parent = bone.IsRoot(i) ? root : bones[bone.parentIndex_].node_.Get();
        if (!parent)
            parent = root;
        // The parent's subtree first: another model on the same node may use the same names.
        Node* boneNode = parent->GetChild(bone.nameHash_, true);
        if (!boneNode)
            boneNode = root->GetChild(bone.nameHash_, true);
        if (!boneNode && createMissing)
        {
            boneNode = parent->CreateChild(bone.name_, LOCAL);
            boneNode->SetTransform(bone.initialPosition_, bone.initialRotation_, bone.initialScale_);
        }
        bone.node_ = boneNode;
        if (boneNode)
            boneNode->AddListener(this);
    }
    skinningDirty_ = true;
    boneBoundingBoxDirty_ = true;

    if (!pendingBonesEnabled_.empty())
    {
        VariantVector flags;
        flags.swap(pendingBonesEnabled_);
        SetBonesEnabledAttr(flags);
    }
    if (!pendingAnimationStates_.empty())
    {
        VariantVector states;
        states.swap(pendingAnimationStates_);
        SetAnimationStatesAttr(states);
    }
    for (const SharedPtr<AnimationState>& state : animationStates_)
        state->BindTracks();
    MarkAnimationDirty();
}

void AnimatedModel::RemoveBoneListeners()
{
    for (Bone& bone : skeleton_.GetModifiableBones())
        if (Node* boneNode = bone.node_.Get())
            boneNode->RemoveListener(this);
}

AnimationState* AnimatedModel::AddAnimationState(Animation* animation)
{
    if (!animation || !skeleton_.GetNumBones())
        return nullptr;
    if (AnimationState* existing = GetAnimationState(animation))
        return existing;
    SharedPtr<AnimationState> state(new AnimationState(this, animation));
    animationStates_.push_back(state);
    MarkAnimationOrderDirty();
    return state.Get();
}

void AnimatedModel::RemoveAnimationState(Animation* animation)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
        if (animationStates_[i]->GetAnimation() == animation)
        {
            RemoveAnimationState(i);
            return;
        }
}

void AnimatedModel::RemoveAnimationState(const std::string& animationName)
{
    RemoveAnimationState(StringHash(animationName));
}

void AnimatedModel::RemoveAnimationState(StringHash animationNameHash)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
    {
        Animation* animation = animationStates_[i]->GetAnimation();
        if (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash)
        {
            RemoveAnimationState(i);
            return;
        }
    }
}

void AnimatedModel::RemoveAnimationState(AnimationState* state)
{
    for (unsigned i = 0; i < animationStates_.size(); ++i)
        if (animationStates_[i] == state)
        {
            RemoveAnimationState(i);
            return;
        }
}

void AnimatedModel::RemoveAnimationState(unsigned index)
{
    if (index >= animationStates_.size())
        return;
    animationStates_.erase(animationStates_.begin() + index);
    MarkAnimationDirty();
}

void AnimatedModel::RemoveAllAnimationStates()
{
    if (animationStates_.empty())
        return;
    animationStates_.clear();
    MarkAnimationDirty();
}

AnimationState* AnimatedModel::GetAnimationState(Animation* animation) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
        if (state->GetAnimation() == animation)
            return state.Get();
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(const std::string& animationName) const
{
    return GetAnimationState(StringHash(animationName));
}

AnimationState* AnimatedModel::GetAnimationState(StringHash animationNameHash) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        Animation* animation = state->GetAnimation();
        if (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash)
            return state.Get();
    }
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(unsigned index) const
{
    return index < animationStates_.size() ? animationStates_[index].Get() : nullptr;
}

void AnimatedModel::ApplyAnimation()
{
    if (animationOrderDirty_)
    {
        std::stable_sort(animationStates_.begin(), animationStates_.end(),
                         [](const SharedPtr<AnimationState>& a, const SharedPtr<AnimationState>& b)
                         { return a->GetLayer() < b->GetLayer(); });
        animationOrderDirty_ = false;
    }
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    // Each animated bone is written once: the lowest state blends from the bind pose itself, so
    // only the bones it leaves alone go back to the bind pose before the higher states apply.
    // The writes are silent; a written node that was clean is marked dirty at the end, once (one
    // that was dirty already has told its subtree and listeners).
    bonePosed_.assign(bones.size(), POSE_UNWRITTEN);
    if (!animationStates_.empty())
        animationStates_[0]->ApplyToPose(true, bonePosed_);
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        Bone& bone = bones[i];
        if (bonePosed_[i] != POSE_UNWRITTEN || !bone.animated_)
            continue;
        if (Node* node = bone.node_.Get())
        {
            node->SetTransformSilent(bone.initialPosition_, bone.initialRotation_, bone.initialScale_);
            bonePosed_[i] = node->IsDirty() ? POSE_WRITTEN_DIRTY : POSE_WRITTEN_CLEAN;
        }
    }
    for (size_t i = 1; i < animationStates_.size(); ++i)
        animationStates_[i]->ApplyToPose(false, bonePosed_);
    animationDirty_ = false;
    // Listeners may run code that changes the states or the skeleton: nothing above is used now.
    for (unsigned i = 0; i < bones.size() && i < bonePosed_.size(); ++i)
        if (bonePosed_[i] == POSE_WRITTEN_CLEAN)
            if (Node* node = bones[i].node_.Get())
                node->MarkDirty();
    // The bounds are wanted this frame (the octree places the model by them), and so are the skin
    // matrices (the pose is rebuilt for a model about to be drawn); the bone nodes are in the
    // cache now: gather their world transforms and skin matrices while they are.
    UpdateBoneBounds(true);
}

void AnimatedModel::UpdateAnimation()
{
    if (animationDirty_)
        ApplyAnimation();
}

bool AnimatedModel::ShouldUpdateAnimation() const
{
    // Seen in the renderer's last frame: the next one will most likely show it again. A model out
    // of sight waits until a view asks for its batches.
    if (viewFrameNumber_ == 0xffffffffu)
        return false;
    auto* renderer = GetSubsystem<Renderer>();
    return renderer && viewFrameNumber_ == renderer->GetFrameInfo().frameNumber_;
}

void AnimatedModel::HandleScenePostUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType, (void)eventData;
    if (animationDirty_ && IsEnabledEffective() && (updateInvisible_ || ShouldUpdateAnimation()))
        ApplyAnimation();
}

const std::vector<Matrix3x4>& AnimatedModel::GetSkinMatrices()
{
    if (skinningDirty_)
        UpdateSkinning();
    return skinMatrices_;
}

void AnimatedModel::UpdateBoneBounds(bool withSkinMatrices)
{
    // One pass in bone order (parents come before their children): each bone node's world
    // transform is computed once, into the node's own cache, and read from there for the skin
    // matrix and for merging the bone's collision volume into the bounds as BoundingBox::Merge
    // would.
    const std::vector<Bone>& bones = skeleton_.GetBones();
    const Matrix3x4& modelWorld = node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY;
    if (withSkinMatrices)
        skinMatrices_.resize(bones.size());
    Vector3 boundsMin(M_INFINITY, M_INFINITY, M_INFINITY);
    Vector3 boundsMax(-M_INFINITY, -M_INFINITY, -M_INFINITY);
    for (unsigned i = 0; i < bones.size(); ++i)
    {
        const Bone& bone = bones[i];
        Node* boneNode = bone.node_.Get();
        if (!boneNode)
        {
            if (withSkinMatrices)
                skinMatrices_[i] = modelWorld;
            continue;
        }
        const Matrix3x4& w = boneNode->GetWorldTransform();
        if (withSkinMatrices)
            skinMatrices_[i] = w * bone.offsetMatrix_;
        if (bone.collisionMask_ & BONECOLLISION_BOX)
        {
            const BoundingBox& box = bone.boundingBox_;
            if (!box.Defined())
                continue;
            Vector3 low, high;
            TransformBox(w, box.Center(), box.HalfSize(), low, high);
            // Not merged when a broken transform made the box undefined (NaN), as Merge does.
            if (!(low.x_ <= high.x_ && low.y_ <= high.y_ && low.z_ <= high.z_))
                continue;
            boundsMin = VectorMin(boundsMin, low);
            boundsMax = VectorMax(boundsMax, high);
        }
        else if (bone.collisionMask_ & BONECOLLISION_SPHERE)
        {
            // The largest axis scale, from the longest column of the rotation-scale block.
            const float scaleSquared = std::max({w.m00_ * w.m00_ + w.m10_ * w.m10_ + w.m20_ * w.m20_,
                                                 w.m01_ * w.m01_ + w.m11_ * w.m11_ + w.m21_ * w.m21_,
                                                 w.m02_ * w.m02_ + w.m12_ * w.m12_ + w.m22_ * w.m22_});
            const Sphere sphere(w.Translation(), bone.radius_ * std::sqrt(scaleSquared));
            if (!sphere.Defined())
                continue;
            const Vector3 r(sphere.radius_, sphere.radius_, sphere.radius_);
            boundsMin = VectorMin(boundsMin, sphere.center_ - r);
            boundsMax = VectorMax(boundsMax, sphere.center_ + r);
            boundsMin = VectorMin(boundsMin, sphere.center_ + r);
            boundsMax = VectorMax(boundsMax, sphere.center_ - r);
        }
    }
    // Nothing merged leaves the cleared box.
    boneBoundingBox_ = BoundingBox(boundsMin, boundsMax);
    boneBoundingBoxDirty_ = false;
    if (withSkinMatrices)
        UpdateGeometrySkinMatrices();
}

void AnimatedModel::UpdateSkinning()
{
    // The bounds come again with the matrices: the same inputs give the same box.
    UpdateBoneBounds(true);
}

void AnimatedModel::UpdateGeometrySkinMatrices()
{
    if (model_)
    {
        const auto& mappings = model_->GetGeometryBoneMappings();
        for (unsigned i = 0; i < geometrySkinMatrices_.size() && i < mappings.size(); ++i)
        {
            // A geometry that maps the bones one to one draws straight from skinMatrices_.
            if (geometryUsesAllBones_[i])
                continue;
            std::vector<Matrix3x4>& dest = geometrySkinMatrices_[i];
            for (unsigned j = 0; j < dest.size(); ++j)
            {
                unsigned bone = mappings[i][j];
                dest[j] = bone < skinMatrices_.size() ? skinMatrices_[bone] : Matrix3x4::IDENTITY;
            }
        }
    }
    skinningDirty_ = false;
}

const BoundingBox& AnimatedModel::GetBoneWorldBoundingBox()
{
    if (boneBoundingBoxDirty_)
        UpdateBoneBounds(false);
    return boneBoundingBox_;
}

VariantVector AnimatedModel::GetBonesEnabledAttr() const
{
    if (bonesPending_ && !pendingBonesEnabled_.empty())
        return pendingBonesEnabled_;
    VariantVector ret;
    ret.reserve(skeleton_.GetNumBones());
    for (const Bone& bone : skeleton_.GetBones())
        ret.emplace_back(bone.animated_);
    return ret;
}

void AnimatedModel::SetBonesEnabledAttr(const VariantVector& value)
{
    if (bonesPending_)
    {
        pendingBonesEnabled_ = value;
        return;
    }
    std::vector<Bone>& bones = skeleton_.GetModifiableBones();
    for (unsigned i = 0; i < bones.size() && i < value.size(); ++i)
        bones[i].animated_ = value[i].GetBool();
    MarkAnimationDirty();
}

VariantVector AnimatedModel::GetAnimationStatesAttr() const
{
    if (bonesPending_ && !pendingAnimationStates_.empty())
        return pendingAnimationStates_;
    VariantVector ret;
    ret.reserve(animationStates_.size() * STATE_ATTR_STRIDE);
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        ret.emplace_back(ResourceRef(Animation::GetTypeStatic(), state->GetAnimation()->GetName()));
        ret.emplace_back(state->GetStartBoneName());
        ret.emplace_back(state->IsLooped());
        ret.emplace_back(state->GetWeight());
        ret.emplace_back(state->GetTime());
        ret.emplace_back(static_cast<int>(state->GetLayer()));
    }
    return ret;
}

void AnimatedModel::SetAnimationStatesAttr(const VariantVector& value)
{
    if (bonesPending_)
    {
        pendingAnimationStates_ = value;
        return;
    }
    RemoveAllAnimationStates();
    auto* cache = GetSubsystem<ResourceCache>();
    for (size_t i = 0; i + STATE_ATTR_STRIDE <= value.size(); i += STATE_ATTR_STRIDE)
    {
        const ResourceRef& ref = value[i].GetResourceRef();
        Animation* animation = cache && !ref.name_.empty() ? cache->GetResource<Animation>(ref.name_) : nullptr;
        AnimationState* state = AddAnimationState(animation);
        if (!state)
            continue;
        const std::string& startBone = value[i + 1].GetString();
        if (!startBone.empty())
            state->SetStartBone(skeleton_.GetBone(startBone));
        state->SetLooped(value[i + 2].GetBool());
        state->SetWeight(value[i + 3].GetFloat());
        state->SetTime(value[i + 4].GetFloat());
        state->SetLayer(static_cast<unsigned char>(std::clamp(value[i + 5].GetInt(), 0, 255)));
    }
}

} // namespace Kelo
