#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

/// A flat grid of 251 x 251 small boxes to the horizon, drawn either one static model per box or
/// through static model groups of up to 625 boxes. Space spins every box, G rebuilds the grid in
/// the other mode while the camera, which lives outside the scene, keeps its place.
class HugeObjectCount : public Sample
{
    KELO_OBJECT(HugeObjectCount, Sample);

public:
    /// Grid indices run from -GRID_HALF_SIZE to GRID_HALF_SIZE on both axes.
    static constexpr int GRID_HALF_SIZE = 125;
    static constexpr float GRID_SPACING = 0.3f;
    static constexpr float BOX_SCALE = 0.25f;
    /// At most this many boxes per group (25 x 25).
    static constexpr unsigned MAX_GROUP_INSTANCES = 625;
    /// Spin speed in degrees per second.
    static constexpr float ROTATE_SPEED = 15.0f;

    explicit HugeObjectCount(Context* context);

    void Start() override;

    /// Every box node of the current build, in creation order.
    std::vector<SharedPtr<Node>> boxNodes;
    bool animate{false};
    bool useGroups{false};

    /// Builds, or clears and rebuilds, the scene in the current mode; creates the camera once.
    void CreateScene();
    /// Spins every box about its own Z axis by the same angle.
    void AnimateObjects(float timeStep);

private:
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
