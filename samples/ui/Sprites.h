#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

/// One hundred UI sprites drifting, spinning and wrapping around the window's edges; each keeps
/// its velocity in a variable on the element itself.
class Sprites : public Sample
{
    KELO_OBJECT(Sprites, Sample);

public:
    static constexpr unsigned numSprites = 100;
    static constexpr float ROTATION_SPEED = 30.0f;

    explicit Sprites(Context* context);

    void Start() override;

    const std::vector<SharedPtr<Sprite>>& GetSprites() const { return sprites; }
    void MoveSprites(float timeStep);

private:
    void CreateSprites();
    void SubscribeToEvents();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<SharedPtr<Sprite>> sprites;
};

/// Key of the variable holding a sprite's velocity in pixels per second.
static const StringHash VAR_VELOCITY("Velocity");

} // namespace Kelo
