#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// A stone plane with two hundred mushrooms under a directional light, seen through the free-look
/// camera.
class StaticScene : public Sample
{
    KELO_OBJECT(StaticScene, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 200;

    explicit StaticScene(Context* context);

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
