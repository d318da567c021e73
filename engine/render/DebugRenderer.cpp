/*
 * Collects coloured lines and triangles in world space during a frame and draws them in one pass
 * per view. The shape helpers break boxes, circles, frustums and the like down into those two
 * primitives, each kept in one of two lists depending on whether it is depth tested. Render packs
 * the four lists into a single vertex buffer and draws each as a consecutive range. Drawing leaves
 * the lists intact, so several cameras can show the same content; the end-of-frame event empties
 * them.
 */
#include "render/DebugRenderer.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "graphics/Graphics.h"
#include "graphics/VertexBuffer.h"
#include "render/Camera.h"
#include "scene/Node.h"

namespace Kelo
{

// Each vertex is three position floats followed by four colour bytes, 16 bytes in all. The writer
// in Render fills memory by hand in this layout, so both must change together.
DebugRenderer::DebugRenderer(Context* context)
    : Component(context),
      vertices_(context, {VertexElement(TYPE_VECTOR3, SEM_POSITION), VertexElement(TYPE_UBYTE4_NORM, SEM_COLOR)})
{
    // Without this subscription the lists would keep growing from frame to frame.
    SubscribeToEvent(E_ENDFRAME, &DebugRenderer::HandleEndFrame);
}

DebugRenderer::~DebugRenderer() = default;

void DebugRenderer::RegisterObject(Context* context)
{
    context->RegisterFactory<DebugRenderer>("Subsystem");
    KELO_COPY_BASE_ATTRIBUTES(Component);
}

void DebugRenderer::AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest)
{
    AddLine(start, end, color.ToUInt(), depthTest);
}

// Takes an already packed colour, so shapes made of many lines convert theirs once. The depth flag
// picks the list here, and Render later chooses the depth comparison by list.
void DebugRenderer::AddLine(const Vector3& start, const Vector3& end, unsigned color, bool depthTest)
{
    (depthTest ? lines_ : noDepthLines_).push_back(DebugLine{start, end, color});
}

void DebugRenderer::AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Color& color,
                                bool depthTest)
{
    (depthTest ? triangles_ : noDepthTriangles_).push_back(DebugTriangle{v1, v2, v3, color.ToUInt()});
}

// The corners must follow the outline, because the quad is split along the diagonal from v1 to v3.
// Corners given in crossing order would produce overlapping triangles.
void DebugRenderer::AddPolygon(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Vector3& v4,
                               const Color& color, bool depthTest)
{
    AddTriangle(v1, v2, v3, color, depthTest);
    AddTriangle(v3, v4, v1, color, depthTest);
}

// Draws the node's right, up and forward axes in red, green and blue. Only world position and
// rotation are used, so the axes are scale units long whatever the node's own scale. A null node
// adds nothing.
void DebugRenderer::AddNode(Node* node, float scale, bool depthTest)
{
    if (!node)
        return;
    const Vector3 start = node->GetWorldPosition();
    const Quaternion rotation = node->GetWorldRotation();
    AddLine(start, start + rotation * (scale * Vector3::RIGHT), Color::RED, depthTest);
    AddLine(start, start + rotation * (scale * Vector3::UP), Color::GREEN, depthTest);
    AddLine(start, start + rotation * (scale * Vector3::FORWARD), Color::BLUE, depthTest);
}

void DebugRenderer::AddBoundingBox(const BoundingBox& box, const Color& color, bool depthTest, bool solid)
{
    AddBoundingBox(box, Matrix3x4::IDENTITY, color, depthTest, solid);
}

void DebugRenderer::AddBoundingBox(const BoundingBox& box, const Matrix3x4& transform, const Color& color,
                                   bool depthTest, bool solid)
{
    // An undefined box has no meaningful corners and adds nothing.
    if (!box.Defined())
        return;
    const Vector3& mn = box.min_;
    const Vector3& mx = box.max_;
    // Corners are transformed one by one, so a rotated box stays a rotated box rather than growing
    // into an axis-aligned one. Corners 0 to 3 go round the minimum z face and 4 to 7 go round the
    // maximum z face in the same order, so i and i + 4 share an edge. The face and edge lists
    // below depend on this numbering.
    const Vector3 v[8] = {
        transform * Vector3(mn.x_, mn.y_, mn.z_), transform * Vector3(mx.x_, mn.y_, mn.z_),
        transform * Vector3(mx.x_, mx.y_, mn.z_), transform * Vector3(mn.x_, mx.y_, mn.z_),
        transform * Vector3(mn.x_, mn.y_, mx.z_), transform * Vector3(mx.x_, mn.y_, mx.z_),
        transform * Vector3(mx.x_, mx.y_, mx.z_), transform * Vector3(mn.x_, mx.y_, mx.z_),
    };
    if (solid)
    {
        // Six faces of two triangles each. Their winding does not face outwards consistently,
        // which has no effect because Render draws without culling.
        AddPolygon(v[0], v[1], v[2], v[3], color, depthTest);
        AddPolygon(v[4], v[5], v[6], v[7], color, depthTest);
        AddPolygon(v[0], v[1], v[5], v[4], color, depthTest);
        AddPolygon(v[3], v[2], v[6], v[7], color, depthTest);
        AddPolygon(v[0], v[3], v[7], v[4], color, depthTest);
        AddPolygon(v[1], v[2], v[6], v[5], color, depthTest);
        return;
    }
    const unsigned c = color.ToUInt();
    // Four edges round each z face, then the four that join them.
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges)
        AddLine(v[e[0]], v[e[1]], c, depthTest);
}

// Expects vertices 0 to 3 to go round one end and 4 to 7 round the other in matching order. Each
// step adds one edge per end and one connecting edge, 12 lines in total; the modulo closes the
// loop from corner 3 back to 0.
void DebugRenderer::AddFrustum(const Frustum& frustum, const Color& color, bool depthTest)
{
    const Vector3* v = frustum.vertices_;
    const unsigned c = color.ToUInt();
    for (int i = 0; i < 4; ++i)
    {
        AddLine(v[i], v[(i + 1) % 4], c, depthTest);
        AddLine(v[4 + i], v[4 + (i + 1) % 4], c, depthTest);
        AddLine(v[i], v[4 + i], c, depthTest);
    }
}

// Three circles at right angles stand in for the surface: 96 lines for each sphere.
void DebugRenderer::AddSphere(const Sphere& sphere, const Color& color, bool depthTest)
{
    AddCircle(sphere.center_, Vector3::UP, sphere.radius_, color, 32, depthTest);
    AddCircle(sphere.center_, Vector3::RIGHT, sphere.radius_, color, 32, depthTest);
    AddCircle(sphere.center_, Vector3::FORWARD, sphere.radius_, color, 32, depthTest);
}

void DebugRenderer::AddCircle(const Vector3& center, const Vector3& normal, float radius, const Color& color, int steps,
                              bool depthTest)
{
    // Fewer than three segments cannot enclose an area.
    steps = Max(steps, 3);
    const Vector3 n = normal.Normalized();
    // Two axes spanning the circle's plane.
    const Vector3 helper = Abs(n.y_) < 0.99f ? Vector3::UP : Vector3::RIGHT;
    // The cross product with a nearly parallel vector would be close to zero and give no usable
    // direction. That is why a normal along y, such as (0, 1, 0), is crossed with the right axis
    // instead of up.
    const Vector3 u = n.Cross(helper).Normalized();
    const Vector3 w = n.Cross(u);
    const unsigned c = color.ToUInt();
    // Starts at angle 0, and the last step lands on 360 degrees, which closes the circle. With 4
    // steps the end points lie at 90, 180, 270 and 360.
    Vector3 prev = center + u * radius;
    for (int i = 1; i <= steps; ++i)
    {
        const float angle = 360.0f * (float)i / (float)steps;
        const Vector3 next = center + (u * Cos(angle) + w * Sin(angle)) * radius;
        AddLine(prev, next, c, depthTest);
        prev = next;
    }
}

// The size is the full length of each arm: 2 reaches 1 unit to either side of the centre. The arms
// follow the world axes.
void DebugRenderer::AddCross(const Vector3& center, float size, const Color& color, bool depthTest)
{
    const float h = size * 0.5f;
    const unsigned c = color.ToUInt();
    AddLine(center - Vector3(h, 0, 0), center + Vector3(h, 0, 0), c, depthTest);
    AddLine(center - Vector3(0, h, 0), center + Vector3(0, h, 0), c, depthTest);
    AddLine(center - Vector3(0, 0, h), center + Vector3(0, 0, h), c, depthTest);
}

// An outline lying flat in the XZ plane: width runs along x, height along z. Unlike AddPolygon it
// adds four lines and no filled surface.
void DebugRenderer::AddQuad(const Vector3& center, float width, float height, const Color& color, bool depthTest)
{
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    const Vector3 v0 = center + Vector3(-w, 0, -h), v1 = center + Vector3(w, 0, -h), v2 = center + Vector3(w, 0, h),
                  v3 = center + Vector3(-w, 0, h);
    const unsigned c = color.ToUInt();
    AddLine(v0, v1, c, depthTest);
    AddLine(v1, v2, c, depthTest);
    AddLine(v2, v3, c, depthTest);
    AddLine(v3, v0, c, depthTest);
}

// Clearing a vector keeps its capacity, so later frames can queue a similar amount without
// allocating again.
void DebugRenderer::Clear()
{
    lines_.clear();
    noDepthLines_.clear();
    triangles_.clear();
    noDepthTriangles_.clear();
}

bool DebugRenderer::HasContent() const
{
    return !lines_.empty() || !noDepthLines_.empty() || !triangles_.empty() || !noDepthTriangles_.empty();
}

// Emptying happens here and not in Render, because each further view of the frame still needs the
// queued shapes.
void DebugRenderer::HandleEndFrame(StringHash, VariantMap&)
{
    Clear();
}

namespace
{
/// Depth-tested lines often lie exactly on the faces they outline (a physics box on its model);
/// rasterised separately they fight with the face and break into dashes. Pulling them towards the
/// camera by a constant in normalised depth matches how depth precision falls off with distance.
constexpr float LINE_DEPTH_BIAS = 8.0e-5f;

// Works on a copy of the matrix, so the caller's stays usable for the other ranges. Subtracting a
// multiple of the w row becomes a constant after the perspective division: with a bias of 0.00008,
// a normalised depth of 0.5 turns into 0.49992.
Matrix4 PullDepthTowardsCamera(Matrix4 viewProj, float bias)
{
    // clip.z -= bias * clip.w, i.e. normalised depth minus bias.
    viewProj.m20_ -= bias * viewProj.m30_;
    viewProj.m21_ -= bias * viewProj.m31_;
    viewProj.m22_ -= bias * viewProj.m32_;
    viewProj.m23_ -= bias * viewProj.m33_;
    return viewProj;
}
} // namespace

// Returns without touching the draw state if there is nothing to draw or if graphics, camera,
// shaders or buffer are not available. The queued shapes stay in place in either case.
void DebugRenderer::Render(Camera* camera)
{
    auto* graphics = GetSubsystem<Graphics>();
    if (!graphics || !camera || !HasContent())
        return;
    ShaderVariation* vs = graphics->GetShader(VS, "Basic", "VERTEXCOLOR");
    ShaderVariation* ps = graphics->GetShader(PS, "Basic", "VERTEXCOLOR");
    if (!vs || !ps)
        return;

    // Two vertices per line and three per triangle: 3 lines and 2 triangles need 12.
    const unsigned numVertices = (unsigned)(lines_.size() + noDepthLines_.size()) * 2 +
                                 (unsigned)(triangles_.size() + noDepthTriangles_.size()) * 3;
    VertexBuffer* vertexBuffer = vertices_.Reserve(numVertices);
    if (!vertexBuffer)
        return;
    auto* dest = static_cast<unsigned char*>(vertexBuffer->Lock(0, numVertices, true));
    if (!dest)
        return;
    // Writes one vertex and moves the cursor on by its 16 bytes: position at 0, packed colour at
    // 12. The number of calls must equal numVertices, which sized the buffer.
    auto put = [&dest](const Vector3& p, unsigned color)
    {
        float* f = reinterpret_cast<float*>(dest);
        f[0] = p.x_;
        f[1] = p.y_;
        f[2] = p.z_;
        *reinterpret_cast<unsigned*>(dest + 12) = color;
        dest += 16;
    };
    // The write order is depth-tested lines, other lines, depth-tested triangles, other triangles.
    // The start offsets of the draws below assume exactly this sequence.
    for (const auto* list : {&lines_, &noDepthLines_})
        for (const DebugLine& l : *list)
        {
            put(l.start_, l.color_);
            put(l.end_, l.color_);
        }
    for (const auto* list : {&triangles_, &noDepthTriangles_})
        for (const DebugTriangle& t : *list)
        {
            put(t.v1_, t.color_);
            put(t.v2_, t.color_);
            put(t.v3_, t.color_);
        }
    vertexBuffer->Unlock();

    graphics->SetShaders(vs, ps);
    const Matrix4 viewProj = camera->GetProjection() * camera->GetView();
    graphics->SetShaderParameter(VSP_VIEWPROJ, viewProj);
    // The queued points are already in world space, so no model transform may be applied.
    graphics->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
    graphics->SetShaderParameter(PSP_MATDIFFCOLOR, Color::WHITE);
    // The reset comes before the settings that follow, so the pass starts from a known state
    // rather than from what the view drew last.
    graphics->ResetDrawState();
    graphics->SetBlendMode(BLEND_ALPHA);
    // Triangles arrive in either winding and should be visible from both sides.
    graphics->SetCullMode(CULL_NONE);
    // Debug shapes are tested against scene depth but leave it unchanged, so they do not hide each
    // other or anything drawn later.
    graphics->SetDepthWrite(false);
    graphics->SetVertexBuffer(vertexBuffer);
    graphics->SetIndexBuffer(nullptr);

    // Counts vertices, not primitives. With 3 and 1 lines and 2 and 0 triangles the ranges start
    // at 0, 6, 8 and 14. The offset moves on even when a range is empty and its draw is skipped.
    unsigned start = 0;
    const unsigned depthLines = (unsigned)lines_.size() * 2;
    const unsigned noDepthLines = (unsigned)noDepthLines_.size() * 2;
    if (depthLines)
    {
        graphics->SetShaderParameter(VSP_VIEWPROJ, PullDepthTowardsCamera(viewProj, LINE_DEPTH_BIAS));
        graphics->SetDepthTest(CMP_LESSEQUAL);
        graphics->Draw(LINE_LIST, start, depthLines);
        // Puts the plain matrix back, since the bias is meant for depth-tested lines alone and the
        // remaining ranges share this parameter.
        graphics->SetShaderParameter(VSP_VIEWPROJ, viewProj);
    }
    start += depthLines;
    if (noDepthLines)
    {
        // Passes whatever the stored depth is, so these lines show through the geometry in front
        // of them.
        graphics->SetDepthTest(CMP_ALWAYS);
        graphics->Draw(LINE_LIST, start, noDepthLines);
    }
    start += noDepthLines;
    const unsigned depthTris = (unsigned)triangles_.size() * 3;
    const unsigned noDepthTris = (unsigned)noDepthTriangles_.size() * 3;
    if (depthTris)
    {
        // Triangles come after the lines and are alpha blended, so a translucent face tints the
        // lines it covers.
        graphics->SetDepthTest(CMP_LESSEQUAL);
        graphics->Draw(TRIANGLE_LIST, start, depthTris);
    }
    start += depthTris;
    if (noDepthTris)
    {
        graphics->SetDepthTest(CMP_ALWAYS);
        graphics->Draw(TRIANGLE_LIST, start, noDepthTris);
    }
    // Leaves no blend, cull or depth setting of this pass behind for the next user of the graphics
    // device.
    graphics->ResetDrawState();
}

} // namespace Kelo
