#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The tile map sample (its class name leaves TileMap2D to the component). An isometric Tiled map loaded from a TMX
/// file, with the camera over its centre; the 2D camera pans and zooms.
class TileMap2DSample : public Sample
{
    KELO_OBJECT(TileMap2DSample, Sample);

public:
    explicit TileMap2DSample(Context* context);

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
