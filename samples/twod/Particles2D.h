#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// Two 2D particle effects from particle designer files: a sun that follows the pointer (or a
/// dragging finger) and a green spiral in the middle. The camera does not move.
class Particles2D : public Sample
{
    KELO_OBJECT(Particles2D, Sample);

public:
    explicit Particles2D(Context* context);

    void Start() override;

    Node* GetParticleNode() const { return particleNode; }
    Node* GetGreenSpiralNode() const { return greenSpiralNode; }

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void HandleMouseMove(StringHash eventType, VariantMap& eventData);

    SharedPtr<Node> particleNode;
    SharedPtr<Node> greenSpiralNode;
};

} // namespace Kelo
