#include "physics2d/PhysicsUtils2D.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace Kelo
{

namespace
{
float Cross(const Vector2& o, const Vector2& a, const Vector2& b)
{
    return (a.x_ - o.x_) * (b.y_ - o.y_) - (a.y_ - o.y_) * (b.x_ - o.x_);
}
} // namespace

const char* CheckPolygon2D(const std::vector<Vector2>& points)
{
    if (points.size() < 3 || points.size() > static_cast<size_t>(b2_maxPolygonVertices))
        return "a polygon needs 3 to 8 points";
    // Box2D merges points closer than half its linear slop before it builds the hull.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<Vector2> unique;
    for (const Vector2& p : points)
    {
        if (!IsFinite2D(p))
            return "a point is not finite";
        const bool close = std::any_of(unique.begin(), unique.end(),
                                       [&](const Vector2& q) { return (p - q).LengthSquared() < weld * weld; });
        if (!close)
            unique.push_back(p);
    }
    if (unique.size() < 3)
        return "the points collapse to fewer than 3";
    // Monotone chain hull without collinear points: Box2D's gift wrap drops them too.
    std::sort(unique.begin(), unique.end(),
              [](const Vector2& a, const Vector2& b) { return a.x_ < b.x_ || (a.x_ == b.x_ && a.y_ < b.y_); });
    std::vector<Vector2> hull(2 * unique.size());
    size_t k = 0;
    for (size_t i = 0; i < unique.size(); ++i)
    {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], unique[i]) <= 0.0f)
            --k;
        hull[k++] = unique[i];
    }
    for (size_t i = unique.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], unique[i - 1]) <= 0.0f)
            --k;
        hull[k++] = unique[i - 1];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    if (hull.size() < 3)
        return "the points are collinear";
    float area = 0.0f;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Vector2& a = hull[i];
        const Vector2& b = hull[(i + 1) % hull.size()];
        area += a.x_ * b.y_ - a.y_ * b.x_;
    }
    // Box2D's centroid asserts on an area at or below its epsilon; leave a margin for rounding.
    if (area * 0.5f <= 16.0f * b2_epsilon)
        return "the polygon has no area";
    return nullptr;
}

const char* CheckChain2D(const std::vector<Vector2>& points, bool loop)
{
    if (points.size() < (loop ? 3u : 2u))
        return loop ? "a loop needs at least 3 points" : "a chain needs at least 2 points";
    for (const Vector2& p : points)
        if (!IsFinite2D(p))
            return "a point is not finite";
    const size_t n = points.size();
    for (size_t i = 0; i < (loop ? n : n - 1); ++i)
        if ((points[(i + 1) % n] - points[i]).LengthSquared() <= b2_linearSlop * b2_linearSlop)
            return "two consecutive points are too close";
    return nullptr;
}

bool CheckBodyMass2D(const b2Body* body, const b2Shape* extra, float extraDensity, const b2Fixture* changed,
                     float changedDensity)
{
    // Checked whatever the body's type and rotation lock: Box2D computes the mass again when the
    // body becomes dynamic or free to turn.
    if (!body)
        return true;
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center = b2Vec2_zero;
    auto add = [&](const b2Shape* shape, float density)
    {
        if (density <= 0.0f)
            return;
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        center += data.mass * data.center;
        inertia += data.I;
    };
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        add(f->GetShape(), f == changed ? changedDensity : f->GetDensity());
    if (extra)
        add(extra, extraDensity);
    if (mass > 0.0f)
        center *= 1.0f / mass;
    // Box2D's arithmetic, with a margin: compiled elsewhere its rounding may differ, and a body whose
    // shapes lie hundreds of their sizes from its origin has an inertia made of rounding anyway.
    return !(inertia > 0.0f) || inertia - mass * b2Dot(center, center) > 1e-5f * inertia;
}

} // namespace Kelo
