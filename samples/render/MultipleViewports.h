#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The decals scene seen through two cameras: the full screen looks ahead, a small rectangle in the
/// upper right corner looks back like a rear-view mirror. B and F switch bloom and FXAA on the front
/// view only; space shows the renderer's debug geometry without depth test.
class MultipleViewports : public Sample
{
    KELO_OBJECT(MultipleViewports, Sample);

public:
    static constexpr unsigned NUM_MUSHROOMS = 240;
    static constexpr unsigned NUM_BOXES = 20;
    /// Boxes of this size or larger are occluders.
    static constexpr float OCCLUDER_SIZE_THRESHOLD = 3.0f;

    explicit MultipleViewports(Context* context);

    void Start() override;

    /// The node of the rear camera, a child of the front camera's node.
    SharedPtr<Node> rearCameraNode;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewports();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
