/*
 * Paints the gallery's pictures and writes them below the data directory's Textures folder.
 * GenerateTextures calls one painter after another and hands each canvas to a PNG writer, a DDS
 * writer or both. Surfaces take a longer path: their painter also fills a height field, from which
 * the normal map is made. A failure is reported and remembered, but the remaining pictures are
 * still attempted.
 */
#include "../Generators.h"

#include "DdsWriter.h"
#include "Painters.h"

#include <cstdio>

namespace Kelo::AssetGen
{

namespace
{

const char* const LOGO_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Spreads each height over red, green and blue and saves the canvas with one channel, so the PNG
// is a plain grey image.
bool SaveHeightPng(const HeightField& field, const std::string& path)
{
    Canvas canvas(field.width, field.height);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
        {
            float v = field.values[static_cast<std::size_t>(y) * field.width + x];
            canvas.At(x, y) = {v, v, v, 1.0f};
        }
    return SaveCanvasPng(canvas, path, 1);
}

/// A material texture: the PNG, and beside it a DDS with its whole mip chain, which materials
/// use so that loading uploads the levels instead of generating them (on a software rasteriser
/// generating compiles blit shaders, most of a sample's start-up).
bool SaveMaterialTexture(const Canvas& canvas, const std::string& tex, const std::string& baseName, int channels)
{
    // The DDS is attempted only when the PNG was saved, and both must succeed for true.
    return SaveCanvasPng(canvas, tex + baseName + ".png", channels) &&
           WriteDdsRgba(tex + baseName + ".dds", canvas, true);
}

bool SaveSurface(const std::string& tex, const std::string& diffuseName, const std::string& normalName,
                 Canvas (*painter)(int, HeightField&), int size, float normalStrength)
{
    // The painter fills this field while it paints the diffuse picture, so it has to run before
    // NormalsFromHeight. Both maps then show the same bumps.
    HeightField height;
    Canvas diffuse = painter(size, height);
    return SaveMaterialTexture(diffuse, tex, diffuseName, 3) &&
           SaveMaterialTexture(NormalsFromHeight(height, normalStrength), tex, normalName, 3);
}

} // namespace

bool GenerateTextures(const std::string& dataDir)
{
    // The folder name is appended directly, so dataDir has to end with a slash.
    const std::string tex = dataDir + "Textures/";
    bool ok = true;
    // Once ok turns false nothing sets it back, so one failed picture makes the whole call return
    // false.
    auto check = [&](bool result, const char* what)
    {
        if (!result)
        {
            std::fprintf(stderr, "assetgen: failed to make %s\n", what);
            ok = false;
        }
    };

    // The width test keeps an empty canvas away from the PNG writer and counts it as a failure.
    Canvas logo = PaintLogo(LOGO_FONT);
    check(logo.Width() > 0 && SaveCanvasPng(logo, tex + "LogoLarge.png", 4), "LogoLarge.png");
    check(SaveCanvasPng(PaintIcon(128), tex + "KeloIcon.png", 4), "KeloIcon.png");
    check(WriteDdsRgba(tex + "KeloDecal.dds", PaintFish(256), true), "KeloDecal.dds");
    check(SaveCanvasPng(PaintTouchInput(), tex + "TouchInput.png", 4), "TouchInput.png");
    check(SaveCanvasPng(PaintUiSkin(), tex + "UI.png", 4), "UI.png");

    check(SaveSurface(tex, "StoneDiffuse", "StoneNormal", PaintStone, 512, 2.0f), "stone textures");
    check(SaveSurface(tex, "StoneTiledDiffuse", "StoneTiledNormal", PaintStoneTiles, 512, 2.0f),
          "tiled stone textures");
    check(SaveMaterialTexture(PaintMushroom(256), tex, "Mushroom", 3), "Mushroom textures");
    check(SaveMaterialTexture(PaintJack(256), tex, "Jack", 3), "Jack textures");

    // The height map and the weights come from this one field, so the painted ground layers follow
    // the same hills although the weights are made at 512 and the field at 1024.
    HeightField terrain = MakeTerrainHeight(1024);
    check(SaveHeightPng(terrain, tex + "HeightMap.png"), "HeightMap.png");
    check(SaveCanvasPng(PaintTerrainWeights(terrain, 512), tex + "TerrainWeights.png", 3), "TerrainWeights.png");
    for (int i = 1; i <= 3; ++i)
    {
        std::string name = "TerrainDetail" + std::to_string(i);
        check(SaveMaterialTexture(PaintTerrainDetail(i, 256), tex, name, 3), name.c_str());
    }
    check(SaveCanvasPng(PaintWaterNoise(256), tex + "WaterNoise.png", 3), "WaterNoise.png");

    check(SaveMaterialTexture(PaintSmoke(128), tex, "Smoke", 4), "Smoke textures");
    check(SaveCanvasPng(PaintRamp(256), tex + "Ramp.png", 3), "Ramp.png");
    check(SaveCanvasPng(PaintRampExtreme(256), tex + "RampExtreme.png", 3), "RampExtreme.png");
    check(SaveCanvasPng(PaintSpot(128), tex + "Spot.png", 3), "Spot.png");

    // The position in this table is also the face number given to PaintSkyFace, so reordering the
    // names would put pictures under the wrong suffix.
    static const char* const FACES[6] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};
    for (int face = 0; face < 6; ++face)
    {
        std::string name = std::string("Skybox_") + FACES[face] + ".png";
        check(SaveCanvasPng(PaintSkyFace(face, 512), tex + name, 3), name.c_str());
    }
    return ok;
}

} // namespace Kelo::AssetGen
