#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The mushroom field with a floating 3D title above every mushroom, in a signed-distance-field
/// font that stays sharp near and far: green with a shadow, yellow with an outline, red plain.
class SignedDistanceFieldText : public Sample
{
    KELO_OBJECT(SignedDistanceFieldText, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 200;

    explicit SignedDistanceFieldText(Context* context);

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
