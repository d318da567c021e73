#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

/// A tiled stone floor with groups of mushrooms, twenty-five clouds of lit smoke billboards and
/// nine shadow-casting spot lights whose cones sweep the floor; every billboard spins in its own
/// plane. Free-look camera, space shows the debug geometry (depth-tested).
class Billboards : public Sample
{
    KELO_OBJECT(Billboards, Sample);

public:
    static constexpr unsigned NUM_MUSHROOMGROUPS = 25;
    static constexpr unsigned NUM_MUSHROOMS = 25;
    static constexpr unsigned NUM_BILLBOARDNODES = 25;
    static constexpr unsigned NUM_BILLBOARDS = 10;
    static constexpr unsigned NUM_LIGHTS = 9;
    static constexpr float LIGHT_ROTATION_SPEED = 20.0f;
    static constexpr float BILLBOARD_ROTATION_SPEED = 50.0f;
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;

    explicit Billboards(Context* context);

    void Start() override;

    /// The nine spot light nodes and the twenty-five smoke nodes, in creation order.
    const std::vector<SharedPtr<Node>>& GetLightNodes() const { return lightNodes; }
    const std::vector<SharedPtr<Node>>& GetBillboardNodes() const { return billboardNodes; }

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void AnimateScene(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<SharedPtr<Node>> lightNodes;
    std::vector<SharedPtr<Node>> billboardNodes;
};

} // namespace Kelo
