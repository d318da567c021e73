#include "models/Mushroom.h"

#include "models/Shapes.h"

namespace Kelo::AssetGen
{

namespace
{

struct Section
{
    std::vector<ProfilePoint> points;
    float v0, v1;
};

/// Outline sections from the foot up; each is smooth inside, and the seams between them are hard edges.
std::vector<Section> MushroomSections(bool coarse)
{
    std::vector<Section> sections;
    sections.push_back({{{0.0f, 0.0f, 0, {0, -1}}, {0.16f, 0.0f, 0, {0, -1}}}, 0.99f, 0.99f});
    if (coarse)
        sections.push_back({{{0.16f, 0.0f}, {0.12f, 0.3f}, {0.105f, 0.75f}, {0.115f, 0.88f}}, 0.99f, 0.6f});
    else
        sections.push_back({{{0.16f, 0.0f},
                             {0.15f, 0.04f},
                             {0.125f, 0.2f},
                             {0.112f, 0.45f},
                             {0.105f, 0.7f},
                             {0.108f, 0.82f},
                             {0.115f, 0.88f}},
                            0.99f,
                            0.6f});
    if (coarse)
        sections.push_back({{{0.115f, 0.88f}, {0.45f, 0.91f}, {0.72f, 0.97f}}, 0.6f, 0.5f});
    else
        sections.push_back({{{0.115f, 0.88f}, {0.3f, 0.895f}, {0.55f, 0.925f}, {0.72f, 0.97f}}, 0.6f, 0.5f});
    if (coarse)
        sections.push_back({{{0.72f, 0.97f}, {0.74f, 1.08f}, {0.55f, 1.33f}, {0.0f, 1.5f, 0, {0, 1}}}, 0.5f, 0.0f});
    else
        sections.push_back({{{0.72f, 0.97f},
                             {0.755f, 1.02f},
                             {0.745f, 1.09f},
                             {0.69f, 1.19f},
                             {0.6f, 1.29f},
                             {0.47f, 1.38f},
                             {0.3f, 1.455f},
                             {0.15f, 1.49f},
                             {0.0f, 1.5f, 0, {0, 1}}},
                            0.5f,
                            0.0f});
    return sections;
}

/// The outline above is drawn 1.5 high; the model stands 1 high (cap top at 1), so that what is
/// placed 1.2 above a mushroom's origin times its scale floats clear of its cap.
constexpr float MUSHROOM_SCALE = 1.0f / 1.5f;

Mesh BuildMushroom(unsigned segments, bool coarse)
{
    Mesh mesh;
    for (Section& s : MushroomSections(coarse))
    {
        for (ProfilePoint& p : s.points)
        {
            p.r *= MUSHROOM_SCALE;
            p.y *= MUSHROOM_SCALE;
        }
        // v by arc length within the section, so the texture is not stretched along the outline.
        std::vector<float> acc{0.0f};
        for (size_t i = 1; i < s.points.size(); ++i)
            acc.push_back(acc.back() +
                          Vector2(s.points[i].r - s.points[i - 1].r, s.points[i].y - s.points[i - 1].y).Length());
        for (size_t i = 0; i < s.points.size(); ++i)
            s.points[i].v = s.v0 + (s.v1 - s.v0) * (acc.back() > 0.0f ? acc[i] / acc.back() : 0.0f);
        Merge(mesh, MakeLathe(s.points, segments, 180.0f));
    }
    return mesh;
}

} // namespace

std::vector<LodMesh> BuildMushroomLods()
{
    return {{0.0f, BuildMushroom(32, false)}, {25.0f, BuildMushroom(14, true)}, {60.0f, BuildMushroom(7, true)}};
}

} // namespace Kelo::AssetGen
