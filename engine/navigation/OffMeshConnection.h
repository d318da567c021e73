#pragma once

#include "core/Ptr.h"
#include "scene/Component.h"

namespace Kelo
{

class Node;

/// A link the mesh cannot see in its geometry (a jump, a ladder, a door) from this node to an end
/// point node. Part of the tile its start lies in; takes effect on the next build of that tile.
class OffMeshConnection : public Component
{
    KELO_OBJECT(OffMeshConnection, Component);

public:
    explicit OffMeshConnection(Context* context);
    ~OffMeshConnection() override;

    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    void SetEndPoint(Node* node);
    Node* GetEndPoint() const;
    void SetRadius(float radius) { radius_ = radius > 0.0f ? radius : radius_; }
    float GetRadius() const { return radius_; }
    void SetBidirectional(bool enable) { bidirectional_ = enable; }
    bool IsBidirectional() const { return bidirectional_; }
    /// Polygon flags of the link (query filters include or exclude by them).
    void SetMask(unsigned mask) { mask_ = mask; }
    unsigned GetMask() const { return mask_; }
    void SetAreaID(unsigned id);
    unsigned GetAreaID() const { return areaID_; }

    unsigned GetEndPointIDAttr() const;
    void SetEndPointIDAttr(unsigned id);

private:
    WeakPtr<Node> endPoint_;
    unsigned endPointID_{};
    float radius_{1.0f};
    unsigned mask_{1};
    unsigned areaID_{1};
    bool bidirectional_{true};
};

} // namespace Kelo
