#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// A pyramid of boxes on a large floor under a sky box; the left mouse button shoots small boxes
/// from the camera, F5 and F7 save and load the scene, space shows the physics debug geometry.
/// The camera lives outside the scene, so saving does not store it and loading does not move it.
class Physics : public Sample
{
    KELO_OBJECT(Physics, Sample);

public:
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float OBJECT_VELOCITY = 10.0f;

    explicit Physics(Context* context);

    void Start() override;

    /// Where F5 saves and F7 loads.
    std::string GetSaveFileName() const;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void SpawnObject();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
