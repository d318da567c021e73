#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// One hundred skinned characters walking on a plane, each moved, kept inside a square and
/// animated by its Mover; a directional light casts cascaded shadows. Space shows the bounding
/// boxes and bones through everything.
class SkeletalAnimation : public Sample
{
    KELO_OBJECT(SkeletalAnimation, Sample);

public:
    static constexpr unsigned NUM_MODELS = 100;
    static constexpr float MODEL_MOVE_SPEED = 2.0f;
    static constexpr float MODEL_ROTATE_SPEED = 100.0f;

    explicit SkeletalAnimation(Context* context);

    void Start() override;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
