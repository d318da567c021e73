#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// A column of a hundred alternating boxes and balls drops onto a wide static ground under 2D
/// physics and piles up; the 2D camera pans and zooms.
class Physics2D : public Sample
{
    KELO_OBJECT(Physics2D, Sample);

public:
    static constexpr unsigned NUM_OBJECTS = 100;

    explicit Physics2D(Context* context);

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
