/*
 * Resolves a screen rectangle against the size of the render target and uses it to convert between
 * window pixels and the 0..1 coordinates the camera works in. The picking methods share one path:
 * fetch the camera, get the effective rectangle for the current target size, then scale into or
 * out of it. The rectangle is resolved on each call, so a resized window needs no update here.
 * Scene and cameras are weakly held and may become null, while the render path is kept alive by
 * the viewport.
 */
#include "render/Viewport.h"

#include "graphics/Graphics.h"
#include "render/Camera.h"
#include "render/RenderPath.h"
#include "render/Renderer.h"
#include "resource/XMLFile.h"
#include "scene/Scene.h"

namespace Kelo
{

Viewport::Viewport(Context* context) : Object(context)
{
}

Viewport::Viewport(Context* context, Scene* scene, Camera* camera, RenderPath* renderPath)
    : Object(context), scene_(scene), camera_(camera), renderPath_(renderPath)
{
}

Viewport::Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect, RenderPath* renderPath)
    : Object(context), scene_(scene), camera_(camera), rect_(rect), renderPath_(renderPath)
{
}

Viewport::~Viewport() = default;

void Viewport::SetScene(Scene* scene)
{
    scene_ = scene;
}

void Viewport::SetCamera(Camera* camera)
{
    camera_ = camera;
}

void Viewport::SetCullCamera(Camera* camera)
{
    cullCamera_ = camera;
}

void Viewport::SetRect(const IntRect& rect)
{
    rect_ = rect;
}

void Viewport::SetRenderPath(RenderPath* renderPath)
{
    renderPath_ = renderPath;
}

bool Viewport::SetRenderPath(XMLFile* file)
{
    // Loaded into a fresh object, so a failed load leaves the current path in place.
    SharedPtr<RenderPath> path(new RenderPath());
    if (!path->Load(file))
        return false;
    renderPath_ = path;
    return true;
}

Scene* Viewport::GetScene() const
{
    return scene_.Get();
}

Camera* Viewport::GetCamera() const
{
    return camera_.Get();
}

Camera* Viewport::GetCullCamera() const
{
    return cullCamera_.Get();
}

RenderPath* Viewport::GetRenderPath() const
{
    if (renderPath_)
        return renderPath_;
    // Looked up on each call, so a later change of the renderer's default takes effect here.
    // Without a renderer the result is null.
    auto* renderer = GetSubsystem<Renderer>();
    return renderer ? renderer->GetDefaultRenderPath() : nullptr;
}

IntRect Viewport::GetEffectiveRect(const IntVector2& targetSize) const
{
    // Tested before Empty(), because a rectangle of zeros has no area either and would otherwise
    // show nothing.
    if (rect_ == IntRect::ZERO)
        return IntRect(0, 0, targetSize.x_, targetSize.y_);
    // A rectangle turned inside out (a corner computed from a window too small for it) shows
    // nothing rather than the whole target.
    if (rect_.Empty())
        return IntRect(0, 0, 0, 0);
    IntRect rect = rect_;
    // Each far edge is clamped from its already clamped near edge, so the size cannot turn
    // negative: 900..1000 on a target 800 wide becomes 800..800.
    rect.left_ = Clamp(rect.left_, 0, targetSize.x_);
    rect.right_ = Clamp(rect.right_, rect.left_, targetSize.x_);
    rect.top_ = Clamp(rect.top_, 0, targetSize.y_);
    rect.bottom_ = Clamp(rect.bottom_, rect.top_, targetSize.y_);
    return rect;
}

IntVector2 Viewport::GetTargetSize() const
{
    auto* graphics = GetSubsystem<Graphics>();
    return graphics ? graphics->GetSize() : IntVector2(1, 1);
}

Ray Viewport::GetScreenRay(int x, int y) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return Ray();
    const IntRect rect = GetEffectiveRect(GetTargetSize());
    // With left 400 and width 400, x = 600 gives 0.5. Pixels outside the rectangle give values
    // outside 0..1, and an empty rectangle uses the centre instead of dividing by zero.
    const float fx = rect.Width() > 0 ? (float)(x - rect.left_) / (float)rect.Width() : 0.5f;
    const float fy = rect.Height() > 0 ? (float)(y - rect.top_) / (float)rect.Height() : 0.5f;
    return camera->GetScreenRay(fx, fy);
}

IntVector2 Viewport::WorldToScreenPoint(const Vector3& worldPos) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return IntVector2::ZERO;
    const IntRect rect = GetEffectiveRect(GetTargetSize());
    const Vector2 screen = camera->WorldToScreenPoint(worldPos);
    // The cast drops the fraction towards zero, and points outside the rectangle are not clamped
    // to it.
    return IntVector2(rect.left_ + (int)(screen.x_ * (float)rect.Width()),
                      rect.top_ + (int)(screen.y_ * (float)rect.Height()));
}

Vector3 Viewport::ScreenToWorldPoint(int x, int y, float depth) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return Vector3::ZERO;
    const IntRect rect = GetEffectiveRect(GetTargetSize());
    const float fx = rect.Width() > 0 ? (float)(x - rect.left_) / (float)rect.Width() : 0.5f;
    const float fy = rect.Height() > 0 ? (float)(y - rect.top_) / (float)rect.Height() : 0.5f;
    return camera->ScreenToWorldPoint(Vector3(fx, fy, depth));
}

} // namespace Kelo
