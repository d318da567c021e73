#pragma once

#include "framework/Sample.h"
#include "math/Plane.h"

namespace Kelo
{

/// A height-map terrain under a sky box, scattered with stone boxes standing along its slopes, and a
/// water plane at height 5 that reflects everything above it. A second camera, a child of the
/// main one, draws the scene mirrored about the water into a square texture; its view mask leaves
/// the water out and its clip plane everything below the waterline.
class Water : public Sample
{
    KELO_OBJECT(Water, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 1000;
    /// Side of the square reflection texture in pixels.
    static constexpr int REFLECTION_SIZE = 1024;
    /// The water plane draws only for cameras with this bit; the reflection camera lacks it.
    static constexpr unsigned WATER_VIEW_MASK = 0x80000000u;

    explicit Water(Context* context);

    void Start() override;

    SharedPtr<Node> reflectionCameraNode;
    SharedPtr<Node> waterNode;
    Plane waterPlane;
    Plane waterClipPlane;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
