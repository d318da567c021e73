/*
 * Turns a node's placement and a set of lens settings into the matrices, frustums and screen/world
 * conversions that a view needs. The view matrix and the world-space frustum are cached in mutable
 * fields behind two dirty flags: setters and node movement raise the flags, and the const getters
 * rebuild on demand. The projection has no cache and is built anew on each request, so settings
 * that only it reads raise no flag. Reflection is folded into the view side, while projection
 * offset and vertical flip live in the projection.
 */
#include "render/Camera.h"

#include "core/Context.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"

namespace Kelo
{

namespace
{
// The attribute stores a position in this list, so the order has to agree with FillMode.
// SetFillModeAttr clamps to 0..2, which covers the three names; a new mode needs both changed. The
// null entry ends the list.
const char* fillModeNames[] = {"Solid", "Wireframe", "Point", nullptr};
constexpr float M_MIN_NEARCLIP = 0.01f;
constexpr float M_MAX_FOV = 160.0f;
} // namespace

Camera::Camera(Context* context) : Component(context)
{
    // The plane has a default in the class but the matrix derived from it does not, so it is
    // computed here. Without this, turning reflection on before setting a plane would use a matrix
    // that does not match it.
    reflectionMatrix_ = reflectionPlane_.ReflectionMatrix();
}

Camera::~Camera() = default;

void Camera::RegisterObject(Context* context)
{
    context->RegisterFactory<Camera>("Scene");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Near Clip", VAR_FLOAT, GetNearClip, SetNearClip, DEFAULT_NEARCLIP, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Far Clip", VAR_FLOAT, GetFarClip, SetFarClip, DEFAULT_FARCLIP, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("FOV", VAR_FLOAT, GetFov, SetFov, DEFAULT_CAMERA_FOV, AM_DEFAULT);
    // Goes through the internal setter so that loading a stored ratio does not switch the
    // automatic flag off; that flag is an attribute of its own.
    KELO_ACCESSOR_ATTRIBUTE("Aspect Ratio", VAR_FLOAT, GetAspectRatio, SetAspectRatioInternal, 1.0f, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Fill Mode", GetFillModeAttr, SetFillModeAttr, fillModeNames, FILL_SOLID, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Auto Aspect Ratio", VAR_BOOL, GetAutoAspectRatio, SetAutoAspectRatio, true, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Orthographic", VAR_BOOL, IsOrthographic, SetOrthographic, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Orthographic Size", VAR_FLOAT, GetOrthoSize, SetOrthoSize, DEFAULT_ORTHOSIZE, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Zoom", VAR_FLOAT, GetZoom, SetZoom, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("LOD Bias", VAR_FLOAT, GetLodBias, SetLodBias, 1.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("View Mask", VAR_INT, GetViewMaskAttr, SetViewMaskAttr, (int)DEFAULT_VIEWMASK, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("View Override Flags", VAR_INT, GetViewOverrideFlagsAttr, SetViewOverrideFlagsAttr, 0,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Projection Offset", VAR_VECTOR2, GetProjectionOffset, SetProjectionOffset, Vector2::ZERO,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Reflection Plane", VAR_VECTOR4, GetReflectionPlaneAttr, SetReflectionPlaneAttr,
                            Vector4(0.0f, 1.0f, 0.0f, 0.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Clip Plane", VAR_VECTOR4, GetClipPlaneAttr, SetClipPlaneAttr,
                            Vector4(0.0f, 1.0f, 0.0f, 0.0f), AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Use Reflection", VAR_BOOL, GetUseReflection, SetUseReflection, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Use Clipping", VAR_BOOL, GetUseClipping, SetUseClipping, false, AM_DEFAULT);
}

void Camera::OnNodeSet(Node* node)
{
    // Listening is what brings OnMarkedDirty calls when the node moves; without it the cached view
    // would stay at the old placement.
    if (node)
        node->AddListener(this);
    // Also needed when the node is taken away, because the view then falls back to the identity
    // placement.
    MarkViewDirty();
}

void Camera::OnMarkedDirty(Node*)
{
    MarkViewDirty();
}

// The frustum is kept in world space, so a change of placement makes it stale together with the
// view matrix.
void Camera::MarkViewDirty()
{
    viewDirty_ = true;
    frustumDirty_ = true;
}

// Lens changes leave the view matrix valid, so only the frustum is rebuilt.
void Camera::MarkProjectionDirty()
{
    frustumDirty_ = true;
}

// The floor of 0.01 keeps the perspective near plane in front of the eye: a request for 0 or -5 is
// stored as 0.01.
void Camera::SetNearClip(float nearClip)
{
    nearClip_ = Max(nearClip, M_MIN_NEARCLIP);
    MarkProjectionDirty();
}

void Camera::SetFarClip(float farClip)
{
    farClip_ = Max(farClip, M_MIN_NEARCLIP);
    MarkProjectionDirty();
}

// Degrees, limited to 0..160, so 200 is stored as 160. The tangent of half the angle sets the view
// size and would grow without bound towards 180.
void Camera::SetFov(float fov)
{
    fov_ = Clamp(fov, 0.0f, M_MAX_FOV);
    MarkProjectionDirty();
}

void Camera::SetOrthoSize(float orthoSize)
{
    orthoSize_ = orthoSize;
    MarkProjectionDirty();
}

void Camera::SetOrthoSize(const Vector2& orthoSize)
{
    // The size given here fixes the ratio, so the viewport must no longer overwrite it.
    autoAspectRatio_ = false;
    orthoSize_ = orthoSize.y_;
    // A size of (40, 20) gives an orthographic size of 20 and a ratio of 2. Zero height would
    // divide by zero and gives a ratio of 1 instead.
    aspectRatio_ = orthoSize.y_ != 0.0f ? orthoSize.x_ / orthoSize.y_ : 1.0f;
    MarkProjectionDirty();
}

void Camera::SetAspectRatio(float aspectRatio)
{
    autoAspectRatio_ = false;
    SetAspectRatioInternal(aspectRatio);
}

void Camera::SetAutoAspectRatio(bool enable)
{
    autoAspectRatio_ = enable;
}

void Camera::SetAspectRatioInternal(float aspectRatio)
{
    // Zero and negative ratios are ignored and the previous one stays. An unchanged ratio returns
    // early, so repeated calls with the same viewport shape do not force a frustum rebuild.
    if (aspectRatio > 0.0f && aspectRatio != aspectRatio_)
    {
        aspectRatio_ = aspectRatio;
        MarkProjectionDirty();
    }
}

void Camera::SetZoom(float zoom)
{
    // View sizes are divided by zoom, so it is held above zero.
    zoom_ = Max(zoom, M_EPSILON);
    MarkProjectionDirty();
}

void Camera::SetLodBias(float bias)
{
    // GetLodDistance divides by a product that contains this bias. Neither the view nor the
    // frustum depends on it, so nothing is marked dirty.
    lodBias_ = Max(bias, M_EPSILON);
}

void Camera::SetViewMask(unsigned mask)
{
    viewMask_ = mask;
}

void Camera::SetViewOverrideFlags(unsigned flags)
{
    viewOverrideFlags_ = flags;
}

void Camera::SetFillMode(FillMode mode)
{
    fillMode_ = mode;
}

void Camera::SetOrthographic(bool enable)
{
    orthographic_ = enable;
    MarkProjectionDirty();
}

void Camera::SetProjectionOffset(const Vector2& offset)
{
    projectionOffset_ = offset;
}

// The mirror is part of the view matrix, so switching it invalidates the view as well as the
// frustum.
void Camera::SetUseReflection(bool enable)
{
    useReflection_ = enable;
    MarkViewDirty();
}

void Camera::SetReflectionPlane(const Plane& plane)
{
    reflectionPlane_ = plane;
    // The matrix is derived once here, since GetView and GetEffectiveWorldTransform both use it.
    // Plane and matrix must change together.
    reflectionMatrix_ = plane.ReflectionMatrix();
    MarkViewDirty();
}

void Camera::SetUseClipping(bool enable)
{
    useClipping_ = enable;
}

void Camera::SetClipPlane(const Plane& plane)
{
    clipPlane_ = plane;
}

void Camera::SetFlipVertical(bool enable)
{
    flipVertical_ = enable;
}

float Camera::GetNearClip() const
{
    // An orthographic view needs no positive near plane; depth starts at the camera.
    return orthographic_ ? 0.0f : nearClip_;
}

const Matrix3x4& Camera::GetView() const
{
    if (viewDirty_)
    {
        // Scale does not change how the camera sees.
        const Matrix3x4 world =
            node_ ? Matrix3x4(node_->GetWorldPosition(), node_->GetWorldRotation(), 1.0f) : Matrix3x4::IDENTITY;
        // Inverting mirror times placement equals mirroring a world point first and then applying
        // the ordinary view, because a reflection is its own inverse. The product must stay the
        // same as in GetEffectiveWorldTransform, or the view and the frustum would disagree.
        view_ = useReflection_ ? (reflectionMatrix_ * world).Inverse() : world.Inverse();
        viewDirty_ = false;
    }
    return view_;
}

Matrix3x4 Camera::GetEffectiveWorldTransform() const
{
    const Matrix3x4 world =
        node_ ? Matrix3x4(node_->GetWorldPosition(), node_->GetWorldRotation(), 1.0f) : Matrix3x4::IDENTITY;
    return useReflection_ ? reflectionMatrix_ * world : world;
}

Matrix4 Camera::GetProjection() const
{
    Matrix4 projection;
    if (orthographic_)
    {
        // Full view height after zoom: size 20 at zoom 2 shows 10 units, and a ratio of 1.5 makes
        // that 15 wide.
        const float h = orthoSize_ / zoom_;
        projection = Matrix4::Orthographic(h * aspectRatio_, h, GetNearClip(), farClip_);
    }
    else
        projection = Matrix4::Perspective(fov_, aspectRatio_, nearClip_, farClip_, zoom_);
    // Off-axis shift: move clip-space x/y proportionally to w.
    if (projectionOffset_ != Vector2::ZERO)
    {
        // Clip space spans 2 units across the screen, hence the doubling: an offset of 0.25 moves
        // the image by 0.5 in clip x, a quarter of the screen width. Adding multiples of the w row
        // makes the shift survive the perspective division unchanged at every depth.
        const float ox = projectionOffset_.x_ * 2.0f;
        const float oy = projectionOffset_.y_ * 2.0f;
        projection.m00_ += ox * projection.m30_;
        projection.m01_ += ox * projection.m31_;
        projection.m02_ += ox * projection.m32_;
        projection.m03_ += ox * projection.m33_;
        projection.m10_ += oy * projection.m30_;
        projection.m11_ += oy * projection.m31_;
        projection.m12_ += oy * projection.m32_;
        projection.m13_ += oy * projection.m33_;
    }
    // Negating the y row mirrors the finished image, so it comes after the offset and turns that
    // over too. Negating the row again restores the upright projection, which the screen
    // conversions below rely on.
    if (flipVertical_)
    {
        projection.m10_ = -projection.m10_;
        projection.m11_ = -projection.m11_;
        projection.m12_ = -projection.m12_;
        projection.m13_ = -projection.m13_;
    }
    return projection;
}

// A perspective view grows with depth: at depth 10 with a field of view of 90, zoom 1 and ratio
// 1.5 the result is (15, 10). An orthographic view ignores depth, which is why callers below pass
// a plain 1.
Vector2 Camera::GetHalfViewSize(float depth) const
{
    if (orthographic_)
    {
        const float h = orthoSize_ * 0.5f / zoom_;
        return Vector2(h * aspectRatio_, h);
    }
    const float h = depth * Tan(fov_ * 0.5f) / zoom_;
    return Vector2(h * aspectRatio_, h);
}

const Frustum& Camera::GetFrustum() const
{
    // Only the frustum flag is cleared here; GetView clears its own. While the view is still
    // dirty, the frustum is therefore rebuilt on each call.
    if (frustumDirty_ || viewDirty_)
    {
        const Matrix3x4 world = GetEffectiveWorldTransform();
        if (orthographic_)
        {
            const Vector2 half = GetHalfViewSize(1.0f);
            frustum_.Define(Vector3(half.x_, half.y_, GetNearClip()), Vector3(half.x_, half.y_, farClip_), world);
        }
        else
            frustum_.Define(fov_, aspectRatio_, zoom_, nearClip_, farClip_, world);
        frustumDirty_ = false;
    }
    return frustum_;
}

Frustum Camera::GetSplitFrustum(float nearClip, float farClip) const
{
    Frustum ret;
    nearClip = Max(nearClip, GetNearClip());
    farClip = Min(farClip, farClip_);
    // The range is first cut to the camera's own. With clips 0.1 and 1000, a request for 500..2000
    // gives 500..1000, while 1200..1500 would end before it starts and collapses to a flat slice
    // at 1200.
    if (farClip < nearClip)
        farClip = nearClip;
    const Matrix3x4 world = GetEffectiveWorldTransform();
    if (orthographic_)
    {
        const Vector2 half = GetHalfViewSize(1.0f);
        ret.Define(Vector3(half.x_, half.y_, nearClip), Vector3(half.x_, half.y_, farClip), world);
    }
    else
        ret.Define(fov_, aspectRatio_, zoom_, nearClip, farClip, world);
    return ret;
}

// Defined without a world transform, so node placement and reflection have no influence on it.
Frustum Camera::GetViewSpaceFrustum() const
{
    Frustum ret;
    if (orthographic_)
    {
        const Vector2 half = GetHalfViewSize(1.0f);
        ret.Define(Vector3(half.x_, half.y_, GetNearClip()), Vector3(half.x_, half.y_, farClip_));
    }
    else
        ret.Define(fov_, aspectRatio_, zoom_, nearClip_, farClip_);
    return ret;
}

Ray Camera::GetScreenRay(float x, float y) const
{
    // The screen is what the unflipped projection shows.
    Matrix4 projection = GetProjection();
    if (flipVertical_)
    {
        projection.m10_ = -projection.m10_;
        projection.m11_ = -projection.m11_;
        projection.m12_ = -projection.m12_;
        projection.m13_ = -projection.m13_;
    }
    const Matrix4 viewProjInverse = (projection * GetView()).Inverse();
    // Maps 0..1 with y down to -1..1 with y up: (0.5, 0.25) becomes (0, 0.5).
    const float cx = 2.0f * x - 1.0f;
    const float cy = 1.0f - 2.0f * y;
    // The ray starts on the near plane, not at the camera position. ScreenToWorldPoint depends on
    // that when it subtracts the near distance.
    const Vector3 nearPoint = viewProjInverse * Vector3(cx, cy, -1.0f);
    const Vector3 farPoint = viewProjInverse * Vector3(cx, cy, 1.0f);
    return Ray(nearPoint, farPoint - nearPoint);
}

Vector2 Camera::WorldToScreenPoint(const Vector3& worldPos) const
{
    const Vector3 eyePos = GetView() * worldPos;
    Vector2 ret;
    // A perspective projection divides by depth, so points at or behind the eye plane would come
    // out mirrored or infinite. An orthographic one has no such division and takes any depth.
    if (orthographic_ || eyePos.z_ > 0.0f)
    {
        Matrix4 projection = GetProjection();
        if (flipVertical_)
        {
            projection.m10_ = -projection.m10_;
            projection.m11_ = -projection.m11_;
            projection.m12_ = -projection.m12_;
            projection.m13_ = -projection.m13_;
        }
        const Vector3 clip = projection * eyePos;
        ret = Vector2(clip.x_, clip.y_);
    }
    else
    {
        // Behind the camera: push the point off screen on its side.
        ret.x_ = eyePos.x_ < 0.0f ? -2.0f : 2.0f;
        // After the mapping below, 2 and -2 end up at 1.5 and -0.5, both outside the visible 0..1
        // range.
        ret.y_ = eyePos.y_ < 0.0f ? -2.0f : 2.0f;
    }
    return Vector2(ret.x_ * 0.5f + 0.5f, 0.5f - ret.y_ * 0.5f);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPos) const
{
    const Ray ray = GetScreenRay(screenPos.x_, screenPos.y_);
    // A w of 0 leaves translation out, so only the direction is turned into view space. Its z
    // tells how much view depth one step along the ray gains.
    const Vector3 viewDir = GetView() * Vector4(ray.direction_, 0.0f);
    if (viewDir.z_ <= 0.0f)
        return ray.origin_;
    // Converts depth to ray length. With a near clip of 0.1, a wanted depth of 10.1 leaves 10 to
    // cover; at a direction z of 0.8 that takes 12.5 steps. Depths in front of the near plane
    // yield the point on that plane.
    const float rayDistance = Max(screenPos.z_ - GetNearClip(), 0.0f) / viewDir.z_;
    return ray.origin_ + ray.direction_ * rayDistance;
}

float Camera::GetDistance(const Vector3& worldPos) const
{
    if (!orthographic_)
    {
        const Vector3 cameraPos = node_ ? node_->GetWorldPosition() : Vector3::ZERO;
        return (worldPos - cameraPos).Length();
    }
    // Orthographic rays are parallel, so only depth counts; the absolute value keeps points behind
    // the camera positive, unlike GetDepth.
    return Abs((GetView() * worldPos).z_);
}

float Camera::GetDepth(const Vector3& worldPos) const
{
    return (GetView() * worldPos).z_;
}

void Camera::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug)
        debug->AddFrustum(GetFrustum(), Color::WHITE, depthTest);
}

} // namespace Kelo
