#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The mushroom field lit by one small point light that rounds a square above the plane while its
/// colour changes, and a text below the instructions that names the colour. All three are
/// key-frame animations of attributes: the light's colour, its node's position (a spline) and the
/// text element's text.
class LightAnimation : public Sample
{
    KELO_OBJECT(LightAnimation, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 200;

    explicit LightAnimation(Context* context);

    void Start() override;

private:
    void CreateInstructions();
    void CreateScene();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
