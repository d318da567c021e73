#pragma once

#include "core/Ptr.h"
#include "graphics/TransientVertexBuffer.h"
#include "math/BoundingBox.h"
#include "math/Color.h"
#include "math/Frustum.h"
#include "math/Matrix3x4.h"
#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "scene/Component.h"
#include "scene/DebugDraw.h"

#include <vector>

namespace Kelo
{

class Camera;
class VertexBuffer;

struct DebugLine
{
    Vector3 start_;
    Vector3 end_;
    unsigned color_{0};
};

struct DebugTriangle
{
    Vector3 v1_;
    Vector3 v2_;
    Vector3 v3_;
    unsigned color_{0};
};

/// Debug geometry of a scene (a component on the scene node): lines and triangles with or without
/// depth test, queued during the frame (typically in E_POSTRENDERUPDATE), drawn over every view
/// of the scene by the renderer, and cleared when the frame ends. Modules below the renderer reach
/// it as a DebugDraw.
class DebugRenderer : public Component, public DebugDraw
{
    KELO_OBJECT(DebugRenderer, Component);

public:
    explicit DebugRenderer(Context* context);
    ~DebugRenderer() override;

    static void RegisterObject(Context* context);

    void AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest = true) override;
    void AddLine(const Vector3& start, const Vector3& end, unsigned color, bool depthTest = true);
    void AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Color& color,
                     bool depthTest = true);
    void AddPolygon(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Vector3& v4, const Color& color,
                    bool depthTest = true);
    void AddNode(Node* node, float scale = 1.0f, bool depthTest = true);
    void AddBoundingBox(const BoundingBox& box, const Color& color, bool depthTest = true, bool solid = false);
    void AddBoundingBox(const BoundingBox& box, const Matrix3x4& transform, const Color& color, bool depthTest = true,
                        bool solid = false);
    void AddFrustum(const Frustum& frustum, const Color& color, bool depthTest = true);
    void AddSphere(const Sphere& sphere, const Color& color, bool depthTest = true);
    void AddCircle(const Vector3& center, const Vector3& normal, float radius, const Color& color, int steps = 64,
                   bool depthTest = true);
    void AddCross(const Vector3& center, float size, const Color& color, bool depthTest = true);
    void AddQuad(const Vector3& center, float width, float height, const Color& color, bool depthTest = true);

    /// Drop everything queued (done at the end of each frame).
    void Clear();
    bool HasContent() const;
    /// Draw with the camera's view and projection into the current target and viewport.
    void Render(Camera* camera);

    unsigned GetNumLines() const { return (unsigned)(lines_.size() + noDepthLines_.size()); }
    unsigned GetNumTriangles() const { return (unsigned)(triangles_.size() + noDepthTriangles_.size()); }
    const std::vector<DebugLine>& GetLines(bool depthTest) const { return depthTest ? lines_ : noDepthLines_; }
    const std::vector<DebugTriangle>& GetTriangles(bool depthTest) const
    {
        return depthTest ? triangles_ : noDepthTriangles_;
    }

private:
    void HandleEndFrame(StringHash eventType, VariantMap& eventData);

    std::vector<DebugLine> lines_;
    std::vector<DebugLine> noDepthLines_;
    std::vector<DebugTriangle> triangles_;
    std::vector<DebugTriangle> noDepthTriangles_;
    TransientVertexBuffer vertices_;
};

} // namespace Kelo
