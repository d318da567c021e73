#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// Two scenes: a fog-filled cloud of spinning boxes seen by a fixed camera is drawn into a texture,
/// which a "screen" in the second scene, where the user flies, shows unlit.
class RenderToTexture : public Sample
{
    KELO_OBJECT(RenderToTexture, Sample);

public:
    /// Boxes in the scene drawn into the texture.
    static constexpr unsigned NUM_OBJECTS = 2000;

    explicit RenderToTexture(Context* context);

    void Start() override;

    /// The scene drawn into the texture, and its camera's node.
    SharedPtr<Scene> rttScene_;
    SharedPtr<Node> rttCameraNode;

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
