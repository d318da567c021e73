/*
 * Builds basic solids, the round ones by sweeping an outline of radius and height around the y
 * axis. MakeLathe fills in missing outline normals, makes rings of vertices, drops collapsed
 * triangles, repairs the winding and derives tangents. The plane, the box and the cylinder's caps
 * place their vertices directly and run the last two steps themselves. Normals must be set before
 * the winding is repaired, and tangents come last because they depend on normals and uvs.
 */
#include "models/Shapes.h"

#include "math/MathDefs.h"

#include <cmath>

namespace Kelo::AssetGen
{

void ComputeProfileNormals(std::vector<ProfilePoint>& profile)
{
    size_t n = profile.size();
    for (size_t i = 0; i < n; ++i)
    {
        // A normal given by the caller is kept. Poles need this, since a slope taken from one
        // neighbour would tilt the normal off the axis.
        if (profile[i].normal.LengthSquared() > 0.0f)
            continue;
        const ProfilePoint& a = profile[i > 0 ? i - 1 : i];
        const ProfilePoint& b = profile[i + 1 < n ? i + 1 : i];
        Vector2 d(b.r - a.r, b.y - a.y);
        // Turns the outline's direction a quarter turn: straight up, (0, 1), gives (1, 0), away
        // from the axis. An outer wall must therefore be listed from bottom to top. End points use
        // their single neighbour.
        profile[i].normal = Vector2(d.y_, -d.x_).Normalized();
    }
}

Mesh MakeLathe(std::vector<ProfilePoint> profile, unsigned segments, float startAngle)
{
    ComputeProfileNormals(profile);
    Mesh mesh;
    // The first and last columns share positions but have u = 0 and u = 1. Without the extra
    // column the last strip would run the texture backwards from near 1 to 0.
    unsigned columns = segments + 1;
    for (const ProfilePoint& p : profile)
    {
        for (unsigned i = 0; i < columns; ++i)
        {
            float u = float(i) / float(segments);
            float angle = startAngle + 360.0f * u;
            float s = Sin(angle), c = Cos(angle);
            MeshVertex v;
            // Angle 0 faces +Z and grows towards +X, so a start angle of 180 puts the texture seam
            // at -Z.
            v.position = Vector3(p.r * s, p.y, p.r * c);
            v.normal = Vector3(p.normal.x_ * s, p.normal.y_, p.normal.x_ * c).Normalized();
            v.uv = Vector2(u, p.v);
            mesh.AddVertex(v);
        }
    }
    for (unsigned j = 0; j + 1 < profile.size(); ++j)
    {
        for (unsigned i = 0; i < segments; ++i)
        {
            // Corners of one quad, a and b on the lower ring, c and d on the next. With 4 segments
            // there are 5 columns, so j = 1, i = 2 gives 7, 8, 12 and 13.
            unsigned a = j * columns + i, b = a + 1, c = a + columns, d = c + 1;
            mesh.AddTriangle(a, b, d);
            mesh.AddTriangle(a, d, c);
        }
    }
    // Where a ring has radius 0, one triangle of each quad has two equal corners and is dropped
    // here.
    RemoveDegenerate(mesh);
    OrientToNormals(mesh);
    ComputeTangents(mesh);
    return mesh;
}

Mesh MakePlane(float size)
{
    Mesh mesh;
    float h = size * 0.5f;
    const Vector3 corners[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
    // The top of the texture lies along the +Z edge.
    const Vector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned i = 0; i < 4; ++i)
    {
        MeshVertex v;
        v.position = corners[i];
        v.normal = Vector3::UP;
        v.uv = uvs[i];
        mesh.AddVertex(v);
    }
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(0, 2, 3);
    OrientToNormals(mesh);
    ComputeTangents(mesh);
    return mesh;
}

Mesh MakeBox(const Vector3& size)
{
    Mesh mesh;
    Vector3 h = size * 0.5f;
    // Each face: normal, then the face's "right" and "up" directions as seen from outside, so that uv
    // (0,0) is the face's top-left corner. Corner positions are built from the same +-h components,
    // which makes the copies of a corner identical to the bit.
    struct Face
    {
        Vector3 normal, right, up;
    };
    const Face faces[6] = {
        {Vector3::RIGHT, Vector3::FORWARD, Vector3::UP}, {Vector3::LEFT, Vector3::BACK, Vector3::UP},
        {Vector3::UP, Vector3::RIGHT, Vector3::FORWARD}, {Vector3::DOWN, Vector3::RIGHT, Vector3::BACK},
        {Vector3::FORWARD, Vector3::LEFT, Vector3::UP},  {Vector3::BACK, Vector3::RIGHT, Vector3::UP},
    };
    for (const Face& f : faces)
    {
        // Each face gets four vertices of its own, 24 in all, so normals are not shared across the
        // edges and these stay hard.
        unsigned base = unsigned(mesh.vertices.size());
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (unsigned k = 0; k < 4; ++k)
        {
            // Corner 0 is normal - right + up, the face's top left. Each component comes out as -1
            // or 1, ready to be multiplied by the half size.
            Vector3 dir = f.normal + f.right * (us[k] * 2.0f - 1.0f) + f.up * (1.0f - vs[k] * 2.0f);
            MeshVertex v;
            v.position = Vector3(dir.x_ * h.x_, dir.y_ * h.y_, dir.z_ * h.z_);
            v.normal = f.normal;
            v.uv = Vector2(us[k], vs[k]);
            mesh.AddVertex(v);
        }
        mesh.AddTriangle(base, base + 1, base + 2);
        mesh.AddTriangle(base, base + 2, base + 3);
    }
    OrientToNormals(mesh);
    ComputeTangents(mesh);
    return mesh;
}

Mesh MakeSphere(float radius, unsigned segments, unsigned rings)
{
    std::vector<ProfilePoint> profile;
    for (unsigned j = 0; j <= rings; ++j)
    {
        float t = float(j) / float(rings);
        // Rings run from the bottom pole to the top: with 16 rings, j = 4 lies at -45 degrees and
        // j = 8 on the equator.
        float angle = -90.0f + 180.0f * t;
        ProfilePoint p;
        // The pole radius is set to exactly 0, because a rounded cosine could leave tiny slivers
        // instead of triangles that collapse cleanly.
        p.r = j == 0 || j == rings ? 0.0f : radius * Cos(angle);
        p.y = radius * Sin(angle);
        p.v = 1.0f - t;
        p.normal = Vector2(Cos(angle), Sin(angle));
        profile.push_back(p);
    }
    return MakeLathe(profile, segments, 180.0f);
}

Mesh MakeCylinder(float radius, float height, unsigned segments)
{
    float h = height * 0.5f;
    std::vector<ProfilePoint> side = {{radius, -h, 1.0f, {1, 0}}, {radius, h, 0.0f, {1, 0}}};
    Mesh mesh = MakeLathe(side, segments, 180.0f);
    for (int cap = 0; cap < 2; ++cap)
    {
        float y = cap == 0 ? h : -h;
        Vector3 normal = cap == 0 ? Vector3::UP : Vector3::DOWN;
        // Each cap is a mesh of its own: its rim vertices repeat the wall's positions with a
        // different normal, which keeps the edge hard.
        Mesh disc;
        MeshVertex center;
        center.position = Vector3(0, y, 0);
        center.normal = normal;
        center.uv = Vector2(0.5f, 0.5f);
        disc.AddVertex(center);
        // The rim's first point is repeated at the end, so the last triangle needs no wrap-around:
        // with 4 segments it uses vertices 0, 4 and 5.
        for (unsigned i = 0; i <= segments; ++i)
        {
            float angle = 360.0f * float(i) / float(segments);
            MeshVertex v;
            v.position = Vector3(radius * Sin(angle), y, radius * Cos(angle));
            v.normal = normal;
            // The v direction flips on the bottom so that neither cap shows the image mirrored
            // from outside: angle 0 maps to (0.5, 0) on top and (0.5, 1) below.
            v.uv = Vector2(0.5f + 0.5f * Sin(angle), 0.5f - 0.5f * Cos(angle) * (cap == 0 ? 1.0f : -1.0f));
            disc.AddVertex(v);
        }
        for (unsigned i = 0; i < segments; ++i)
            disc.AddTriangle(0, i + 1, i + 2);
        OrientToNormals(disc);
        ComputeTangents(disc);
        Merge(mesh, disc);
    }
    return mesh;
}

// The origin is the centre of the r0 cap, not the middle of the shape, which spans y from -r0 to
// length + r1.
Mesh MakeCapsule(float r0, float r1, float length, unsigned segments, unsigned capRings)
{
    std::vector<ProfilePoint> profile;
    float total = r0 + length + r1;
    for (unsigned j = 0; j <= capRings; ++j)
    {
        float angle = -90.0f + 90.0f * float(j) / float(capRings);
        ProfilePoint p;
        p.r = j == 0 ? 0.0f : r0 * Cos(angle);
        p.y = r0 * Sin(angle);
        p.normal = Vector2(Cos(angle), Sin(angle));
        profile.push_back(p);
    }
    // This cap starts with its widest ring at y = length, while the first cap ended with its own
    // at y = 0. Joining those two rings makes the side wall, so no extra points are needed.
    for (unsigned j = 0; j <= capRings; ++j)
    {
        float angle = 90.0f * float(j) / float(capRings);
        ProfilePoint p;
        p.r = j == capRings ? 0.0f : r1 * Cos(angle);
        p.y = length + r1 * Sin(angle);
        p.normal = Vector2(Cos(angle), Sin(angle));
        profile.push_back(p);
    }
    // Here v follows height, 0 at the bottom tip and 1 at the top: with both radii 1 and length 2,
    // the ring at y = 0 gets 0.25.
    for (ProfilePoint& p : profile)
        p.v = (p.y + r0) / total;
    return MakeLathe(profile, segments, 180.0f);
}

} // namespace Kelo::AssetGen
