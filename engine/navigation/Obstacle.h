#pragma once

#include "core/Ptr.h"
#include "scene/Component.h"

namespace Kelo
{

class DynamicNavigationMesh;

/// A standing cylinder (from the node's position up) cut out of the dynamic navigation mesh of its
/// scene. Only the tiles it touches are rebuilt when it is added, moved, resized or removed.
class Obstacle : public Component
{
    KELO_OBJECT(Obstacle, Component);

    friend class DynamicNavigationMesh;

public:
    explicit Obstacle(Context* context);
    ~Obstacle() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void OnSetEnabled() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    /// Into the scene's DebugRenderer.
    void DrawDebugGeometry(bool depthTest);

    void SetRadius(float radius);
    float GetRadius() const { return radius_; }
    void SetHeight(float height);
    float GetHeight() const { return height_; }

    /// The mesh's handle (0 while not in a mesh or while the request waits in the queue).
    unsigned GetObstacleID() const { return obstacleID_; }
    DynamicNavigationMesh* GetMesh() const { return mesh_; }

private:
    /// Tell the mesh again where and how big this is.
    void Refresh();
    void Join(Scene* scene);
    void Leave();

    WeakPtr<DynamicNavigationMesh> mesh_;
    unsigned obstacleID_{};
    float radius_{5.0f};
    float height_{5.0f};
};

} // namespace Kelo
