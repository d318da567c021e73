#pragma once

#include "graphics/GraphicsDefs.h"
#include "math/Frustum.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Ray.h"
#include "math/Vector2.h"
#include "render/Drawable.h"
#include "scene/Component.h"

namespace Kelo
{

inline constexpr float DEFAULT_NEARCLIP = 0.1f;
inline constexpr float DEFAULT_FARCLIP = 1000.0f;
inline constexpr float DEFAULT_CAMERA_FOV = 45.0f;
inline constexpr float DEFAULT_ORTHOSIZE = 20.0f;

/// Renderer features a camera can switch off for its views.
enum ViewOverrideFlags : unsigned
{
    VO_NONE = 0x0,
    VO_LOW_MATERIAL_QUALITY = 0x1,
    VO_DISABLE_SHADOWS = 0x2,
    VO_DISABLE_OCCLUSION = 0x4
};

/// A camera on a node: looks along the node's +Z with +X to its right. Perspective (vertical field
/// of view, default 45 degrees) or orthographic (orthographic size = view height in world units);
/// zoom narrows either. The aspect ratio follows the viewport unless set explicitly.
class Camera : public Component
{
    KELO_OBJECT(Camera, Component);

public:
    explicit Camera(Context* context);
    ~Camera() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnMarkedDirty(Node* node) override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    void SetNearClip(float nearClip);
    void SetFarClip(float farClip);
    void SetFov(float fov);
    void SetOrthoSize(float orthoSize);
    /// Orthographic size from a view size: height becomes the size, width sets the aspect ratio.
    void SetOrthoSize(const Vector2& orthoSize);
    /// Sets the ratio and stops following the viewport's.
    void SetAspectRatio(float aspectRatio);
    void SetAutoAspectRatio(bool enable);
    /// Used by the renderer for automatic aspect ratios; keeps the automatic flag.
    void SetAspectRatioInternal(float aspectRatio);
    void SetZoom(float zoom);
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetViewOverrideFlags(unsigned flags);
    void SetFillMode(FillMode mode);
    void SetOrthographic(bool enable);
    /// Offset of the projection centre in normalised screen units (for off-axis views).
    void SetProjectionOffset(const Vector2& offset);
    /// Render the world mirrored about a plane (water reflections).
    void SetUseReflection(bool enable);
    void SetReflectionPlane(const Plane& plane);
    /// Clip geometry behind a world-space plane while this camera draws.
    void SetUseClipping(bool enable);
    void SetClipPlane(const Plane& plane);
    /// Mirror the projection vertically (rendering into textures).
    void SetFlipVertical(bool enable);

    float GetNearClip() const;
    float GetFarClip() const { return farClip_; }
    float GetFov() const { return fov_; }
    float GetOrthoSize() const { return orthoSize_; }
    float GetAspectRatio() const { return aspectRatio_; }
    bool GetAutoAspectRatio() const { return autoAspectRatio_; }
    float GetZoom() const { return zoom_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetViewOverrideFlags() const { return viewOverrideFlags_; }
    FillMode GetFillMode() const { return fillMode_; }
    bool IsOrthographic() const { return orthographic_; }
    const Vector2& GetProjectionOffset() const { return projectionOffset_; }
    bool GetUseReflection() const { return useReflection_; }
    const Plane& GetReflectionPlane() const { return reflectionPlane_; }
    bool GetUseClipping() const { return useClipping_; }
    const Plane& GetClipPlane() const { return clipPlane_; }
    bool GetFlipVertical() const { return flipVertical_; }
    /// Faces seen mirrored by the reflection: cull modes swap (Graphics handles the render-target flip).
    bool GetReverseCulling() const { return useReflection_; }

    /// World-to-view transform (reflection included).
    const Matrix3x4& GetView() const;
    /// Projection into OpenGL clip space (vertical flip included).
    Matrix4 GetProjection() const;
    /// Projection without the render-target flip (what the screen shows).
    Matrix4 GetGPUProjection() const { return GetProjection(); }
    /// World-space view frustum.
    const Frustum& GetFrustum() const;
    /// Frustum between other near and far distances.
    Frustum GetSplitFrustum(float nearClip, float farClip) const;
    /// View-space frustum.
    Frustum GetViewSpaceFrustum() const;
    /// Half the view size at the given view depth: (half width, half height).
    Vector2 GetHalfViewSize(float depth) const;
    /// Inverse of GetView: the effective camera placement in the world.
    Matrix3x4 GetEffectiveWorldTransform() const;

    /// Ray from the camera through a normalised screen point (0..1, y down).
    Ray GetScreenRay(float x, float y) const;
    /// Normalised screen position (0..1, y down) of a world point. Points behind the camera land
    /// outside the 0..1 range on the side they lie.
    Vector2 WorldToScreenPoint(const Vector3& worldPos) const;
    /// World point at a normalised screen position; z is the view depth (distance along the view axis).
    Vector3 ScreenToWorldPoint(const Vector3& screenPos) const;

    /// Distance to a world point (depth along the view axis for orthographic cameras).
    float GetDistance(const Vector3& worldPos) const;
    /// Distance used for level-of-detail choice, corrected by scale and biases. Inline: views ask
    /// it for every drawable in sight.
    float GetLodDistance(float distance, float scale, float bias) const
    {
        const float d = Max(lodBias_ * bias * scale * zoom_, M_EPSILON);
        return orthographic_ ? orthoSize_ / d : distance / d;
    }
    /// View-space depth of a world point.
    float GetDepth(const Vector3& worldPos) const;

private:
    void MarkViewDirty();
    void MarkProjectionDirty();

    mutable Matrix3x4 view_;
    mutable Frustum frustum_;
    mutable bool viewDirty_{true};
    mutable bool frustumDirty_{true};
    float nearClip_{DEFAULT_NEARCLIP};
    float farClip_{DEFAULT_FARCLIP};
    float fov_{DEFAULT_CAMERA_FOV};
    float orthoSize_{DEFAULT_ORTHOSIZE};
    float aspectRatio_{1.0f};
    float zoom_{1.0f};
    float lodBias_{1.0f};
    unsigned viewMask_{DEFAULT_VIEWMASK};
    unsigned viewOverrideFlags_{VO_NONE};
    FillMode fillMode_{FILL_SOLID};
    Vector2 projectionOffset_;
    Plane reflectionPlane_{Vector3::UP, Vector3::ZERO};
    Plane clipPlane_{Vector3::UP, Vector3::ZERO};
    Matrix3x4 reflectionMatrix_;
    bool autoAspectRatio_{true};
    bool orthographic_{false};
    bool useReflection_{false};
    bool useClipping_{false};
    bool flipVertical_{false};

public:
    // Attribute accessors.
    Vector4 GetReflectionPlaneAttr() const { return reflectionPlane_.ToVector4(); }
    void SetReflectionPlaneAttr(const Vector4& value) { SetReflectionPlane(Plane(value)); }
    Vector4 GetClipPlaneAttr() const { return clipPlane_.ToVector4(); }
    void SetClipPlaneAttr(const Vector4& value) { SetClipPlane(Plane(value)); }
    int GetFillModeAttr() const { return (int)fillMode_; }
    void SetFillModeAttr(int value) { SetFillMode((FillMode)Clamp(value, 0, 2)); }
    int GetViewMaskAttr() const { return (int)viewMask_; }
    void SetViewMaskAttr(int value) { SetViewMask((unsigned)value); }
    int GetViewOverrideFlagsAttr() const { return (int)viewOverrideFlags_; }
    void SetViewOverrideFlagsAttr(int value) { SetViewOverrideFlags((unsigned)value); }
};

} // namespace Kelo
