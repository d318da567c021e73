#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// Two thousand boxes spinning in fog, each turned by its own Rotator; the camera carries a point
/// light.
class AnimatingScene : public Sample
{
    KELO_OBJECT(AnimatingScene, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 2000;

    explicit AnimatingScene(Context* context);

    void Start() override;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
