/*
 * Keeps a box in node space together with its ambient and fog settings, and answers whether a
 * world point lies in it. Changes to the box or the node reach OnWorldBoundingBoxUpdate(), which
 * caches the inverse transform and takes a new revision number. IsInside() depends on that cache,
 * so it asks for the world box first. The colour, fog, priority and override setters only store
 * values and leave the revision alone.
 */
#include "render/Zone.h"

#include "core/Context.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"

namespace Kelo
{

namespace
{
const BoundingBox DEFAULT_ZONE_BOX(Vector3(-10.0f, -10.0f, -10.0f), Vector3(10.0f, 10.0f, 10.0f));

unsigned NextRevision()
{
    // One counter serves all zones, so a revision also tells one zone from another. The first
    // number given out is 1.
    static unsigned last = 0;
    return ++last;
}
} // namespace

Zone::Zone(Context* context) : Drawable(context, DRAWABLE_ZONE), revision_(NextRevision())
{
    // The same box is the attribute default in RegisterObject(), so the two agree for a new zone.
    boundingBox_ = DEFAULT_ZONE_BOX;
}

Zone::~Zone() = default;

void Zone::RegisterObject(Context* context)
{
    context->RegisterFactory<Zone>("Scene");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Min", VAR_VECTOR3, GetBoundsMinAttr, SetBoundsMinAttr, DEFAULT_ZONE_BOX.min_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Bounding Box Max", VAR_VECTOR3, GetBoundsMaxAttr, SetBoundsMaxAttr, DEFAULT_ZONE_BOX.max_,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Ambient Color", VAR_COLOR, GetAmbientColor, SetAmbientColor, DEFAULT_AMBIENT_COLOR,
                            AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fog Color", VAR_COLOR, GetFogColor, SetFogColor, DEFAULT_FOG_COLOR, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fog Start", VAR_FLOAT, GetFogStart, SetFogStart, DEFAULT_FOG_START, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Fog End", VAR_FLOAT, GetFogEnd, SetFogEnd, DEFAULT_FOG_END, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Priority", VAR_INT, GetPriority, SetPriority, 0, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Override Mode", VAR_BOOL, GetOverride, SetOverride, false, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Zone Mask", VAR_INT, GetZoneMaskAttr, SetZoneMaskAttr, (int)DEFAULT_ZONEMASK, AM_DEFAULT);
}

void Zone::SetBoundingBox(const BoundingBox& box)
{
    boundingBox_ = box;
    OnBoundingBoxChanged();
}

void Zone::SetBoundsMinAttr(const Vector3& value)
{
    // Replaces one corner and keeps the other: going from -10..10 to 20..30 passes through min 20
    // with max 10 until the second attribute is set.
    SetBoundingBox(BoundingBox(value, boundingBox_.max_));
}

void Zone::SetBoundsMaxAttr(const Vector3& value)
{
    SetBoundingBox(BoundingBox(boundingBox_.min_, value));
}

void Zone::SetAmbientColor(const Color& color)
{
    ambientColor_ = color;
}

void Zone::SetFogColor(const Color& color)
{
    fogColor_ = color;
}

void Zone::SetFogStart(float start)
{
    // Not compared with fogEnd_, so start and end can be set in either order.
    fogStart_ = Max(start, 0.0f);
}

void Zone::SetFogEnd(float end)
{
    fogEnd_ = Max(end, 0.0f);
}

void Zone::SetPriority(int priority)
{
    priority_ = priority;
}

void Zone::SetOverride(bool enable)
{
    override_ = enable;
}

void Zone::OnWorldBoundingBoxUpdate()
{
    Drawable::OnWorldBoundingBoxUpdate();
    inverseWorld_ = node_ ? node_->GetWorldTransform().Inverse() : Matrix3x4::IDENTITY;
    // GetRevision() just returns this stored number, so a change shows there only once this update
    // has run.
    revision_ = NextRevision();
}

bool Zone::IsInside(const Vector3& point) const
{
    // Called for its side effect, as the result is dropped: a pending update must refresh
    // inverseWorld_ before it is used below.
    const_cast<Zone*>(this)->GetWorldBoundingBox();
    // Testing in node space respects the zone's rotation. For an unrotated, unscaled node at x =
    // 100, a point at x = 105 is tested as 5.
    return boundingBox_.IsInside(inverseWorld_ * point) != OUTSIDE;
}

void Zone::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug && node_)
        debug->AddBoundingBox(boundingBox_, node_->GetWorldTransform(), Color::GREEN, depthTest);
}

} // namespace Kelo
