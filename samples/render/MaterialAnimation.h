#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The mushroom field with an animated specular highlight: the mushrooms' shared material gets a
/// key-frame animation of its "MatSpecColor" parameter (dull grey, strong red, yellow, back), bound
/// to the scene so that it runs on the scene's time.
class MaterialAnimation : public Sample
{
    KELO_OBJECT(MaterialAnimation, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 200;

    explicit MaterialAnimation(Context* context);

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
