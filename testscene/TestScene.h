#pragma once

#include "core/Ptr.h"
#include "runtime/Application.h"
#include "math/Vector3.h"
#include "testscene/NetworkArguments.h"
#include "testscene/SpawnBoxGuard.h"

#include <string>
#include <vector>

namespace Kelo
{

class Camera;
class Connection;
class Drawable;
class Node;
class Scene;

/// The networked physics test scene: a floor, boxes, mushrooms and fifty walking characters, a
/// camera flying through them that shoots boxes and paints decals, rendering toggles and two
/// post-process effects, F5/F7 to save and load. It runs standalone, as a server (also headless)
/// that replicates the scene to its clients, or as a client that asks the server for boxes with the
/// remote event "SpawnBox". A box hitting a walking character turns it into a ragdoll, on every
/// peer on its own.
class TestScene : public Application
{
    KELO_OBJECT(TestScene, Application);

public:
    /// Camera speed in units per second, and the multipliers of left Shift and left Ctrl.
    static constexpr float MOVE_SPEED = 10.0f;
    static constexpr float FAST_MULTIPLIER = 5.0f;
    static constexpr float SLOW_MULTIPLIER = 0.1f;
    /// Pixels of mouse motion per degree of turn.
    static constexpr float MOUSE_PIXELS_PER_DEGREE = 10.0f;
    /// Reach of the cursor ray (decals and the cursor marker).
    static constexpr float RAY_DISTANCE = 250.0f;

    enum class Role
    {
        Standalone,
        Server,
        Client,
    };

    /// Reads the role from the arguments (as ParseNetworkArguments sees them).
    TestScene(Context* context, const NetworkArguments& arguments);

    void Setup(EngineParameters& params) override;
    void Start() override;
    void Stop() override;
    Scene* GetDumpScene() override;

    Role GetRole() const { return role_; }
    Scene* GetScene() const { return testScene; }
    Node* GetCameraNode() const { return cameraNode; }
    int GetDrawDebug() const { return drawDebug; }
    float GetYaw() const { return yaw; }
    float GetPitch() const { return pitch; }
    /// Where F5 saves and F7 loads.
    std::string GetSaveFileName() const;
    /// Limits on what one client may spawn; adjust before clients come.
    SpawnBoxLimiter& GetSpawnLimiter() { return spawnLimiter_; }

    /// Builds the "SpawnBox" data from the camera and spawns or sends it as the role says; the
    /// left click without Shift.
    void RequestSpawnBox();
    /// Paints a decal where the cursor ray hits; the left click with Shift.
    void PaintDecal();
    /// Turns a walking character into a ragdoll: its trigger goes, bones get bodies and joints.
    void HandleHit(Node* node);

private:
    void InitConsole();
    void InitUI();
    void InitScene();
    void SetupView();
    void CreateSceneContent();
    Node* CreateSpawnedBox(const Vector3& position, const Quaternion& rotation);
    /// The drawable and point under the cursor, when there is one.
    bool RaycastCursor(Drawable*& hitDrawable, Vector3& hitPosition) const;
    bool IsUIFocused() const;
    bool IsCursorOverUI() const;
    void SaveScene();
    void LoadScene();

    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleMouseMove(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonDown(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonUp(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);
    void HandleSpawnBox(StringHash eventType, VariantMap& eventData);
    void HandleClientConnected(StringHash eventType, VariantMap& eventData);
    void HandleClientDisconnected(StringHash eventType, VariantMap& eventData);
    void HandlePhysicsCollision(StringHash eventType, VariantMap& eventData);
    void HandleComponentRemoved(StringHash eventType, VariantMap& eventData);
    /// Hits the characters whose trigger the server removed before this client saw the hit.
    void ApplyPendingHits();
    void HandleConsoleInput();

    NetworkArguments arguments_;
    Role role_{Role::Standalone};
    bool headless_{false};

    SharedPtr<Scene> testScene;
    SharedPtr<Node> cameraNode;
    WeakPtr<Camera> camera;
    float yaw{0.0f};
    float pitch{0.0f};
    int drawDebug{0};
    SpawnBoxLimiter spawnLimiter_;
    /// Set while HandleHit removes a trigger, to tell its own removals from the server's.
    bool hitting_{false};
    std::vector<WeakPtr<Node>> pendingHits_;
};

} // namespace Kelo
