#pragma once

#include "render/StaticModel.h"

#include <unordered_map>

namespace Kelo
{

class Camera;

/// A static model that stands for the sky: each view draws it centred on its own camera (the
/// node gives only rotation and scale), it is never culled, casts no shadow and ray queries pass
/// through it. Its technique draws it at the far plane, so everything else stays in front.
class Skybox : public StaticModel
{
    KELO_OBJECT(Skybox, StaticModel);

public:
    explicit Skybox(Context* context);
    ~Skybox() override;

    static void RegisterObject(Context* context);

    void UpdateBatches(const FrameInfo& frame) override;
    /// The sky is not an object in the world: nothing can hit it.
    void ProcessRayQuery(const RayOctreeQuery& query, std::vector<RayQueryResult>& results) override;

    /// The transform a camera draws the sky with this frame (the node's, moved onto the camera).
    Matrix3x4 GetCameraTransform(const Camera* camera) const;

protected:
    /// Unbounded, so that no frustum or octant test leaves the sky out.
    void OnWorldBoundingBoxUpdate() override;

private:
    /// One transform per camera seen this frame; batches of earlier views point into it until the
    /// frame ends, so entries are only dropped when a new frame starts.
    std::unordered_map<const Camera*, Matrix3x4> cameraTransforms_;
    unsigned lastFrame_{0xffffffffu};
};

} // namespace Kelo
