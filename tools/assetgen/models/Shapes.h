#pragma once

#include "models/Mesh.h"

#include <vector>

namespace Kelo::AssetGen
{

/// A point of a revolved outline: distance from the axis, height, texture v. The outline runs from the
/// bottom to the top with the outside on its right-hand side, so a normal (dy, -dr) points outwards.
struct ProfilePoint
{
    float r{};
    float y{};
    float v{};
    /// Outward normal in the (r, y) plane; zero means "derive it from the neighbours".
    Vector2 normal{0.0f, 0.0f};
};

/// Fill in the missing profile normals from the neighbouring points (smooth along the outline).
void ComputeProfileNormals(std::vector<ProfilePoint>& profile);
/// Revolve an outline about +Y. u runs 0..1 around the axis starting at `startAngle` degrees (0 = +Z,
/// 90 = +X); the seam column is duplicated so the texture wraps cleanly. Normals come from the profile.
Mesh MakeLathe(std::vector<ProfilePoint> profile, unsigned segments, float startAngle = 0.0f);

/// 1 x 1 square in XZ at y = 0 facing +Y; u along +X, v along -Z.
Mesh MakePlane(float size = 1.0f);
/// Axis-aligned cube centred on the origin: 24 vertices (4 per face, per-face normals, uv 0..1 on each
/// face). Corners shared by faces have bit-identical positions.
Mesh MakeBox(const Vector3& size = Vector3::ONE);
/// Sphere centred on the origin, u around +Y from the back, v from top (0) to bottom (1).
Mesh MakeSphere(float radius, unsigned segments, unsigned rings);
/// Cylinder along Y centred on the origin: side (v 0 at the top) and two flat caps with their own
/// vertices and planar uvs.
Mesh MakeCylinder(float radius, float height, unsigned segments);
/// Capsule along +Y from y = 0 (radius r0) to y = length (radius r1), round ends outside that range;
/// v runs 0 at the bottom tip to 1 at the top tip.
Mesh MakeCapsule(float r0, float r1, float length, unsigned segments, unsigned capRings);

} // namespace Kelo::AssetGen
