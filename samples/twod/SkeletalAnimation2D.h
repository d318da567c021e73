#pragma once

#include "framework/Sample.h"

#include <array>

namespace Kelo
{

/// A Spriter imp in the middle of a 2D scene; every mouse click plays its next animation.
class SkeletalAnimation2D : public Sample
{
    KELO_OBJECT(SkeletalAnimation2D, Sample);

public:
    static constexpr std::array<const char*, 7> animationNames = {"idle", "run",   "attack", "hit",
                                                                  "dead", "dead2", "dead3"};

    explicit SkeletalAnimation2D(Context* context);

    void Start() override;

    unsigned GetAnimationIndex() const { return animationIndex; }
    Node* GetSpriteNode() const { return spriteNode; }

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonDown(StringHash eventType, VariantMap& eventData);

    unsigned animationIndex{0};
    SharedPtr<Node> spriteNode;
};

} // namespace Kelo
