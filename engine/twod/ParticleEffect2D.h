#pragma once

#include "core/Ptr.h"
#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "resource/Resource.h"

#include <string>

namespace Kelo
{

class Sprite2D;

/// How a 2D particle moves once born.
enum EmitterType2D
{
    /// Flies off at its speed and angle, pulled by gravity and radial and tangential accelerations.
    EMITTER_TYPE_GRAVITY = 0,
    /// Circles its birth point, its radius running from the maximum to the minimum over its life.
    EMITTER_TYPE_RADIAL
};

/// A 2D particle effect read from a particle designer file (.pex, XML). Distances, speeds,
/// accelerations and sizes come in pixels and are kept in world units (times PIXEL_SIZE); angles
/// stay in degrees. Every value has its variance: a particle takes value + variance * r with r
/// uniform in [-1, 1).
class ParticleEffect2D : public Resource
{
    KELO_OBJECT(ParticleEffect2D, Resource);

public:
    /// More live particles than this per emitter are refused: a file asking for more is clamped.
    static constexpr int MAX_PARTICLES_LIMIT = 100000;

    explicit ParticleEffect2D(Context* context);
    ~ParticleEffect2D() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;

    /// The blend mode of a pair of GL blend factors (GL enum numbers); unknown pairs give alpha blending.
    static BlendMode BlendModeFromGL(int source, int destination);

    Sprite2D* GetSprite() const { return sprite_; }
    const std::string& GetTextureName() const { return textureName_; }
    EmitterType2D GetEmitterType() const { return emitterType_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    int GetMaxParticles() const { return maxParticles_; }
    /// Seconds the effect emits; negative: forever.
    float GetDuration() const { return duration_; }

    /// Where the designer's preview placed the emitter; emitters use their node's position instead.
    const Vector2& GetSourcePosition() const { return sourcePosition_; }
    const Vector2& GetSourcePositionVariance() const { return sourcePositionVariance_; }
    float GetSpeed() const { return speed_; }
    float GetSpeedVariance() const { return speedVariance_; }
    float GetParticleLifeSpan() const { return particleLifeSpan_; }
    float GetParticleLifeSpanVariance() const { return particleLifeSpanVariance_; }
    float GetAngle() const { return angle_; }
    float GetAngleVariance() const { return angleVariance_; }
    const Vector2& GetGravity() const { return gravity_; }
    float GetRadialAcceleration() const { return radialAcceleration_; }
    float GetRadialAccelerationVariance() const { return radialAccelerationVariance_; }
    float GetTangentialAcceleration() const { return tangentialAcceleration_; }
    float GetTangentialAccelerationVariance() const { return tangentialAccelerationVariance_; }
    const Color& GetStartColor() const { return startColor_; }
    const Color& GetStartColorVariance() const { return startColorVariance_; }
    const Color& GetFinishColor() const { return finishColor_; }
    const Color& GetFinishColorVariance() const { return finishColorVariance_; }
    float GetStartParticleSize() const { return startParticleSize_; }
    float GetStartParticleSizeVariance() const { return startParticleSizeVariance_; }
    float GetFinishParticleSize() const { return finishParticleSize_; }
    float GetFinishParticleSizeVariance() const { return finishParticleSizeVariance_; }
    float GetMaxRadius() const { return maxRadius_; }
    float GetMaxRadiusVariance() const { return maxRadiusVariance_; }
    float GetMinRadius() const { return minRadius_; }
    float GetMinRadiusVariance() const { return minRadiusVariance_; }
    float GetRotatePerSecond() const { return rotatePerSecond_; }
    float GetRotatePerSecondVariance() const { return rotatePerSecondVariance_; }
    float GetRotationStart() const { return rotationStart_; }
    float GetRotationStartVariance() const { return rotationStartVariance_; }
    float GetRotationEnd() const { return rotationEnd_; }
    float GetRotationEndVariance() const { return rotationEndVariance_; }

private:
    SharedPtr<Sprite2D> sprite_;
    std::string textureName_;
    EmitterType2D emitterType_{EMITTER_TYPE_GRAVITY};
    BlendMode blendMode_{BLEND_ALPHA};
    int maxParticles_{0};
    float duration_{-1.0f};
    Vector2 sourcePosition_;
    Vector2 sourcePositionVariance_;
    float speed_{0.0f};
    float speedVariance_{0.0f};
    float particleLifeSpan_{0.0f};
    float particleLifeSpanVariance_{0.0f};
    float angle_{0.0f};
    float angleVariance_{0.0f};
    Vector2 gravity_;
    float radialAcceleration_{0.0f};
    float radialAccelerationVariance_{0.0f};
    float tangentialAcceleration_{0.0f};
    float tangentialAccelerationVariance_{0.0f};
    Color startColor_;
    Color startColorVariance_{0.0f, 0.0f, 0.0f, 0.0f};
    Color finishColor_;
    Color finishColorVariance_{0.0f, 0.0f, 0.0f, 0.0f};
    float startParticleSize_{0.0f};
    float startParticleSizeVariance_{0.0f};
    float finishParticleSize_{0.0f};
    float finishParticleSizeVariance_{0.0f};
    float maxRadius_{0.0f};
    float maxRadiusVariance_{0.0f};
    float minRadius_{0.0f};
    float minRadiusVariance_{0.0f};
    float rotatePerSecond_{0.0f};
    float rotatePerSecondVariance_{0.0f};
    float rotationStart_{0.0f};
    float rotationStartVariance_{0.0f};
    float rotationEnd_{0.0f};
    float rotationEndVariance_{0.0f};
};

} // namespace Kelo
