#pragma once

#include "framework/Sample.h"

namespace Kelo
{

class Camera;
class PhysicsWorld2D;
class RigidBody2D;

/// A catalogue of the 2D constraint kinds: a grid of static edges makes twelve cells, eleven of
/// them showing one kind each under a label; in the twelfth any body can be grabbed with the mouse
/// or a finger and dragged (it turns red while held). Space toggles the physics debug geometry, F5
/// saves the scene.
class Constraints2D : public Sample
{
    KELO_OBJECT(Constraints2D, Sample);

public:
    explicit Constraints2D(Context* context);

    void Start() override;

    Node* GetPickedNode() const { return pickedNode; }
    RigidBody2D* GetDummyBody() const { return dummyBody; }
    /// Where F5 writes the scene.
    std::string GetSaveFileName() const;

private:
    void CreateScene();
    void CreateFlag(const std::string& text, float x, float y);
    void CreateInstructions();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    Vector2 GetMousePositionXY() const;
    /// The world point (x, y) under a window pixel, through the camera.
    Vector2 ScreenToWorldXY(int x, int y) const;
    /// Grab the dynamic body under a window pixel, if any and if nothing is held yet.
    void BeginGrab(int x, int y, const Vector2& target);
    void EndGrab();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonDown(StringHash eventType, VariantMap& eventData);
    void HandleMouseMove(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonUp(StringHash eventType, VariantMap& eventData);
    void HandleTouchBegin3(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove3(StringHash eventType, VariantMap& eventData);
    void HandleTouchEnd3(StringHash eventType, VariantMap& eventData);

    WeakPtr<Camera> camera;
    WeakPtr<PhysicsWorld2D> physicsWorld;
    WeakPtr<Node> pickedNode;
    WeakPtr<RigidBody2D> dummyBody;
};

} // namespace Kelo
