#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

/// Two hundred tinted sprites drift, spin and bounce off the edges of the first view while an
/// animated gold icon plays in the middle; the 2D camera pans and zooms.
class Sprites2D : public Sample
{
    KELO_OBJECT(Sprites2D, Sample);

public:
    static constexpr unsigned NUM_SPRITES = 200;
    /// Node variables that keep each sprite's velocity (Vector3) and spin (degrees per second).
    static constexpr StringHash VAR_MOVESPEED{"MoveSpeed"};
    static constexpr StringHash VAR_ROTATESPEED{"RotateSpeed"};

    explicit Sprites2D(Context* context);

    void Start() override;

    const std::vector<SharedPtr<Node>>& GetSpriteNodes() const { return spriteNodes; }

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<SharedPtr<Node>> spriteNodes;
};

/// One frame of the sprites' drift inside the box [-halfWidth, halfWidth] x [-halfHeight, halfHeight]:
/// an axis whose next step would leave the box keeps its coordinate and reverses.
void MoveSprites(const std::vector<SharedPtr<Node>>& spriteNodes, float halfWidth, float halfHeight, float timeStep);

} // namespace Kelo
