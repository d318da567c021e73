#pragma once

#include "math/BoundingBox.h"
#include "scene/Component.h"

namespace Kelo
{

/// A box (in the node's space) whose walkable ground gets an area id; query filters and crowds
/// weigh areas by their cost.
class NavArea : public Component
{
    KELO_OBJECT(NavArea, Component);

public:
    explicit NavArea(Context* context);
    ~NavArea() override;

    static void RegisterObject(Context* context);

    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// 0 is ordinary ground; ids above MAX_AREA_ID are clamped.
    void SetAreaID(unsigned id);
    unsigned GetAreaID() const { return areaID_; }
    void SetBoundingBox(const BoundingBox& box) { boundingBox_ = box; }
    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    /// The box through the node's transform (axis-aligned around the turned box).
    BoundingBox GetWorldBoundingBox() const;

    Vector3 GetBoundsMinAttr() const { return boundingBox_.min_; }
    void SetBoundsMinAttr(const Vector3& value) { boundingBox_.min_ = value; }
    Vector3 GetBoundsMaxAttr() const { return boundingBox_.max_; }
    void SetBoundsMaxAttr(const Vector3& value) { boundingBox_.max_ = value; }

private:
    BoundingBox boundingBox_{Vector3(-10.0f, -10.0f, -10.0f), Vector3(10.0f, 10.0f, 10.0f)};
    unsigned areaID_{1};
};

} // namespace Kelo
