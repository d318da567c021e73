#pragma once

#include "math/Color.h"
#include "render/Drawable.h"

namespace Kelo
{

inline const Color DEFAULT_AMBIENT_COLOR(0.1f, 0.1f, 0.1f);
inline const Color DEFAULT_FOG_COLOR(0.0f, 0.0f, 0.0f);
inline constexpr float DEFAULT_FOG_START = 250.0f;
inline constexpr float DEFAULT_FOG_END = 1000.0f;

/// A box (in the node's space) of ambient light and linear fog. The zone with the highest priority
/// that holds the camera sets the view's fog and background; each object takes the zone holding
/// its centre. Where no zone applies the renderer's default zone does: ambient 0.1 grey, black fog
/// from 250 to 1000 units.
class Zone : public Drawable
{
    KELO_OBJECT(Zone, Drawable);

public:
    explicit Zone(Context* context);
    ~Zone() override;

    static void RegisterObject(Context* context);

    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    void SetBoundingBox(const BoundingBox& box);
    void SetAmbientColor(const Color& color);
    void SetFogColor(const Color& color);
    void SetFogStart(float start);
    void SetFogEnd(float end);
    void SetPriority(int priority);
    /// Objects inside take this zone even when their own zone mask or priority says otherwise.
    void SetOverride(bool enable);

    const Color& GetAmbientColor() const { return ambientColor_; }
    const Color& GetFogColor() const { return fogColor_; }
    float GetFogStart() const { return fogStart_; }
    float GetFogEnd() const { return fogEnd_; }
    int GetPriority() const { return priority_; }
    bool GetOverride() const { return override_; }
    /// Whether a world point lies inside the zone's box.
    bool IsInside(const Vector3& point) const;
    /// Changes whenever the zone's box or place does (numbers are never reused), so that views can
    /// tell that the zones they assigned are still the same.
    unsigned GetRevision() const { return revision_; }

    Vector3 GetBoundsMinAttr() const { return boundingBox_.min_; }
    Vector3 GetBoundsMaxAttr() const { return boundingBox_.max_; }
    void SetBoundsMinAttr(const Vector3& value);
    void SetBoundsMaxAttr(const Vector3& value);
    int GetZoneMaskAttr() const { return (int)zoneMask_; }
    void SetZoneMaskAttr(int value) { SetZoneMask((unsigned)value); }

protected:
    void OnWorldBoundingBoxUpdate() override;

    Color ambientColor_{DEFAULT_AMBIENT_COLOR};
    Color fogColor_{DEFAULT_FOG_COLOR};
    float fogStart_{DEFAULT_FOG_START};
    float fogEnd_{DEFAULT_FOG_END};
    int priority_{0};
    bool override_{false};
    Matrix3x4 inverseWorld_;
    unsigned revision_;
};

} // namespace Kelo
