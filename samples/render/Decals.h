#pragma once

#include "framework/Sample.h"

namespace Kelo
{

class Drawable;

/// A stone plane with mushrooms and boxes under a shadowed directional light and a visible cursor.
/// A left click paints a small decal where the cursor points; holding the right button turns the
/// view. Large boxes are occluders, so key 7's occlusion culling has something to cull with; the
/// debug geometry is drawn through everything to show what is culled.
class Decals : public Sample
{
    KELO_OBJECT(Decals, Sample);

public:
    static constexpr unsigned NUM_MUSHROOMS = 240;
    static constexpr unsigned NUM_BOXES = 20;
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    /// Farthest a click paints, world units.
    static constexpr float PAINT_RAY_LENGTH = 250.0f;
    /// Boxes of this size or larger are occluders.
    static constexpr float OCCLUDER_THRESHOLD = 3.0f;

    explicit Decals(Context* context);

    void Start() override;

    /// The nearest model under the cursor within maxDistance: false when there is none, the cursor
    /// is hidden or an interactive UI element lies under it.
    bool Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable);

private:
    void CreateScene();
    void CreateUI();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void PaintDecal();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
