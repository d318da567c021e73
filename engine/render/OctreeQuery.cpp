/*
 * Implements the two steps the octree runs on a query: TestOctant decides whether a branch is
 * walked, then TestDrawables appends the accepted drawables of a reached octant to result_. Once
 * inside is true, the sphere, box and frustum queries skip the geometry and filter by flags, view
 * mask and enabled state alone.
 */
#include "render/OctreeQuery.h"

namespace Kelo
{

Intersection PointOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : box.IsInside(point_);
}

// The inside flag is ignored: for a point it means that the octant's box holds the point, which
// says nothing about the boxes of its drawables.
void PointOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool)
{
    for (; start != end; ++start)
    {
        Drawable* drawable = *start;
        if (Accepts(drawable) && drawable->GetWorldBoundingBox().IsInside(point_) != OUTSIDE)
            result_.push_back(drawable);
    }
}

Intersection SphereOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : sphere_.IsInside(box);
}

void SphereOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    for (; start != end; ++start)
    {
        Drawable* drawable = *start;
        // Only OUTSIDE matters here, so the fast test, which need not tell inside from
        // intersecting, is enough.
        if (Accepts(drawable) && (inside || sphere_.IsInsideFast(drawable->GetWorldBoundingBox()) != OUTSIDE))
            result_.push_back(drawable);
    }
}

Intersection BoxOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : box_.IsInside(box);
}

void BoxOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    for (; start != end; ++start)
    {
        Drawable* drawable = *start;
        if (Accepts(drawable) && (inside || box_.IsInsideFast(drawable->GetWorldBoundingBox()) != OUTSIDE))
            result_.push_back(drawable);
    }
}

Intersection FrustumOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : frustum_.IsInside(box);
}

void FrustumOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    // Camera views walk every drawable in sight: fetch a few ahead while testing this one.
    constexpr ptrdiff_t ahead = 24;
    // With 30 drawables this loop fetches 0 to 23, and the main loop fetches 24 to 29 while
    // testing 0 to 5.
    for (Drawable** next = start; next != end && next - start < ahead; ++next)
        (*next)->PrefetchCullData();
    for (; start != end; ++start)
    {
        if (end - start > ahead)
            start[ahead]->PrefetchCullData();
        Drawable* drawable = *start;
        if (Accepts(drawable) && (inside || frustum_.IsInsideFast(drawable->GetWorldBoundingBox()) != OUTSIDE))
            result_.push_back(drawable);
    }
}

void AllContentOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool)
{
    for (; start != end; ++start)
    {
        if (Accepts(*start))
            result_.push_back(*start);
    }
}

} // namespace Kelo
