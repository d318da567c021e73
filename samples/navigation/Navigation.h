#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

class Drawable;

/// Jack on a navigation mesh over boxes and mushrooms: a left click sends him along a found path,
/// Shift with a left click teleports him, a middle click adds or removes a mushroom and rebuilds
/// only the touched part of the mesh. The path is always drawn; space adds the mesh itself.
class Navigation : public Sample
{
    KELO_OBJECT(Navigation, Sample);

public:
    static constexpr int NUM_MUSHROOMS = 100;
    static constexpr int NUM_BOXES = 20;
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float RAYCAST_DISTANCE = 250.0f;
    static constexpr float JACK_SPEED = 5.0f;
    static constexpr float WAYPOINT_REACHED = 0.1f;

    explicit Navigation(Context* context);

    void Start() override;

    // State the handlers share (named as the gallery documents them).
    Vector3 endPos;
    std::vector<Vector3> currentPath;
    WeakPtr<Node> jackNode;

private:
    void CreateScene();
    void CreateUI();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    bool Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable);
    void SetPathPoint();
    void AddOrRemoveObject();
    Node* CreateMushroom(const Vector3& pos);
    void FollowPath(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
