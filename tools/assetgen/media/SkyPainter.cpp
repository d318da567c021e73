/*
 * Paints one square face of a procedural sky cube map. Each texel is turned into a unit direction,
 * and every colour layer is computed from that direction alone, so neighbouring faces agree along
 * their shared edges. The layers go on in a fixed order: gradient, sun glow, clouds, then the sun
 * disc.
 */
#include "Painters.h"

#include "../common/Noise.h"

#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

struct Dir
{
    float x, y, z;
};

/// Direction through a face texel, OpenGL cube map convention (row 0 at the top of each face).
Dir FaceDirection(int face, float sc, float tc)
{
    switch (face)
    {
    case 0:
        return {1.0f, -tc, -sc};
    case 1:
        return {-1.0f, -tc, sc};
    case 2:
        return {sc, 1.0f, tc};
    case 3:
        return {sc, -1.0f, -tc};
    case 4:
        return {sc, -tc, 1.0f};
    default:
        return {-sc, -tc, -1.0f};
    }
}

} // namespace

Canvas PaintSkyFace(int face, int size)
{
    Canvas canvas(size, size);
    // The sun sits opposite the scene's main light, which shines along (0.6, -1, 0.8).
    Dir sun{-0.6f, 1.0f, -0.8f};
    float sl = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    // Unit length is required because the dot product with the texel direction is later read as a
    // cosine.
    sun = {sun.x / sl, sun.y / sl, sun.z / sl};
    const Rgba zenith = Hex(0x2f6cc0), horizon = Hex(0xcfe2f3), ground = Hex(0x6d7b87), groundDeep = Hex(0x3c454e);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Sampling at texel centres keeps coordinates inside the face: with size 4, x = 0
            // gives -0.75 and x = 3 gives 0.75.
            float sc = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            float tc = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            Dir d = FaceDirection(face, sc, tc);
            float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / len, d.y / len, d.z / len};
            Rgba c;
            // Both branches start from the horizon colour at d.y = 0, so no line shows there, and
            // the test keeps a negative base out of std::pow.
            if (d.y >= 0.0f)
                c = MixRgba(horizon, zenith, std::pow(d.y, 0.6f));
            else
                c = MixRgba(horizon, MixRgba(ground, groundDeep, Saturate(-d.y * 2.0f)), SmoothStep(0.0f, 0.08f, -d.y));

            float cosSun = d.x * sun.x + d.y * sun.y + d.z * sun.z;
            float glow = std::pow(Saturate(cosSun), 64.0f) * 0.6f + std::pow(Saturate(cosSun), 8.0f) * 0.15f;
            c = MixRgba(c, Hex(0xfff2d0), Saturate(glow));

            if (d.y > 0.0f)
            {
                // Clouds painted on a plane above the camera, so they meet seamlessly across faces.
                float px = d.x / (d.y + 0.12f), pz = d.z / (d.y + 0.12f);
                float n = Fbm(px * 0.9f + 3.0f, pz * 0.9f + 9.0f, 6, 111, 0, 0.5f);
                // The second factor fades clouds out towards the horizon, where the plane
                // projection stretches furthest.
                float cover = SmoothStep(0.05f, 0.45f, n) * SmoothStep(0.0f, 0.25f, d.y);
                float shade = 0.85f + 0.15f * SmoothStep(0.05f, 0.6f, n);
                Rgba cloud = MixRgba(Hex(0xb8c2ce), Hex(0xffffff), shade);
                c = MixRgba(c, cloud, 0.9f * cover);
            }
            // A cosine above 0.9995 is a disc of about 1.8 degrees radius, drawn last so clouds do
            // not cover it.
            if (cosSun > 0.9995f)
                c = Hex(0xfffbea);
            canvas.At(x, y) = {Saturate(c.r), Saturate(c.g), Saturate(c.b), 1.0f};
        }
    return canvas;
}

} // namespace Kelo::AssetGen
