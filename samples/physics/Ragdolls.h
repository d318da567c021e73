#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// 27 characters stand in a grid on a floor, each with a trigger capsule and a CreateRagdoll
/// behaviour; spheres shot from the camera knock them over into ragdolls. Camera, F5/F7 and the
/// debug drawing work as in the Physics sample.
class Ragdolls : public Sample
{
    KELO_OBJECT(Ragdolls, Sample);

public:
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float OBJECT_VELOCITY = 10.0f;

    explicit Ragdolls(Context* context);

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
