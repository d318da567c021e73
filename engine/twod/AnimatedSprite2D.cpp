/*
 * Plays one animation of an animation set and turns its current frame into textured quads.
 * Choosing a set, entity or animation goes through Restart, which looks the names up and hands the
 * animation to instance_; the scene's post-update event then advances it through UpdateAnimation.
 * Each advance recomputes the bounds and marks the batches dirty, and UpdateSourceBatches builds
 * vertices from the same GetObjectCorners that gave the bounds. entity_ and the animation in
 * instance_ point into the set's data, so FollowReload has to run before they are used again after
 * a reload.
 */
#include "twod/AnimatedSprite2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "math/MathDefs.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "twod/AnimationSet2D.h"
#include "twod/Sprite2D.h"

namespace Kelo
{

namespace
{
// In the order of LoopMode2D, because the attribute holds the mode as its number.
const char* const loopModeNames[] = {"Default", "ForceLooped", "ForceClamped", nullptr};
} // namespace

AnimatedSprite2D::AnimatedSprite2D(Context* context) : StaticSprite2D(context)
{
}

AnimatedSprite2D::~AnimatedSprite2D() = default;

void AnimatedSprite2D::RegisterObject(Context* context)
{
    context->RegisterFactory<AnimatedSprite2D>("2D");
    using ClassName = AnimatedSprite2D;
    KELO_COPY_BASE_ATTRIBUTES(StaticSprite2D);
    // The set decides what is drawn: a sprite of its own would never show.
    KELO_REMOVE_ATTRIBUTE("Sprite");
    // The pivot comes from the animated object or from the set's sprite, see GetObjectCorners, so
    // the inherited hot spot settings would have no effect.
    KELO_REMOVE_ATTRIBUTE("Use Hot Spot");
    KELO_REMOVE_ATTRIBUTE("Hot Spot");
    KELO_ACCESSOR_ATTRIBUTE("Animation Set", VAR_RESOURCEREF, GetAnimationSetAttr, SetAnimationSetAttr,
                            ResourceRef(AnimationSet2D::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Entity", VAR_STRING, GetEntity, SetEntity, std::string(), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Animation", VAR_STRING, GetAnimation, SetAnimationAttr, std::string(), AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Loop Mode", GetLoopModeAttr, SetLoopModeAttr, loopModeNames, LM_DEFAULT, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Speed", VAR_FLOAT, GetSpeed, SetSpeed, 1.0f, AM_DEFAULT);
}

void AnimatedSprite2D::OnSceneSet(Scene* scene)
{
    StaticSprite2D::OnSceneSet(scene);
    // Drops the subscription to the previous scene first; otherwise a node moved between scenes
    // could be advanced by both.
    UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &AnimatedSprite2D::HandleScenePostUpdate);
}

void AnimatedSprite2D::SetAnimationSet(AnimationSet2D* animationSet)
{
    if (animationSet == animationSet_)
        return;
    animationSet_ = animationSet;
    Restart();
}

void AnimatedSprite2D::SetEntity(const std::string& name)
{
    entityName_ = name;
    Restart();
}

void AnimatedSprite2D::SetAnimation(const std::string& name, LoopMode2D loopMode)
{
    animationName_ = name;
    loopMode_ = loopMode;
    Restart();
}

void AnimatedSprite2D::SetLoopMode(LoopMode2D loopMode)
{
    loopMode_ = loopMode;
    // Must come before GetAnimation: after a reload the pointer held by instance_ refers to data
    // that has been replaced.
    FollowReload();
    const Spriter::Animation* animation = instance_.GetAnimation();
    if (!animation)
        return;
    // Keeps the place in the animation; only the behaviour at its end changes.
    const float time = instance_.GetTime();
    instance_.SetAnimation(animation, loopMode_ == LM_DEFAULT ? animation->looping_ : loopMode_ == LM_FORCE_LOOPED);
    instance_.SetTime(time);
}

void AnimatedSprite2D::SetLoopModeAttr(int value)
{
    // Numbers outside the enum, such as 7 from a hand-edited scene, fall back to LM_DEFAULT.
    SetLoopMode(value >= LM_DEFAULT && value <= LM_FORCE_CLAMPED ? (LoopMode2D)value : LM_DEFAULT);
}

void AnimatedSprite2D::SetSpeed(float speed)
{
    speed_ = speed;
}

ResourceRef AnimatedSprite2D::GetAnimationSetAttr() const
{
    return ResourceRef(AnimationSet2D::GetTypeStatic(), animationSet_ ? animationSet_->GetName() : std::string());
}

void AnimatedSprite2D::SetAnimationSetAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetAnimationSet(value.name_.empty() || !cache ? nullptr : cache->GetResource<AnimationSet2D>(value.name_));
}

// The set raises its load count on every load, so a count that differs from the one stored by
// Restart means the pointers are stale. The animation then begins again from its start.
void AnimatedSprite2D::FollowReload()
{
    if (animationSet_ && animationSet_->GetLoadCount() != setLoadCount_)
        Restart();
}

// Works with any part of the choice still unset, since attributes arrive one at a time: without a
// set, entity or animation name the animation is simply null. Only a name that the entity lacks is
// logged.
void AnimatedSprite2D::Restart()
{
    setLoadCount_ = animationSet_ ? animationSet_->GetLoadCount() : 0;
    entity_ = animationSet_ ? animationSet_->GetEntity(entityName_) : nullptr;
    const Spriter::Animation* animation = nullptr;
    if (entity_ && !animationName_.empty())
    {
        animation = entity_->GetAnimation(animationName_);
        if (!animation)
            KELO_LOGWARNING("AnimatedSprite2D: " + animationSet_->GetName() + " has no animation \"" + animationName_ +
                            "\"");
    }
    // The set's own flag counts only under LM_DEFAULT. An animation marked as looping but played
    // with LM_FORCE_CLAMPED gives false here.
    const bool looping = animation && (loopMode_ == LM_DEFAULT ? animation->looping_ : loopMode_ == LM_FORCE_LOOPED);
    instance_.SetAnimation(animation, looping);
    UpdateAnimatedBounds();
}

void AnimatedSprite2D::UpdateAnimation(float dt)
{
    FollowReload();
    if (!instance_.GetAnimation())
        return;
    // Speed scales the time step: dt 0.5 at speed 2 advances the animation by one second.
    instance_.Update(dt * speed_);
    UpdateAnimatedBounds();
}

void AnimatedSprite2D::HandleScenePostUpdate(StringHash, VariantMap& eventData)
{
    // While disabled no time is added, so the animation goes on from the same place when enabled
    // again.
    if (IsEnabledEffective())
        UpdateAnimation(eventData[ScenePostUpdate::P_TIMESTEP].GetFloat());
}

bool AnimatedSprite2D::GetObjectCorners(const Spriter::ObjectState& object, Sprite2D*& sprite, Vector3 corners[4]) const
{
    sprite = animationSet_ ? animationSet_->GetSprite(object.folder_, object.file_) : nullptr;
    if (!sprite)
        return false;
    const IntRect& rect = sprite->GetRectangle();
    const float width = (float)rect.Width() * PIXEL_SIZE;
    const float height = (float)rect.Height() * PIXEL_SIZE;
    // Pivots are fractions of the image size. An object's own pivot overrides the default that the
    // set stored as the sprite's hot spot.
    const float pivotX = object.hasPivot_ ? object.pivotX_ : sprite->GetHotSpot().x_;
    const float pivotY = object.hasPivot_ ? object.pivotY_ : sprite->GetHotSpot().y_;
    const Spriter::SpatialInfo& info = object.info_;
    const float c = Cos(info.angle_);
    const float s = Sin(info.angle_);
    // The pivot becomes the local origin: for a width of 100 pixels and pivotX 0.25 the edges lie
    // at -25 and 75 pixels, times PIXEL_SIZE.
    const float left = -pivotX * width, right = (1.0f - pivotX) * width;
    const float bottom = -pivotY * height, top = (1.0f - pivotY) * height;
    const Vector2 local[4] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    for (unsigned i = 0; i < 4; ++i)
    {
        // Scale, then rotate, then move. Scaling after the rotation would skew the part when the
        // two scales differ.
        const float x = local[i].x_ * info.scaleX_;
        const float y = local[i].y_ * info.scaleY_;
        Vector3 p(info.x_ * PIXEL_SIZE + x * c - y * s, info.y_ * PIXEL_SIZE + x * s + y * c, 0.0f);
        // Flipping mirrors the whole figure about the node, not each part about its own pivot.
        if (GetFlipX())
            p.x_ = -p.x_;
        if (GetFlipY())
            p.y_ = -p.y_;
        corners[i] = p;
    }
    return true;
}

// Objects with zero alpha still count towards the bounds, although UpdateSourceBatches skips them.
// Objects without a sprite add nothing.
void AnimatedSprite2D::UpdateAnimatedBounds()
{
    BoundingBox box;
    for (const Spriter::ObjectState& object : instance_.GetObjects())
    {
        Sprite2D* sprite;
        Vector3 corners[4];
        if (!GetObjectCorners(object, sprite, corners))
            continue;
        for (const Vector3& corner : corners)
            box.Merge(corner);
    }
    boundingBox_ = box;
    OnBoundingBoxChanged();
    MarkSourceBatchesDirty();
}

void AnimatedSprite2D::UpdateSourceBatches()
{
    sourceBatches2D_.clear();
    if (!node_)
        return;
    const Matrix3x4& world = node_->GetWorldTransform();
    for (const Spriter::ObjectState& object : instance_.GetObjects())
    {
        Sprite2D* sprite;
        Vector3 corners[4];
        if (!GetObjectCorners(object, sprite, corners) || object.info_.alpha_ <= 0.0f)
            continue;
        Material* material = GetMaterialFor(sprite->GetTexture());
        Rect uv;
        if (!material || !sprite->GetTextureRectangle(uv))
            continue;
        // Only the last batch may be extended, which keeps the objects in their order. Materials
        // A, A, B, A give three batches; joining the last A to the first would draw it before B.
        if (sourceBatches2D_.empty() || sourceBatches2D_.back().material_ != material)
        {
            sourceBatches2D_.emplace_back();
            sourceBatches2D_.back().material_ = material;
        }
        Color color = GetColor();
        // Object alpha multiplies the component's: 0.5 and 0.5 give 0.25.
        color.a_ *= object.info_.alpha_;
        const unsigned packed = color.ToUInt();
        // Same corner order as GetObjectCorners, since both arrays are read with one index.
        const Vector2 uvs[4] = {
            {uv.min_.x_, uv.min_.y_}, {uv.min_.x_, uv.max_.y_}, {uv.max_.x_, uv.max_.y_}, {uv.max_.x_, uv.min_.y_}};
        std::vector<Vertex2D>& vertices = sourceBatches2D_.back().vertices_;
        for (unsigned i = 0; i < 4; ++i)
            vertices.push_back(Vertex2D{world * corners[i], packed, uvs[i]});
    }
}

} // namespace Kelo
