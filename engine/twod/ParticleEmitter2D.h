#pragma once

#include "core/Ptr.h"
#include "math/BoundingBox.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "resource/Resource.h"
#include "twod/Drawable2D.h"

#include <vector>

namespace Kelo
{

class ParticleEffect2D;

/// One live 2D particle, in world space: it keeps the place where it was born, so moving the
/// emitter's node leaves the particles already emitted where they are.
struct Particle2D
{
    float timeToLive_{0.0f};
    /// The emitter's position at birth: the centre of a radial particle's circle, the point a
    /// gravity particle's radial and tangential accelerations refer to.
    Vector2 origin_;
    Vector2 position_;
    Vector2 velocity_;
    float radialAcceleration_{0.0f};
    float tangentialAcceleration_{0.0f};
    /// Radial particles: angle about the origin (degrees) and distance from it, with their rates.
    float emitRotation_{0.0f};
    float emitRotationDelta_{0.0f};
    float emitRadius_{0.0f};
    float emitRadiusDelta_{0.0f};
    float size_{0.0f};
    float sizeDelta_{0.0f};
    /// The quad's own turn, degrees.
    float rotation_{0.0f};
    float rotationDelta_{0.0f};
    Color color_;
    Color colorDelta_;
};

/// Emits, moves and draws the particles of a 2D particle effect: emission at max particles /
/// life span per second from the node's position, for the effect's duration (or forever); all
/// particles in one batch of quads with the effect's texture and blend mode. Particles born
/// during a frame in which the node moved are spread along its path, so a moving emitter leaves
/// an unbroken trail.
class ParticleEmitter2D : public Drawable2D
{
    KELO_OBJECT(ParticleEmitter2D, Drawable2D);

public:
    explicit ParticleEmitter2D(Context* context);
    ~ParticleEmitter2D() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;

    /// Starts the effect afresh: no particles, emitting, duration counted from now.
    void SetEffect(ParticleEffect2D* effect);
    /// Caps live particles below the effect's own maximum (or raises it, up to the effect's limit).
    void SetMaxParticles(int maxParticles);
    void SetEmitting(bool enable);
    /// Advances the particles by dt seconds and emits new ones; the scene's post-update calls it.
    void Update(float dt);

    ParticleEffect2D* GetEffect() const { return effect_; }
    int GetMaxParticles() const { return maxParticles_; }
    bool IsEmitting() const { return emitting_; }
    unsigned GetNumParticles() const { return (unsigned)particles_.size(); }
    const std::vector<Particle2D>& GetParticles() const { return particles_; }

    ResourceRef GetEffectAttr() const;
    void SetEffectAttr(const ResourceRef& value);

protected:
    void UpdateSourceBatches() override;
    void OnWorldBoundingBoxUpdate() override;

private:
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);
    /// Births one particle at origin that has already lived age seconds; false if it died within them.
    bool EmitParticle(const Vector2& origin, float age);
    void Advance(Particle2D& particle, float dt) const;
    void UpdateParticleBounds();

    SharedPtr<ParticleEffect2D> effect_;
    std::vector<Particle2D> particles_;
    int maxParticles_{0};
    bool emitting_{true};
    float emitCounter_{0.0f};
    float elapsed_{0.0f};
    bool hasLastPosition_{false};
    Vector2 lastPosition_;
    float depth_{0.0f};
    BoundingBox particleBounds_;
};

} // namespace Kelo
