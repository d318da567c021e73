/*
 * Turns Box2D's debug drawing callbacks into lines, circles and crosses of the debug renderer.
 * Each callback converts 2D points and colours, then passes on the depth test choice made at
 * construction. Solid shapes reuse the outline callbacks.
 */
#include "physics2d/PhysicsDebugDraw2D.h"

#include "physics2d/PhysicsUtils2D.h"
#include "render/DebugRenderer.h"

namespace Kelo
{

namespace
{
Color ToColor(const b2Color& c)
{
    return Color(c.r, c.g, c.b, c.a);
}

constexpr int CIRCLE_SEGMENTS = 24;
} // namespace

void PhysicsDebugDraw2D::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    const Color c = ToColor(color);
    // The modulo closes the outline: with 4 vertices, the last pass joins vertex 3 to vertex 0. A
    // count of 0 skips the loop, so there is no division by zero.
    for (int32 i = 0; i < vertexCount; ++i)
        debug_->AddLine(ToVector3(vertices[i]), ToVector3(vertices[(i + 1) % vertexCount]), c, depthTest_);
}

void PhysicsDebugDraw2D::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    // Outlines only: filled debug shapes would hide the sprites they belong to.
    DrawPolygon(vertices, vertexCount, color);
}

void PhysicsDebugDraw2D::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    debug_->AddCircle(ToVector3(center), Vector3::BACK, radius, ToColor(color), CIRCLE_SEGMENTS, depthTest_);
}

void PhysicsDebugDraw2D::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color)
{
    DrawCircle(center, radius, color);
    // The spoke makes the body's rotation visible. The axis has unit length, so centre (1, 2),
    // radius 0.5 and axis (0, 1) end it on the rim at (1, 2.5).
    debug_->AddLine(ToVector3(center), ToVector3(center + radius * axis), ToColor(color), depthTest_);
}

void PhysicsDebugDraw2D::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    debug_->AddLine(ToVector3(p1), ToVector3(p2), ToColor(color), depthTest_);
}

void PhysicsDebugDraw2D::DrawTransform(const b2Transform& xf)
{
    // Length of the drawn axes in world units; x is red and y green.
    const float axisScale = 0.4f;
    const b2Vec2 p = xf.p;
    debug_->AddLine(ToVector3(p), ToVector3(p + axisScale * xf.q.GetXAxis()), Color::RED, depthTest_);
    debug_->AddLine(ToVector3(p), ToVector3(p + axisScale * xf.q.GetYAxis()), Color::GREEN, depthTest_);
}

void PhysicsDebugDraw2D::DrawPoint(const b2Vec2& p, float size, const b2Color& color)
{
    // Box2D gives the size in pixels; a hundredth of a unit per pixel matches the 2D pixel size.
    debug_->AddCross(ToVector3(p), size * 0.01f, ToColor(color), depthTest_);
}

} // namespace Kelo
