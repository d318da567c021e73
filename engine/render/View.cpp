/*
 * Collects what a camera sees into sorted batch queues and draws them by running the commands of a
 * render path. Define has to succeed first: it ties the view to its scene, camera and target and
 * sets up one queue for each scene pass. Update then gathers drawables, removes hidden ones,
 * assigns zones and lights and fills the queues, and Render uploads the instance transforms and
 * executes the commands. In-view marks, zone stamps, light lists and base pass flags are kept
 * through the drawables, so the steps within Update depend on their order. Batches point to their
 * light queue, which must therefore stay in place until Render is done.
 */
#include "render/View.h"

#include "graphics/Geometry.h"
#include "graphics/Graphics.h"
#include "graphics/RenderSurface.h"
#include "graphics/ShaderProgram.h"
#include "graphics/ShaderVariation.h"
#include "graphics/Texture.h"
#include "graphics/Texture2D.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/OcclusionBuffer.h"
#include "render/Octree.h"
#include "render/Renderer.h"
#include "render/RendererEvents.h"
#include "render/Technique.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

namespace
{
// SetBatchShaders appends the result to the shader defines, so a new light type needs a name here
// as well as in the shaders.
const char* LightTypeDefine(LightType type)
{
    switch (type)
    {
    case LIGHT_DIRECTIONAL:
        return "DIRLIGHT";
    case LIGHT_SPOT:
        return "SPOTLIGHT";
    case LIGHT_POINT:
        return "POINTLIGHT";
    }
    return "";
}

// Drawables lie scattered in memory and each walk over a view's drawables would otherwise wait
// for every one in turn: start fetching the fields of one further along, and the batch (and light)
// lists of a nearer one, whose fields have arrived by then.
constexpr size_t PREFETCH_AHEAD = 16;

// At i = 0 this fetches the fields of drawable 16 and the batches of drawable 8; when i reaches 8,
// drawable 16 has its batches fetched in turn. Near the end of the list the bounds checks simply
// stop the fetching.
KELO_PREFETCH_INLINE void PrefetchForPrepare(const std::vector<Drawable*>& drawables, size_t i)
{
    if (i + PREFETCH_AHEAD < drawables.size())
        drawables[i + PREFETCH_AHEAD]->PrefetchPrepareData();
    if (i + PREFETCH_AHEAD / 2 < drawables.size())
        drawables[i + PREFETCH_AHEAD / 2]->PrefetchBatches(false);
}

// The same two steps for the walk over a light's drawables, which also touches each one's list of
// lights.
KELO_PREFETCH_INLINE void PrefetchForLights(const std::vector<Drawable*>& drawables, size_t i)
{
    if (i + PREFETCH_AHEAD < drawables.size())
        drawables[i + PREFETCH_AHEAD]->PrefetchLightData();
    if (i + PREFETCH_AHEAD / 2 < drawables.size())
        drawables[i + PREFETCH_AHEAD / 2]->PrefetchBatches(true);
}

} // namespace

View::View(Context* context) : Object(context)
{
    // Either subsystem may still be null here; Define asks for it again.
    graphics_ = GetSubsystem<Graphics>();
    renderer_ = GetSubsystem<Renderer>();
}

View::~View() = default;

// Returns false whenever there is nothing to draw: no scene, camera, octree or path, a disabled
// camera or an empty rectangle. Update uses these members without checking them, so it must not
// run after a false.
bool View::Define(RenderSurface* renderTarget, Viewport* viewport)
{
    if (!graphics_)
        graphics_ = GetSubsystem<Graphics>();
    if (!renderer_)
        renderer_ = GetSubsystem<Renderer>();
    viewport_ = viewport;
    renderTarget_ = renderTarget;
    scene_ = viewport ? viewport->GetScene() : nullptr;
    camera_ = viewport ? viewport->GetCamera() : nullptr;
    parameters_.Define(graphics_, renderer_, scene_);
    if (!graphics_ || !renderer_ || !scene_ || !camera_ || !camera_->IsEnabledEffective())
        return false;
    octree_ = scene_->GetComponent<Octree>();
    if (!octree_)
        return false;
    renderPath_ = viewport->GetRenderPath();
    if (!renderPath_)
        return false;

    // No render target means the window itself, whose size then bounds the rectangle.
    if (renderTarget)
        rtSize_ = IntVector2(renderTarget->GetWidth(), renderTarget->GetHeight());
    else
        rtSize_ = graphics_->GetSize();
    viewRect_ = viewport->GetEffectiveRect(rtSize_);
    if (viewRect_.Empty())
        return false;
    drawTarget_ = renderTarget_;
    drawRect_ = viewRect_;
    // Last frame's buffers may have been let go by the renderer since.
    pathTargets_.clear();
    sceneBuffers_[0] = sceneBuffers_[1] = nullptr;
    sceneDepth_ = nullptr;
    useSceneBuffer_ = false;
    // The height cannot be zero here, as an empty rectangle has already returned.
    if (camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewRect_.Width() / (float)viewRect_.Height());
    // The culling camera decides what is collected; distances, projection and drawing still come
    // from camera_.
    cullCamera_ = viewport->GetCullCamera() ? viewport->GetCullCamera() : camera_;

    // Queues for the scene passes the path draws; one queue per pass name.
    scenePasses_.clear();
    hasForwardLights_ = false;
    for (const RenderPathCommand& command : renderPath_->commands_)
    {
        if (!command.enabled_)
            continue;
        if (command.type_ == CMD_SCENEPASS)
        {
            // The first command for a pass settles its sort mode and flags. A later command with
            // the same pass index gets no queue of its own and draws the same one again.
            bool known = false;
            for (const ScenePassInfo& info : scenePasses_)
                known = known || info.passIndex_ == command.passIndex_;
            if (known)
                continue;
            ScenePassInfo info;
            info.passIndex_ = command.passIndex_;
            info.sortMode_ = command.sortMode_;
            // Back-to-front order matters for each single object, and a group would draw copies at
            // different depths in one go.
            info.allowInstancing_ = command.sortMode_ != SORT_BACKTOFRONT;
            info.markToStencil_ = command.markToStencil_;
            info.vertexLights_ = command.vertexLights_;
            // The pointer is kept while further queues are added, so batchQueues_ must be a
            // container whose elements stay in place when it grows.
            info.queue_ = &batchQueues_[command.passIndex_];
            scenePasses_.push_back(info);
        }
        else if (command.type_ == CMD_FORWARDLIGHTS)
        {
            hasForwardLights_ = true;
            // GetLitBatches looks up this pass for lights after the first. With several enabled
            // commands of this type, the last one's index counts.
            lightPassIndex_ = command.passIndex_;
        }
    }

    materialQuality_ = renderer_->GetMaterialQuality();
    // The camera's override wins over the renderer's setting, but can only lower the quality.
    if (camera_->GetViewOverrideFlags() & VO_LOW_MATERIAL_QUALITY)
        materialQuality_ = QUALITY_LOW;
    specular_ = renderer_->GetSpecularLighting();
    // Reached only once every check has passed, so a failed Define does not register itself with
    // the viewport.
    viewport->SetView(this);
    frame_.camera_ = camera_;
    frame_.viewSize_ = viewRect_.Size();
    return true;
}

// Null means that no scene pass with this index has been set up in this view.
const BatchQueue* View::GetBatchQueue(unsigned passIndex) const
{
    auto it = batchQueues_.find(passIndex);
    return it != batchQueues_.end() ? &it->second : nullptr;
}

VertexBuffer* View::GetInstancingBuffer() const
{
    return renderer_ ? renderer_->GetInstancingBuffer() : nullptr;
}

void View::Update(const FrameInfo& frame)
{
    // Only the frame number and time step come from the caller; the camera and size are the view's
    // own.
    frame_.frameNumber_ = frame.frameNumber_;
    frame_.timeStep_ = frame.timeStep_;
    frame_.camera_ = camera_;
    frame_.viewSize_ = viewRect_.Size();

    const unsigned maxSorted = renderer_->GetMaxSortedInstances();
    // Empties every queue, including those of passes the current path does not draw, which would
    // otherwise hold on to batches of an earlier frame.
    for (auto& [index, queue] : batchQueues_)
        queue.Clear(maxSorted);
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.Clear(maxSorted);
        lq.litBatches_.Clear(maxSorted);
        lq.shadowSplits_.clear();
    }

    // The order matters: the octree is current before GetDrawables queries it, ProcessLights works
    // on the lists that query fills, and base batches come last because they leave out what a
    // light has already drawn as its base.
    octree_->Update(frame_);
    GetDrawables();
    ProcessLights();
    if (!baseBatchesDone_)
    {
        for (Drawable* drawable : geometries_)
            GetBaseBatches(drawable);
    }

    // Sorting waits until all batches are in, as ProcessLights may also have put lit transparent
    // ones into the alpha queue.
    for (const ScenePassInfo& info : scenePasses_)
    {
        if (info.sortMode_ == SORT_BACKTOFRONT)
            info.queue_->SortBackToFront();
        else
            info.queue_->SortFrontToBack();
    }
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.SortFrontToBack();
        lq.litBatches_.SortFrontToBack();
        for (ShadowBatchQueue& split : lq.shadowSplits_)
            split.shadowBatches_.SortFrontToBack();
    }
}

void View::GetDrawables()
{
    FrustumOctreeQuery query(tempDrawables_, cullCamera_->GetFrustum(),
                             DRAWABLE_GEOMETRY | DRAWABLE_LIGHT | DRAWABLE_ZONE, cullCamera_->GetViewMask());
    octree_->GetDrawables(query);

    geometries_.clear();
    lights_.clear();
    zones_.clear();
    occluders_.clear();
    previousMarks_.clear();
    // Read once for the whole loop, so that previousMarks_ gets an entry for every geometry or for
    // none. CullOccluded relies on previousMarks_[i] belonging to geometries_[i].
    const bool mayOcclude = IsOcclusionEnabled();
    const Vector3 cameraPos = camera_->GetNode() ? camera_->GetNode()->GetWorldPosition() : Vector3::ZERO;
    for (size_t i = 0; i < tempDrawables_.size(); ++i)
    {
        PrefetchForPrepare(tempDrawables_, i);
        Drawable* drawable = tempDrawables_[i];
        const unsigned char flags = drawable->GetDrawableFlags();
        if (flags & DRAWABLE_ZONE)
            zones_.push_back(static_cast<Zone*>(drawable));
        else if (flags & DRAWABLE_LIGHT)
        {
            auto* light = static_cast<Light*>(drawable);
            const Color color = light->GetEffectiveColor();
            // A light with no positive color channel adds nothing, so it takes up no queue.
            if (color.r_ <= 0.0f && color.g_ <= 0.0f && color.b_ <= 0.0f)
                continue;
            // The range is added because a light's reach may still be visible when its center is
            // not near: with draw distance 50 and range 10 it is dropped beyond 60. Directional
            // lights have no meaningful position and skip the test.
            if (light->GetDrawDistance() > 0.0f && light->GetLightType() != LIGHT_DIRECTIONAL && light->GetNode() &&
                (light->GetNode()->GetWorldPosition() - cameraPos).Length() >
                    light->GetDrawDistance() + light->GetRange())
                continue;
            drawable->MarkInView(frame_.frameNumber_, this);
            lights_.push_back(light);
        }
        else
        {
            // Has to come before the draw distance test, since it computes the distance that test
            // reads.
            drawable->UpdateBatches(frame_);
            if (drawable->GetDrawDistance() > 0.0f && drawable->GetDistance() > drawable->GetDrawDistance())
                continue;
            geometries_.push_back(drawable);
            // Marked as seen while its data is at hand; occlusion takes the mark back from what
            // it hides, so only what survives counts as seen (lights, shadows, render textures).
            if (mayOcclude)
            {
                // Saved before MarkInView overwrites it, so that a drawable found to be hidden can
                // have its former mark back.
                previousMarks_.push_back({drawable->GetViewFrameNumber(), drawable->GetViewMarker()});
                if (drawable->IsOccluder() && drawable->GetNumOccluderTriangles())
                    occluders_.push_back(drawable);
            }
            drawable->MarkInView(frame_.frameNumber_, this);
            // Starts the light list anew, so that the limit of lights per drawable counts only
            // this view's lights.
            drawable->ClearLights();
        }
    }
    // Runs before lights are processed, so hidden geometry costs no lit batches. Zones are sorted
    // next because both FindCameraZone and AssignZone take the first match as the one with the
    // highest priority.
    CullOccluded();
    std::stable_sort(zones_.begin(), zones_.end(),
                     [](const Zone* a, const Zone* b) { return a->GetPriority() > b->GetPriority(); });
    FindCameraZone();
    UpdateZoneStamp();
    // Directional lights first, so that they take the lit base pass of most objects.
    std::stable_sort(lights_.begin(), lights_.end(),
                     [](const Light* a, const Light* b)
                     {
                         const bool ad = a->GetLightType() == LIGHT_DIRECTIONAL;
                         const bool bd = b->GetLightType() == LIGHT_DIRECTIONAL;
                         return ad && !bd;
                     });
}

// A triangle budget of zero turns occlusion off for every view, the camera's flag for this one
// alone.
bool View::IsOcclusionEnabled() const
{
    return renderer_->GetMaxOccluderTriangles() > 0 && !(camera_->GetViewOverrideFlags() & VO_DISABLE_OCCLUSION);
}

void View::CullOccluded()
{
    // Reset ahead of the early returns, so the statistics read zero when nothing was tested.
    numOccluders_ = 0;
    numOccluderTriangles_ = 0;
    numOccluded_ = 0;
    if (occluders_.empty())
        return;

    // Occluders large enough on screen to hide something, nearest first.
    const float halfViewSize = camera_->IsOrthographic() ? camera_->GetOrthoSize() * 0.5f / camera_->GetZoom()
                                                         : Tan(camera_->GetFov() * 0.5f) / camera_->GetZoom();
    // The size compared with this is the box diagonal as a share of the view's height. For a 90
    // degree view at zoom 1, halfViewSize is 1, so a diagonal of 4 at distance 10 gives 4 / (2 * 1
    // * 10) = 0.2.
    const float threshold = renderer_->GetOccluderSizeThreshold();
    auto tooSmall = [&](Drawable* drawable)
    {
        const float size = drawable->GetWorldBoundingBox().Size().Length();
        // Size does not shrink with distance in an orthographic view, hence the constant 1. In
        // perspective the near clip distance keeps the divisor away from zero when the camera is
        // inside or close to the box.
        const float distance = camera_->IsOrthographic() ? 1.0f : Max(drawable->GetDistance(), camera_->GetNearClip());
        return size / (2.0f * halfViewSize * distance) < threshold;
    };
    occluders_.erase(std::remove_if(occluders_.begin(), occluders_.end(), tooSmall), occluders_.end());
    if (occluders_.empty())
        return;
    // Near occluders tend to cover the most, so they go first in case the triangle budget runs
    // out.
    std::sort(occluders_.begin(), occluders_.end(),
              [](const Drawable* a, const Drawable* b) { return a->GetDistance() < b->GetDistance(); });

    if (!occlusionBuffer_)
        occlusionBuffer_ = new OcclusionBuffer();
    // The height follows the view's shape, rounded and at least 1: a width of 256 for a 1280 x 720
    // view gives 256 * 720 / 1280 = 144.
    const int width = renderer_->GetOcclusionBufferSize();
    const int height =
        Max((int)((float)width * (float)viewRect_.Height() / (float)Max(viewRect_.Width(), 1) + 0.5f), 1);
    occlusionBuffer_->SetSize(width, height);
    occlusionBuffer_->SetMaxTriangles((unsigned)renderer_->GetMaxOccluderTriangles());
    // A mirrored projection turns the winding of every triangle around.
    occlusionBuffer_->SetView(camera_->GetProjection() * camera_->GetView(),
                              camera_->GetFlipVertical() != camera_->GetReverseCulling());
    occlusionBuffer_->Clear();
    for (Drawable* occluder : occluders_)
    {
        ++numOccluders_;
        // False ends the loop, leaving out the remaining, more distant occluders. That only hides
        // less, so the result stays correct.
        if (!occluder->DrawOcclusion(occlusionBuffer_))
            break;
    }
    // The visibility tests below read this hierarchy, so it is built after the last occluder and
    // before the first test.
    occlusionBuffer_->BuildDepthHierarchy();
    numOccluderTriangles_ = occlusionBuffer_->GetNumTriangles();

    // What is hidden leaves the view, with the in-view mark it had before this view.
    size_t kept = 0;
    // Closes the gaps in place. The write position kept never passes i, so each entry is read
    // before it is overwritten, and i still matches the index into previousMarks_.
    for (size_t i = 0; i < geometries_.size(); ++i)
    {
        Drawable* drawable = geometries_[i];
        if (drawable->IsOccludee() && !occlusionBuffer_->IsVisible(drawable->GetWorldBoundingBox()))
        {
            drawable->MarkInView(previousMarks_[i].frameNumber_, previousMarks_[i].view_);
            ++numOccluded_;
        }
        else
            geometries_[kept++] = drawable;
    }
    geometries_.resize(kept);
}

// The camera zone also serves as the fallback in AssignZone for drawables that lie in no matching
// zone.
void View::FindCameraZone()
{
    const Vector3 cameraPos = camera_->GetNode() ? camera_->GetNode()->GetWorldPosition() : Vector3::ZERO;
    cameraZone_ = nullptr;
    for (Zone* zone : zones_)
    {
        if (zone->IsInside(cameraPos))
        {
            cameraZone_ = zone;
            break;
        }
    }
    if (!cameraZone_)
        cameraZone_ = renderer_->GetDefaultZone();
}

void View::UpdateZoneStamp()
{
    zoneKeys_.clear();
    for (Zone* zone : zones_)
    {
        // Brings the zone's box and revision up to date.
        zone->GetWorldBoundingBox();
        // The revision and mask are part of the key so that a zone that was changed, not just
        // added or removed, also makes old assignments invalid.
        zoneKeys_.push_back({zone, zone->GetRevision(), zone->GetZoneMask()});
    }
    // The same zones in the same order as last time: what was assigned then still holds for every
    // drawable that has not moved since (a move clears the drawable's stamp).
    if (zoneStamp_ && zoneKeys_ == lastZoneKeys_ && cameraZone_ == lastCameraZone_)
        return;
    // One counter serves all views, so a stamp set on a drawable by one view is not taken for
    // another view's.
    static unsigned lastStamp = 0;
    zoneStamp_ = ++lastStamp;
    // Swapping instead of copying lets both vectors keep their storage for the next frame.
    lastZoneKeys_.swap(zoneKeys_);
    lastCameraZone_ = cameraZone_;
}

// Called for each light and once more for the base batches; the stamp makes every call after the
// first a mere lookup as long as neither the drawable nor the zones change.
Zone* View::AssignZone(Drawable* drawable)
{
    // Brings the box up to date first: a drawable that moved has lost its stamp.
    drawable->GetWorldBoundingBox();
    if (drawable->GetZoneStamp() == zoneStamp_)
        return drawable->GetZone();
    Zone* best = nullptr;
    if (!zones_.empty())
    {
        const Vector3 center = drawable->GetWorldBoundingBox().Center();
        // A drawable belongs to the zone its center lies in, even if its box reaches into others.
        // The first match wins, as zones_ is sorted by falling priority.
        for (Zone* zone : zones_)
        {
            if ((zone->GetZoneMask() & drawable->GetZoneMask()) && zone->IsInside(center))
            {
                best = zone;
                break;
            }
        }
    }
    drawable->SetZone(best ? best : cameraZone_, zoneStamp_);
    return drawable->GetZone();
}

void View::ProcessLights()
{
    // Grown to the largest possible count before the loop, because batches store the address of
    // their queue and growing the vector later would move it.
    if (lightQueues_.size() < lights_.size())
        lightQueues_.resize(lights_.size());
    const unsigned maxSorted = renderer_->GetMaxSortedInstances();
    unsigned used = 0;
    baseBatchesDone_ = false;
    // Looked up once here instead of for every batch in GetLitBatches. Null makes lit transparent
    // batches drop out.
    auto alphaIt = batchQueues_.find(Technique::alphaPassIndex);
    alphaQueue_ = alphaIt != batchQueues_.end() ? &alphaIt->second : nullptr;
    if (hasForwardLights_)
    {
        for (size_t lightIndex = 0; lightIndex < lights_.size(); ++lightIndex)
        {
            Light* light = lights_[lightIndex];
            LightBatchQueue& lq = lightQueues_[used];
            lq.light_ = light;
            lq.shadowMap_ = nullptr;
            lq.litBaseBatches_.Clear(maxSorted);
            lq.litBatches_.Clear(maxSorted);
            lq.shadowSplits_.clear();
            // A light whose shadows cannot be set up is still drawn, only unshadowed: the null map
            // makes SetBatchShaders choose shadow key 0 and Render skip the shadow map.
            if (!SetupShadows(lq))
            {
                lq.shadowMap_ = nullptr;
                lq.shadowSplits_.clear();
            }

            tempDrawables_.clear();
            // The last light, when it reaches every geometry, settles which batches it drew lit
            // first: each drawable's base batches follow at once, while its data is at hand.
            const bool withBaseBatches = lightIndex + 1 == lights_.size() && light->GetLightType() == LIGHT_DIRECTIONAL;
            if (light->GetLightType() == LIGHT_DIRECTIONAL)
                tempDrawables_ = geometries_;
            else
            {
                std::vector<Drawable*> found;
                if (light->GetLightType() == LIGHT_POINT)
                {
                    SphereOctreeQuery query(found, Sphere(light->GetNode()->GetWorldPosition(), light->GetRange()),
                                            DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
                    octree_->GetDrawables(query);
                }
                else
                {
                    FrustumOctreeQuery query(found, light->GetFrustum(), DRAWABLE_GEOMETRY, cullCamera_->GetViewMask());
                    octree_->GetDrawables(query);
                }
                for (Drawable* drawable : found)
                {
                    // The query covers the light's own volume, which may reach outside the view.
                    // The mark filters out what lies there, what is beyond its draw distance and
                    // what occlusion removed.
                    if (drawable->IsInView(frame_.frameNumber_, this))
                        tempDrawables_.push_back(drawable);
                }
            }

            for (size_t i = 0; i < tempDrawables_.size(); ++i)
            {
                PrefetchForLights(tempDrawables_, i);
                Drawable* drawable = tempDrawables_[i];
                // The masks must share a bit, and a limit of 0 means no limit. With a limit of 2,
                // the third matching light is left out; since directional lights come first, they
                // also take the places first.
                if ((drawable->GetLightMask() & light->GetLightMask()) &&
                    (!drawable->GetMaxLights() || drawable->GetLights().size() < drawable->GetMaxLights()))
                {
                    drawable->AddLight(light);
                    GetLitBatches(drawable, lq);
                }
                // Outside the condition above on purpose: a drawable this light leaves out still
                // needs its base batches.
                if (withBaseBatches)
                    GetBaseBatches(drawable);
            }
            // Tells Update not to add the base batches a second time.
            baseBatchesDone_ = baseBatchesDone_ || withBaseBatches;
            // A light that lights nothing frees its slot for the next one.
            if (!lq.litBaseBatches_.IsEmpty() || !lq.litBatches_.IsEmpty())
                ++used;
        }
    }
    // Only the used queues are drawn; shrinking keeps the others' addresses.
    lightQueues_.resize(used);
}

// Chooses one pass per batch, in the order lit base, light, lit alpha. An opaque batch under two
// lights, with a technique that has the first two passes, goes to litBaseBatches_ for the first
// light and to litBatches_ for the second.
void View::GetLitBatches(Drawable* drawable, LightBatchQueue& lightQueue)
{
    BatchQueue* alphaQueue = alphaQueue_;
    const std::vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned i = 0; i < batches.size(); ++i)
    {
        const SourceBatch& src = batches[i];
        Material* material = nullptr;
        Technique* technique = GetBatchTechnique(drawable, src, material);
        if (!technique)
            continue;
        Pass* pass = nullptr;
        bool isBase = false;
        bool isLitAlpha = false;
        // Only the first light to reach a batch may draw it as its base; a second base would paint
        // over the first instead of adding to it.
        if (!drawable->HasBasePass(i))
        {
            pass = technique->GetPass(Technique::litBasePassIndex);
            isBase = pass != nullptr;
        }
        if (!pass)
            pass = technique->GetPass(lightPassIndex_);
        if (!pass)
        {
            pass = technique->GetPass(Technique::litAlphaPassIndex);
            isLitAlpha = pass != nullptr;
        }
        // No lighting pass at all, or a transparent one with no queue to hold it: this light
        // leaves the batch out.
        if (!pass || (isLitAlpha && !alphaQueue))
            continue;

        Batch batch(src);
        batch.material_ = material;
        batch.zone_ = AssignZone(drawable);
        batch.lightQueue_ = &lightQueue;
        batch.pass_ = pass;
        batch.isBase_ = isBase;
        batch.renderOrder_ = material->GetRenderOrder();
        // Later lights see this and fall back to the light pass, and GetBaseBatches leaves out the
        // plain base pass.
        if (isBase)
            drawable->SetBasePass(i);
        // Lit transparent batches are sorted along with the rest of the alpha queue, so they go in
        // one by one and not as groups. They bypass AddBatchToQueue, which is why their shaders
        // are set here.
        if (isLitAlpha)
        {
            SetBatchShaders(batch);
            alphaQueue->batches_.push_back(batch);
        }
        else if (isBase)
            AddBatchToQueue(lightQueue.litBaseBatches_, batch, true);
        else
            AddBatchToQueue(lightQueue.litBatches_, batch, true);
    }
}

// Must follow the lights that affect the drawable, because HasBasePass tells which batches already
// have their base. A batch is added once for every scene pass its technique contains.
void View::GetBaseBatches(Drawable* drawable)
{
    Zone* zone = AssignZone(drawable);
    const std::vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned i = 0; i < batches.size(); ++i)
    {
        const SourceBatch& src = batches[i];
        Material* material = nullptr;
        Technique* technique = GetBatchTechnique(drawable, src, material);
        if (!technique)
            continue;
        for (const ScenePassInfo& info : scenePasses_)
        {
            Pass* pass = technique->GetPass(info.passIndex_);
            if (!pass)
                continue;
            // Already drawn with its first light.
            if (info.passIndex_ == Technique::basePassIndex && drawable->HasBasePass(i))
                continue;
            Batch batch(src);
            batch.material_ = material;
            batch.zone_ = zone;
            batch.pass_ = pass;
            batch.isBase_ = true;
            batch.renderOrder_ = material->GetRenderOrder();
            AddBatchToQueue(*info.queue_, batch, info.allowInstancing_);
        }
    }
}

// Null means the batch is to be skipped. A returned technique guarantees that material is set and
// not null, which the callers rely on when they read its render order.
Technique* View::GetBatchTechnique(Drawable* drawable, const SourceBatch& src, Material*& material) const
{
    if (!src.geometry_ || !src.numWorldTransforms_ || src.geometry_->IsEmpty())
        return nullptr;
    // Batches without a material of their own are drawn with the renderer's default one.
    material = src.material_ ? src.material_.Get() : renderer_->GetDefaultMaterial();
    return GetTechnique(drawable, material);
}

// Depends on the LOD distance, so UpdateBatches must have run for the drawable in this view.
Technique* View::GetTechnique(Drawable* drawable, Material* material) const
{
    return material ? material->FindTechnique(materialQuality_, drawable->GetLodDistance()) : nullptr;
}

void View::AddBatchToQueue(BatchQueue& queue, Batch& batch, bool allowInstancing)
{
    // Only static, indexed geometry can be grouped. Everything else becomes a single batch with
    // its own draw.
    const bool canInstance = allowInstancing && renderer_->GetDynamicInstancing() &&
                             batch.geometryType_ == GEOM_STATIC && batch.geometry_->GetIndexBuffer() &&
                             batch.geometry_->GetIndexCount();
    if (!canInstance)
    {
        SetBatchShaders(batch);
        queue.batches_.push_back(batch);
        return;
    }
    bool inserted = false;
    BatchGroup& group = queue.GetGroup(batch, inserted);
    // The shaders are looked up when the group is made; later copies only add their transforms.
    if (inserted)
    {
        group.geometryType_ = GEOM_STATIC;
        SetBatchShaders(group);
    }
    const size_t oldSize = group.instances_.size();
    group.AddTransforms(batch);
    const size_t minInstances = renderer_->GetMinInstances();
    // Enough copies: switch the group to the instancing shaders.
    if (oldSize < minInstances && group.instances_.size() >= minInstances)
    {
        group.geometryType_ = GEOM_INSTANCED;
        SetBatchShaders(group);
    }
}

// Finds the shader pair for a batch through a key made of everything that changes the defines.
// Anything new that affects the defines must go into the key too, or batches would share the wrong
// shaders. AddBatchToQueue calls this again when a group changes its geometry type.
void View::SetBatchShaders(Batch& batch)
{
    Pass* pass = batch.pass_;
    Material* material = batch.material_;
    Light* light = batch.lightQueue_ ? batch.lightQueue_->light_ : nullptr;
    // A light alone is not enough: the pass must also ask for per-pixel lighting. When this is
    // false, the light, specular and shadow parts of the key stay zero.
    const bool perPixel = light && pass->GetLightingMode() == LIGHTING_PERPIXEL;

    unsigned geometryKey = 0;
    const char* geometryDefine = "";
    switch (batch.geometryType_)
    {
    case GEOM_SKINNED:
        geometryKey = 1;
        geometryDefine = " SKINNED";
        break;
    case GEOM_INSTANCED:
        geometryKey = 2;
        geometryDefine = " INSTANCED";
        break;
    case GEOM_BILLBOARD:
        geometryKey = 3;
        geometryDefine = " BILLBOARD";
        break;
    default:
        break;
    }
    // Shadowed lights pick a variation by filter level: 0 none, 1 hard, 2 PCF, 3 wider PCF.
    const unsigned shadowKey =
        (perPixel && batch.lightQueue_->shadowMap_) ? 1u + (unsigned)renderer_->GetShadowFilterLevel() : 0u;
    // Bits 0 to 2 hold the geometry, 3 and 4 the light type plus one, 5 specular, and 6 and 7 the
    // shadow key. Instanced geometry (2), light type value 1 (2 << 3 = 16), specular (32) and
    // shadow key 2 (128) make 178.
    unsigned key = geometryKey | ((perPixel ? 1u + (unsigned)light->GetLightType() : 0u) << 3) |
                   ((perPixel && specular_) ? 1u << 5 : 0u) | (shadowKey << 6);
    const std::string& matVS = material->GetVertexShaderDefines();
    const std::string& matPS = material->GetPixelShaderDefines();
    // The hash goes in from bit 8 up, leaving the fields below intact. The separator keeps a
    // define used only by the vertex shader apart from the same one used only by the pixel shader.
    if (!matVS.empty() || !matPS.empty())
        key ^= StringHash(matVS + "|" + matPS).Value() << 8;

    Pass::ShaderPair& pair = pass->GetShaders(key);
    // The define strings are put together only the first time a key turns up in this pass; later
    // batches take the stored pair.
    if (!pair.resolved_)
    {
        std::string vsDefines = pass->GetVertexShaderDefines() + " " + matVS + geometryDefine;
        std::string psDefines = pass->GetPixelShaderDefines() + " " + matPS;
        if (perPixel)
        {
            const std::string lightDefine = std::string(" PERPIXEL ") + LightTypeDefine(light->GetLightType());
            vsDefines += lightDefine;
            psDefines += lightDefine;
            if (specular_)
                psDefines += " SPECULAR";
            // The key is one higher than the filter level, so that 0 can mean no shadow: key 2
            // gives SHADOWFILTER=1.
            if (shadowKey)
                psDefines += " SHADOW SHADOWFILTER=" + std::to_string(shadowKey - 1);
        }
        pair.vs_ = graphics_->GetShader(VS, pass->GetVertexShader(), vsDefines);
        pair.ps_ = graphics_->GetShader(PS, pass->GetPixelShader(), psDefines);
        // Set even if a shader came back null, so the lookup is not repeated for every batch.
        // PrepareBatch refuses batches with a missing shader.
        pair.resolved_ = true;
    }
    batch.vertexShader_ = pair.vs_;
    batch.pixelShader_ = pair.ps_;
}

// Puts the transforms of all groups into one buffer, filled once per view before the first draw.
// It has to run after Update has filled and sorted the queues.
void View::PrepareInstancingBuffer()
{
    if (!renderer_->GetDynamicInstancing())
        return;
    // This count and the filling below must visit the same queues. A queue that is filled but not
    // counted would write past the locked range.
    unsigned total = 0;
    for (const ScenePassInfo& info : scenePasses_)
        total += info.queue_->GetNumInstances();
    for (const LightBatchQueue& lq : lightQueues_)
    {
        total += lq.litBaseBatches_.GetNumInstances() + lq.litBatches_.GetNumInstances();
        for (const ShadowBatchQueue& split : lq.shadowSplits_)
            total += split.shadowBatches_.GetNumInstances();
    }
    if (!total)
        return;
    VertexBuffer* buffer = renderer_->ResizeInstancingBuffer(total);
    if (!buffer)
        return;
    auto* dest = static_cast<float*>(buffer->Lock(0, total, true));
    if (!dest)
        return;
    // Runs on through all queues, so that their transforms lie one after another in the buffer.
    unsigned freeIndex = 0;
    for (const ScenePassInfo& info : scenePasses_)
        info.queue_->SetInstancingData(dest, freeIndex);
    for (LightBatchQueue& lq : lightQueues_)
    {
        lq.litBaseBatches_.SetInstancingData(dest, freeIndex);
        lq.litBatches_.SetInstancingData(dest, freeIndex);
        for (ShadowBatchQueue& split : lq.shadowSplits_)
            split.shadowBatches_.SetInstancingData(dest, freeIndex);
    }
    buffer->Unlock();
}

// Binds the current drawTarget_ and drawRect_. Render calls it at the start and again after each
// shadow map, which leaves its own target bound.
void View::SetGraphicsTarget()
{
    if (drawTarget_)
    {
        graphics_->SetRenderTarget(0, drawTarget_);
        // Clears the remaining slots so that no target bound earlier is still written to.
        for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
            graphics_->ResetRenderTarget(i);
        // Scene buffers are drawn with sceneDepth_; the view's own target gets a depth buffer that
        // matches its size.
        graphics_->SetDepthStencil(useSceneBuffer_ && drawTarget_ != renderTarget_
                                       ? sceneDepth_
                                       : renderer_->GetDepthStencil(drawTarget_->GetWidth(), drawTarget_->GetHeight()));
    }
    else
        graphics_->ResetRenderTargets();
    graphics_->SetViewport(drawRect_);
    // The clip plane is passed with the camera's matrices, so a vertical flip must be set on the
    // camera before this runs.
    if (camera_->GetUseClipping())
        graphics_->SetClipPlane(true, camera_->GetClipPlane(), camera_->GetView(), camera_->GetProjection());
    else
        graphics_->SetClipPlane(false);
}

void View::Render()
{
    if (!graphics_ || !renderer_ || !renderPath_)
        return;
    parameters_.ResetAll();
    numBatches_ = 0;
    numPrimitives_ = 0;
    numSkippedBatches_ = 0;
    numShadowMaps_ = 0;
    numQuads_ = 0;
    // The device counts for all views together; the difference at the end is this view's share,
    // shadow maps and quads included.
    const unsigned drawCallsBefore = graphics_->GetNumBatches();

    // Several viewports may share a camera: give it this view's shape again.
    if (camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewRect_.Width() / (float)viewRect_.Height());

    // With quads to run the scene goes into a buffer of the view's size, which the chain reads.
    useSceneBuffer_ = NeedsSceneBuffer();
    AllocateRenderTargets();
    if (useSceneBuffer_)
    {
        drawTarget_ = sceneBuffers_[currentSceneBuffer_]->GetRenderSurface();
        drawRect_ = IntRect(0, 0, viewRect_.Width(), viewRect_.Height());
    }
    else
    {
        drawTarget_ = renderTarget_;
        drawRect_ = viewRect_;
    }
    // The quad allowed to write straight into the view's target, which saves the final copy. The
    // number of commands stands for "none", as the loop index never reaches it.
    const unsigned directQuad = useSceneBuffer_ ? FindDirectOutputQuad() : renderPath_->GetNumCommands();

    // Texture targets are drawn upside down so that they sample upright.
    const bool flip = drawTarget_ != nullptr && Graphics::GetRenderTargetFlipY();
    const bool oldFlip = camera_->GetFlipVertical();
    // Set before the target, since SetGraphicsTarget reads the camera's projection, and put back
    // after the last command because other views may use the same camera.
    camera_->SetFlipVertical(flip);
    SetGraphicsTarget();
    PrepareInstancingBuffer();

    {
        using namespace BeginViewRender;
        VariantMap& data = GetEventDataMap();
        data[P_VIEW] = this;
        data[P_SURFACE] = renderTarget_;
        data[P_SCENE] = scene_;
        data[P_CAMERA] = camera_;
        renderer_->SendEvent(E_BEGINVIEWRENDER, data);
    }

    for (unsigned commandIndex = 0; commandIndex < renderPath_->commands_.size(); ++commandIndex)
    {
        const RenderPathCommand& command = renderPath_->commands_[commandIndex];
        if (!command.enabled_)
            continue;
        switch (command.type_)
        {
        case CMD_CLEAR:
            ClearTarget(command);
            break;
        case CMD_SCENEPASS:
        {
            auto it = batchQueues_.find(command.passIndex_);
            // Leaves the switch only; the loop goes on with the next command.
            if (it == batchQueues_.end() || it->second.IsEmpty())
                break;
            BindScenePassTextures(command);
            parameters_.ResetProgram();
            it->second.Draw(this, camera_, true);
            break;
        }
        case CMD_QUAD:
            RenderQuad(command, commandIndex == directQuad);
            // A quad binds its own shaders and parameters, so what was remembered about the bound
            // ones no longer holds.
            parameters_.ResetAll();
            break;
        case CMD_FORWARDLIGHTS:
            for (const LightBatchQueue& lq : lightQueues_)
            {
                if (lq.shadowMap_)
                {
                    // Drawn just before its light, so that one map can serve every light in turn.
                    RenderShadowMap(lq);
                    // Drawing the shadow map changed the target and viewport, so both are set back
                    // before the light's batches are drawn.
                    SetGraphicsTarget();
                    parameters_.ResetParameters();
                }
                // The base batches write depth; the further lights drawn after them only add to
                // surfaces already in the depth buffer and so leave depth writing off.
                lq.litBaseBatches_.Draw(this, camera_, true);
                lq.litBatches_.Draw(this, camera_, false);
            }
            break;
        case CMD_SENDEVENT:
            if (!command.eventName_.empty())
                renderer_->SendEvent(StringHash(command.eventName_));
            break;
        default:
            // Light volumes belong to deferred paths, which this renderer does not run.
            break;
        }
    }
    // The chain's last picture still sits in a scene buffer: put it into the view's rectangle.
    if (useSceneBuffer_ && directQuad >= renderPath_->GetNumCommands())
        CopyToDestination(sceneBuffers_[currentSceneBuffer_]);
    // Debug geometry and overlays draw straight into the view's own target.
    drawTarget_ = renderTarget_;
    drawRect_ = viewRect_;

    // Leave the device in a plain state for whoever draws next (debug geometry, UI).
    graphics_->ResetDrawState();
    camera_->SetFlipVertical(oldFlip);
    numDrawCalls_ = graphics_->GetNumBatches() - drawCallsBefore;

    {
        using namespace EndViewRender;
        VariantMap& data = GetEventDataMap();
        data[P_VIEW] = this;
        data[P_SURFACE] = renderTarget_;
        data[P_SCENE] = scene_;
        data[P_CAMERA] = camera_;
        renderer_->SendEvent(E_ENDVIEWRENDER, data);
    }
}

// Sets up all device state for one batch. On false the caller must not draw, since the shaders or
// the program are missing and the state may be only partly set.
bool View::PrepareBatch(const Batch& batch, Camera* camera, bool setModelTransform, bool allowDepthWrite)
{
    if (!batch.vertexShader_ || !batch.pixelShader_ || !batch.pass_ || !batch.material_)
        return false;
    // A variation that failed to compile stays failed: skip without asking the device again.
    if (batch.vertexShader_->HasCompileFailed() || batch.pixelShader_->HasCompileFailed())
        return false;
    graphics_->SetShaders(batch.vertexShader_, batch.pixelShader_);
    ShaderProgram* program = graphics_->GetShaderProgram();
    // Both shaders may have compiled and still not link into a program.
    if (!program)
        return false;
    const Pass* pass = batch.pass_;
    const Material* material = batch.material_;
    graphics_->SetBlendMode(pass->GetBlendMode(), pass->GetAlphaToCoverage() || material->GetAlphaToCoverage());
    graphics_->SetDepthTest(pass->GetDepthTestMode());
    // Both have to agree: the pass can turn depth writing off, and so can the caller for a whole
    // queue.
    graphics_->SetDepthWrite(pass->GetDepthWrite() && allowDepthWrite);
    // A negative cull mode in the pass leaves the choice to the material, which has a separate
    // mode for shadow maps.
    CullMode cull = pass->GetCullMode() >= 0 ? (CullMode)pass->GetCullMode()
                    : inShadowPass_          ? material->GetShadowCullMode()
                                             : material->GetCullMode();
    // A mirrored view turns front faces into back faces, so the two modes swap; CULL_NONE stays as
    // it is.
    if (camera->GetReverseCulling())
        cull = cull == CULL_CCW ? CULL_CW : cull == CULL_CW ? CULL_CCW : CULL_NONE;
    graphics_->SetCullMode(cull);
    // A camera set to anything but solid, such as wireframe, overrides every material.
    graphics_->SetFillMode(camera->GetFillMode() != FILL_SOLID ? camera->GetFillMode() : material->GetFillMode());
    // While a shadow map is drawn, the bias comes from the shadow settings and replaces the
    // material's own.
    if (inShadowPass_)
        graphics_->SetDepthBias(shadowConstantBias_, shadowSlopeBias_);
    else
        graphics_->SetDepthBias(material->GetDepthConstantBias(), material->GetDepthSlopeScaledBias());

    // Comes after SetShaders because the parameters are bound for the linked program found above.
    parameters_.Bind(batch, camera, program, setModelTransform);
    return true;
}

// Adds to the statistics that Render resets at its start, so they cover one Render call.
void View::OnBatchDrawn(unsigned batches, unsigned primitives)
{
    numBatches_ += batches;
    numPrimitives_ += primitives;
}

void View::OnBatchSkipped(unsigned batches)
{
    numSkippedBatches_ += batches;
}

} // namespace Kelo
