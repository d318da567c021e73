#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// A chain of nine planks on revolute constraints hangs from a fixed point with a heavy block at
/// its end, held within reach by a rope constraint; only the physics debug geometry draws it.
class PhysicsRope2D : public Sample
{
    KELO_OBJECT(PhysicsRope2D, Sample);

public:
    /// Bodies in the chain: nine planks and the block.
    static constexpr int NUM_OBJECTS = 10;

    explicit PhysicsRope2D(Context* context);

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
