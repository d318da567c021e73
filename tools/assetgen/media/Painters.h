#pragma once

#include "Canvas.h"

#include <vector>

namespace Kelo::AssetGen
{

// Texture painters: each returns a finished image; GenerateTextures decides file names and formats.

/// Wordmark with emblem on a transparent background (wider than tall). Empty canvas on font failure.
Canvas PaintLogo(const std::string& fontPath);
/// Square application icon.
Canvas PaintIcon(int size);
/// The decal fish on transparent black.
Canvas PaintFish(int size);
/// On-screen joystick atlas (512x256); rects documented in docs/formats/uiskin.md.
Canvas PaintTouchInput();
/// UI skin atlas (256x128); rects documented in docs/formats/uiskin.md.
Canvas PaintUiSkin();

/// Height field in 0..1 used by a surface painter, stored row-major, tiling like the texture.
struct HeightField
{
    int width{};
    int height{};
    std::vector<float> values;
    float At(int x, int y) const;
};

/// Tangent-space normal map (RGB, +Y = up in the image, Z out of the surface) from a height field.
Canvas NormalsFromHeight(const HeightField& field, float strength);

/// Rough natural stone; the height drives the matching normal map.
Canvas PaintStone(int size, HeightField& height);
/// Floor of square stone slabs with mortar joints.
Canvas PaintStoneTiles(int size, HeightField& height);
Canvas PaintMushroom(int size);
Canvas PaintJack(int size);

/// Rolling hills, 0..1 per sample.
HeightField MakeTerrainHeight(int size);
/// RGB weights of the three terrain details (grass, dirt, rock) from slope and height.
Canvas PaintTerrainWeights(const HeightField& terrain, int size);
/// Tileable detail textures: 1 grass, 2 dirt, 3 rock.
Canvas PaintTerrainDetail(int which, int size);
/// Tileable normal-map style noise for water distortion.
Canvas PaintWaterNoise(int size);

/// Soft white smoke puff with alpha.
Canvas PaintSmoke(int size);
/// Light attenuation ramps: brightness over distance, left (near) to right (far).
Canvas PaintRamp(int width);
Canvas PaintRampExtreme(int width);
/// Spot light cone cross-section: bright disc fading to black at its rim.
Canvas PaintSpot(int size);

/// One face of the sky cube; face order +X, -X, +Y, -Y, +Z, -Z.
Canvas PaintSkyFace(int face, int size);

} // namespace Kelo::AssetGen
