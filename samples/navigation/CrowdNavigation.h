#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

class CrowdManager;
class Drawable;

/// A crowd of Jacks on a dynamic navigation mesh: a left click sends them all towards the point
/// (the first exactly, the others scattered around it), Shift with a left click spawns another,
/// a middle click adds or removes a mushroom obstacle; the mesh adapts by itself. Space shows the
/// mesh, the agents and the obstacles.
class CrowdNavigation : public Sample
{
    KELO_OBJECT(CrowdNavigation, Sample);

public:
    static constexpr int NUM_BOXES = 20;
    static constexpr int NUM_MUSHROOMS = 100;
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float RAYCAST_DISTANCE = 250.0f;
    static constexpr float TARGET_SCATTER = 4.5f;
    static constexpr float AGENT_HEIGHT = 2.0f;
    static constexpr float MESH_AGENT_HEIGHT = 10.0f;
    static constexpr int MESH_TILE_SIZE = 64;

    explicit CrowdNavigation(Context* context);

    void Start() override;

    // State the handlers share (named as the gallery documents them).
    std::vector<WeakPtr<Node>> jackNodes;
    std::vector<WeakPtr<Node>> mushrooms;
    WeakPtr<CrowdManager> crowdManager;

    Node* SpawnJack(const Vector3& pos);
    Node* CreateMushroom(const Vector3& pos);

private:
    void CreateScene();
    void CreateUI();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    bool Raycast(float maxDistance, Vector3& hitPos, Drawable*& hitDrawable);
    void SetPathPoint();
    void AddOrRemoveObject();
    static int GetIndexOf(const std::vector<WeakPtr<Node>>& tableTarget, const Node* objectTarget);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
    void HandleCrowdAgentFailure(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
