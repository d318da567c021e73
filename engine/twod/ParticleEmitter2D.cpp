/*
 * Simulates the particles of one effect on the CPU and turns them into textured quads. After a
 * scene update, Update ages and moves the live particles, spawns new ones at a steady rate along
 * the node's path, and refreshes the bounds, which also marks the quads dirty. The quads are
 * rebuilt in UpdateSourceBatches when they are next asked for. Particles are held in world space,
 * so moving the node affects where new ones are born but leaves the x and y of the living ones
 * alone.
 */
#include "twod/ParticleEmitter2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "math/MathDefs.h"
#include "math/Random.h"
#include "resource/ResourceCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "twod/ParticleEffect2D.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"

#include <algorithm>
#include <cmath>

namespace Kelo
{

namespace
{
/// Uniform in [-1, 1): the factor of every variance.
float RandomSpread()
{
    return Random(-1.0f, 1.0f);
}

// Limits the channels to 0..1, the range needed before a colour is packed into bytes.
Color Saturated(const Color& c)
{
    return Color(std::clamp(c.r_, 0.0f, 1.0f), std::clamp(c.g_, 0.0f, 1.0f), std::clamp(c.b_, 0.0f, 1.0f),
                 std::clamp(c.a_, 0.0f, 1.0f));
}

// Draws a separate random factor for each channel, so a variance can shift the hue and not just
// the brightness. The result is clamped: 0.9 with a variance of 0.3 could reach 1.2 and is cut to
// 1.
Color Spread(const Color& value, const Color& variance)
{
    return Saturated(Color(value.r_ + variance.r_ * RandomSpread(), value.g_ + variance.g_ * RandomSpread(),
                           value.b_ + variance.b_ * RandomSpread(), value.a_ + variance.a_ * RandomSpread()));
}
} // namespace

ParticleEmitter2D::ParticleEmitter2D(Context* context) : Drawable2D(context)
{
}

ParticleEmitter2D::~ParticleEmitter2D() = default;

void ParticleEmitter2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ParticleEmitter2D>("2D");
    using ClassName = ParticleEmitter2D;
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Layer", VAR_INT, GetLayer, SetLayer, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Order in Layer", VAR_INT, GetOrderInLayer, SetOrderInLayer, 0, AM_DEFAULT);
    // Comes before Max Particles and Is Emitting because SetEffect overwrites both. Applied in
    // this order, the saved values of those two win over the effect's defaults.
    KELO_ACCESSOR_ATTRIBUTE("Particle Effect", VAR_RESOURCEREF, GetEffectAttr, SetEffectAttr,
                            ResourceRef(ParticleEffect2D::GetTypeStatic()), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Particles", VAR_INT, GetMaxParticles, SetMaxParticles, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Is Emitting", VAR_BOOL, IsEmitting, SetEmitting, true, AM_DEFAULT);
}

void ParticleEmitter2D::OnSceneSet(Scene* scene)
{
    // The base class makes sure that the scene has a Renderer2D, which UpdateSourceBatches needs
    // for its material.
    Drawable2D::OnSceneSet(scene);
    // Done even when the scene is null, so an emitter that leaves or changes its scene stops being
    // updated by the old one.
    UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
    if (scene)
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, &ParticleEmitter2D::HandleScenePostUpdate);
}

// Starts afresh: live particles are dropped, since their rates of change were worked out from the
// old effect, and the particle limit is taken from the new one. Setting the same effect again
// therefore restarts it. A null effect leaves a limit of 0 and nothing to draw.
void ParticleEmitter2D::SetEffect(ParticleEffect2D* effect)
{
    effect_ = effect;
    particles_.clear();
    maxParticles_ = effect ? effect->GetMaxParticles() : 0;
    emitting_ = true;
    emitCounter_ = 0.0f;
    elapsed_ = 0.0f;
    // Makes the next Update take the node's position as its starting point, so the first births
    // are not spread along a path from an old place.
    hasLastPosition_ = false;
    UpdateParticleBounds();
}

void ParticleEmitter2D::SetMaxParticles(int maxParticles)
{
    // The limit also sets the birth rate, since Update divides the life span by it.
    maxParticles_ = std::clamp(maxParticles, 0, ParticleEffect2D::MAX_PARTICLES_LIMIT);
    if ((int)particles_.size() > maxParticles_)
    {
        // Cuts from the end of the list, which is in birth order, so the youngest particles go and
        // the oldest stay.
        particles_.resize((size_t)maxParticles_);
        UpdateParticleBounds();
    }
}

// Switching off stops births only; living particles run out their time. Enabling an emitter that
// already emits changes nothing, so its duration is not extended.
void ParticleEmitter2D::SetEmitting(bool enable)
{
    if (enable && !emitting_)
    {
        // A restart counts its duration from now and does not burst out what it missed.
        elapsed_ = 0.0f;
        emitCounter_ = 0.0f;
    }
    emitting_ = enable;
}

ResourceRef ParticleEmitter2D::GetEffectAttr() const
{
    // No effect is stored as an empty name, which SetEffectAttr turns back into null.
    return ResourceRef(ParticleEffect2D::GetTypeStatic(), effect_ ? effect_->GetName() : std::string());
}

void ParticleEmitter2D::SetEffectAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetEffect(value.name_.empty() || !cache ? nullptr : cache->GetResource<ParticleEffect2D>(value.name_));
}

void ParticleEmitter2D::HandleScenePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // A disabled emitter is frozen: its particles neither move nor age until it is enabled again.
    if (IsEnabledEffective())
        Update(eventData[SceneUpdate::P_TIMESTEP].GetFloat());
}

// Works in a fixed order: old particles are aged first, then new ones are born, so a newborn is
// not advanced twice in one frame. The duration is checked last, so the frame in which it runs out
// still emits, and a duration of 0 gets one update of births.
void ParticleEmitter2D::Update(float dt)
{
    if (!effect_ || !node_ || dt < 0.0f)
        return;
    const Vector3 nodePosition = node_->GetWorldPosition();
    const Vector2 position(nodePosition.x_, nodePosition.y_);
    // One depth serves the whole emitter, so a change of the node's z moves living particles too,
    // unlike a change of x or y.
    depth_ = nodePosition.z_;
    if (!hasLastPosition_)
    {
        lastPosition_ = position;
        hasLastPosition_ = true;
    }

    // Kept in birth order, so overlapping particles do not swap places from frame to frame.
    size_t live = 0;
    // Survivors are moved down over the dead in the same pass. The write index cannot overtake the
    // particle being read, so nothing is overwritten before it has been visited.
    for (Particle2D& particle : particles_)
    {
        particle.timeToLive_ -= dt;
        if (particle.timeToLive_ <= 0.0f)
            continue;
        Advance(particle, dt);
        particles_[live++] = particle;
    }
    particles_.resize(live);

    const float lifeSpan = effect_->GetParticleLifeSpan();
    // A positive life span and limit keep the interval above zero; the loop below subtracts it to
    // come to an end.
    if (emitting_ && lifeSpan > 0.0f && maxParticles_ > 0)
    {
        // One life span spreads over the full count, which keeps about maxParticles_ alive. With a
        // life of 2 s and 100 particles the interval is 0.02 s. A frame of 0.05 s starting from an
        // empty counter has births aged 0.03 and 0.01 s, at 60% and 20% of the way back to the
        // last position, and carries 0.01 s over.
        const float interval = lifeSpan / (float)maxParticles_;
        emitCounter_ += dt;
        while ((int)particles_.size() < maxParticles_ && emitCounter_ >= interval)
        {
            emitCounter_ -= interval;
            // Born that long before the end of the frame, where the node was at that moment.
            const float age = std::min(emitCounter_, dt);
            const float t = dt > 0.0f ? age / dt : 0.0f;
            // The result is not needed: a particle too short-lived to reach the end of the frame
            // has still used up its interval.
            EmitParticle(position.Lerp(lastPosition_, t), age);
        }
        // Full: what could not be born now is not owed later.
        emitCounter_ = std::min(emitCounter_, interval);
    }
    if (emitting_)
    {
        elapsed_ += dt;
        const float duration = effect_->GetDuration();
        if (duration >= 0.0f && elapsed_ >= duration)
            emitting_ = false;
    }
    lastPosition_ = position;
    UpdateParticleBounds();
}

// Rolls the random values once, at birth, and stores the changes as rates per second, so Advance
// needs no further random numbers. Age is how long before the end of the frame the particle was
// born. Returns false, adding nothing, if its life would already be over.
bool ParticleEmitter2D::EmitParticle(const Vector2& origin, float age)
{
    const ParticleEffect2D& e = *effect_;
    Particle2D p;
    p.timeToLive_ = std::max(0.0f, e.GetParticleLifeSpan() + e.GetParticleLifeSpanVariance() * RandomSpread());
    // Also guards the division below: age is not negative here, so a life that passes is above
    // zero.
    if (p.timeToLive_ <= age)
        return false;
    const float invLife = 1.0f / p.timeToLive_;
    const Vector2 offset(e.GetSourcePositionVariance().x_ * RandomSpread(),
                         e.GetSourcePositionVariance().y_ * RandomSpread());
    // In gravity mode the origin excludes the random offset, so radial acceleration pushes away
    // from the emitter's position at birth and not from the particle's own starting point.
    p.origin_ = origin;
    p.position_ = origin + offset;
    const float angle = e.GetAngle() + e.GetAngleVariance() * RandomSpread();
    const float speed = e.GetSpeed() + e.GetSpeedVariance() * RandomSpread();
    p.velocity_ = Vector2(Cos(angle), Sin(angle)) * speed;
    p.radialAcceleration_ = e.GetRadialAcceleration() + e.GetRadialAccelerationVariance() * RandomSpread();
    p.tangentialAcceleration_ = e.GetTangentialAcceleration() + e.GetTangentialAccelerationVariance() * RandomSpread();

    if (e.GetEmitterType() == EMITTER_TYPE_RADIAL)
    {
        // A radial particle circles its own centre: the birth point with its variance.
        p.origin_ = p.position_;
        p.emitRadius_ = e.GetMaxRadius() + e.GetMaxRadiusVariance() * RandomSpread();
        const float minRadius = e.GetMinRadius() + e.GetMinRadiusVariance() * RandomSpread();
        // Reaches the minimum radius just as life ends: from 2 to 0.5 over 3 s is -0.5 per second.
        p.emitRadiusDelta_ = (minRadius - p.emitRadius_) * invLife;
        p.emitRotation_ = angle;
        p.emitRotationDelta_ = e.GetRotatePerSecond() + e.GetRotatePerSecondVariance() * RandomSpread();
        // The minus sign puts the particle opposite its angle: at 0 degrees and radius 1 it sits
        // one unit to the left of the centre. Advance uses the same formula, so there is no jump
        // after birth.
        p.position_ = p.origin_ - Vector2(Cos(p.emitRotation_), Sin(p.emitRotation_)) * p.emitRadius_;
    }

    p.size_ = std::max(0.0f, e.GetStartParticleSize() + e.GetStartParticleSizeVariance() * RandomSpread());
    const float finishSize =
        std::max(0.0f, e.GetFinishParticleSize() + e.GetFinishParticleSizeVariance() * RandomSpread());
    // The same scheme serves size, rotation and colour: the difference between finish and start,
    // divided by the life. Size 0.4 going to 0.1 over 2 s changes by -0.15 per second.
    p.sizeDelta_ = (finishSize - p.size_) * invLife;
    p.rotation_ = e.GetRotationStart() + e.GetRotationStartVariance() * RandomSpread();
    const float finishRotation = e.GetRotationEnd() + e.GetRotationEndVariance() * RandomSpread();
    p.rotationDelta_ = (finishRotation - p.rotation_) * invLife;
    p.color_ = Spread(e.GetStartColor(), e.GetStartColorVariance());
    const Color finishColor = Spread(e.GetFinishColor(), e.GetFinishColorVariance());
    p.colorDelta_ = (finishColor - p.color_) * invLife;

    if (age > 0.0f)
    {
        // Catches up the part of the frame since birth, so that particles born in one frame are
        // spaced out and not bunched at the emitter.
        p.timeToLive_ -= age;
        Advance(p, age);
    }
    particles_.push_back(p);
    return true;
}

// Moves one particle on by dt. It leaves timeToLive_ alone, so callers subtract the same step
// themselves.
void ParticleEmitter2D::Advance(Particle2D& p, float dt) const
{
    if (effect_->GetEmitterType() == EMITTER_TYPE_RADIAL)
    {
        p.emitRotation_ += p.emitRotationDelta_ * dt;
        p.emitRadius_ += p.emitRadiusDelta_ * dt;
        p.position_ = p.origin_ - Vector2(Cos(p.emitRotation_), Sin(p.emitRotation_)) * p.emitRadius_;
    }
    else
    {
        Vector2 radial = p.position_ - p.origin_;
        const float length = radial.Length();
        // A particle exactly on its origin has no outward direction; zero avoids a division by
        // zero and leaves gravity alone to act on it.
        radial = length > 0.0f ? radial / length : Vector2::ZERO;
        // The outward direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
        const Vector2 tangential(-radial.y_, radial.x_);
        const Vector2 acceleration =
            radial * p.radialAcceleration_ + tangential * p.tangentialAcceleration_ + effect_->GetGravity();
        // Velocity is updated before position, so the step already uses the new speed. Swapping
        // the two lines would change the paths.
        p.velocity_ += acceleration * dt;
        p.position_ += p.velocity_ * dt;
    }
    p.size_ = std::max(0.0f, p.size_ + p.sizeDelta_ * dt);
    p.rotation_ += p.rotationDelta_ * dt;
    p.color_ += p.colorDelta_ * dt;
}

// Must follow any change to the particles or depth_, because it both refreshes the bounds used for
// culling and marks the quads for rebuilding. The factor 0.7072 is half the square root of 2,
// rounded up, so a turned quad stays inside: size 0.2 reaches 0.14144 from its centre.
void ParticleEmitter2D::UpdateParticleBounds()
{
    particleBounds_ = BoundingBox();
    for (const Particle2D& p : particles_)
    {
        // Half the diagonal: the quad may be turned any way.
        const float reach = p.size_ * 0.7072f;
        particleBounds_.Merge(BoundingBox(Vector3(p.position_.x_ - reach, p.position_.y_ - reach, depth_),
                                          Vector3(p.position_.x_ + reach, p.position_.y_ + reach, depth_)));
    }
    MarkSourceBatchesDirty();
    OnBoundingBoxChanged();
}

void ParticleEmitter2D::OnWorldBoundingBoxUpdate()
{
    // The particles live in world space, wherever the node is now.
    worldBoundingBox_ = particleBounds_;
}

// Fills a single batch, as the particles share one texture and one blend mode. Without an effect,
// sprite, scene, renderer or material the old quads are cleared, so nothing stale is drawn.
void ParticleEmitter2D::UpdateSourceBatches()
{
    Sprite2D* sprite = effect_ ? effect_->GetSprite() : nullptr;
    Scene* scene = node_ ? node_->GetScene() : nullptr;
    auto* renderer = scene ? scene->GetComponent<Renderer2D>() : nullptr;
    Material* material =
        sprite && renderer ? renderer->GetMaterial(sprite->GetTexture(), effect_->GetBlendMode()) : nullptr;
    Rect uv;
    if (!material || particles_.empty() || !sprite->GetTextureRectangle(uv))
    {
        sourceBatches2D_.clear();
        return;
    }
    sourceBatches2D_.resize(1);
    SourceBatch2D& batch = sourceBatches2D_[0];
    batch.material_ = material;
    // Four vertices per particle, written in sequence through v below; the size must be set before
    // the pointer is taken, as resizing may move the storage.
    batch.vertices_.resize(particles_.size() * 4);
    Vertex2D* v = batch.vertices_.data();
    for (const Particle2D& p : particles_)
    {
        const float half = p.size_ * 0.5f;
        const float c = Cos(p.rotation_) * half;
        const float s = Sin(p.rotation_) * half;
        // The quad's half axes, turned by its rotation.
        const Vector2 right(c, s);
        const Vector2 up(-s, c);
        // Repeated colour steps can drift slightly past 0 or 1 through rounding, so the colour is
        // clamped again before it is packed.
        const unsigned color = Saturated(p.color_).ToUInt();
        // Bottom left, top left, top right, bottom right, the order SourceBatch2D expects; uvs
        // below must keep the same order. Unrotated with size 0.2, right is (0.1, 0) and up is (0,
        // 0.1), so the first corner lies 0.1 left of and below the centre.
        const Vector2 corners[4] = {p.position_ - right - up, p.position_ - right + up, p.position_ + right + up,
                                    p.position_ + right - up};
        const Vector2 uvs[4] = {Vector2(uv.min_.x_, uv.min_.y_), Vector2(uv.min_.x_, uv.max_.y_),
                                Vector2(uv.max_.x_, uv.max_.y_), Vector2(uv.max_.x_, uv.min_.y_)};
        for (int k = 0; k < 4; ++k)
        {
            v->position_ = Vector3(corners[k].x_, corners[k].y_, depth_);
            v->color_ = color;
            v->uv_ = uvs[k];
            ++v;
        }
    }
}

} // namespace Kelo
