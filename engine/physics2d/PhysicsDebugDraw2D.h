/*
 * Adapts Box2D's drawing interface to the engine's debug renderer. Box2D calls the overrides while
 * drawing a world, and b2Draw starts with no flags set, so the user of this class has to choose
 * what to draw with SetFlags.
 */
#pragma once

#include "math/Color.h"

#include <box2d/b2_draw.h>

namespace Kelo
{

class DebugRenderer;

/// Box2D's debug drawing as lines of the renderer's debug drawer, in the z = 0 plane.
class PhysicsDebugDraw2D : public b2Draw
{
public:
    PhysicsDebugDraw2D(DebugRenderer* debug, bool depthTest) : debug_(debug), depthTest_(depthTest) {}

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

private:
    // Not owned and used without a null check, so it must be valid whenever Box2D draws.
    DebugRenderer* debug_;
    bool depthTest_;
};

} // namespace Kelo
