#include "render/Skybox.h"

#include "core/Context.h"
#include "render/Camera.h"
#include "scene/Node.h"

namespace Kelo
{

Skybox::Skybox(Context* context) : StaticModel(context)
{
}

Skybox::~Skybox() = default;

void Skybox::RegisterObject(Context* context)
{
    context->RegisterFactory<Skybox>("Geometry");
    KELO_COPY_BASE_ATTRIBUTES(StaticModel);
}

Matrix3x4 Skybox::GetCameraTransform(const Camera* camera) const
{
    Matrix3x4 world = node_ ? node_->GetWorldTransform() : Matrix3x4::IDENTITY;
    // The effective placement, so that a reflection camera sees the sky around its mirrored eye.
    if (camera)
        world.SetTranslation(camera->GetEffectiveWorldTransform().Translation());
    return world;
}

void Skybox::UpdateBatches(const FrameInfo& frame)
{
    if (frame.frameNumber_ != lastFrame_)
    {
        cameraTransforms_.clear();
        lastFrame_ = frame.frameNumber_;
    }
    // A shadow caster with an unbounded box would stretch every shadow camera's depth range to
    // nothing; the sky stands behind the world and shadows nothing.
    castShadows_ = false;

    const Matrix3x4& world = cameraTransforms_[frame.camera_] = GetCameraTransform(frame.camera_);
    // Always at the camera: no draw distance or shadow distance leaves it out.
    distance_ = 0.0f;
    // Its batches sort behind everything they share a pass with.
    const float batchDistance = frame.camera_ ? frame.camera_->GetFarClip() : M_LARGE_VALUE;
    for (SourceBatch& batch : batches_)
    {
        batch.worldTransform_ = &world;
        batch.distance_ = batchDistance;
        // One box per view: nothing to instance, and a group would be drawn ahead of the others.
        batch.geometryType_ = GEOM_STATIC_NOINSTANCING;
    }
    // Always seen from its centre: full detail.
    if (lodDistance_ != 0.0f)
    {
        lodDistance_ = 0.0f;
        CalculateLodLevels();
    }
}

void Skybox::ProcessRayQuery(const RayOctreeQuery&, std::vector<RayQueryResult>&)
{
}

void Skybox::OnWorldBoundingBoxUpdate()
{
    if (node_ && boundingBox_.Defined())
        worldBoundingBox_ = BoundingBox(Vector3(-M_LARGE_VALUE, -M_LARGE_VALUE, -M_LARGE_VALUE),
                                        Vector3(M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE));
    else
        worldBoundingBox_ = BoundingBox();
}

} // namespace Kelo
