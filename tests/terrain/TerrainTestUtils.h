/*
 * Builds in-memory fixtures for terrain tests. MakeHeightMap turns a height function into an
 * image, and MakeTerrainScene hands such an image to a terrain on a fresh scene.
 */
#pragma once

#include "../render/RendererTestUtils.h"

#include "render/Terrain.h"
#include "render/TerrainPatch.h"

#include <functional>

namespace KeloTest
{

/// A one-channel height map whose pixel (x, row) is value(x, row).
inline SharedPtr<Image> MakeHeightMap(Context* context, int width, int height,
                                      const std::function<int(int, int)>& value)
{
    SharedPtr<Image> image(new Image(context));
    image->SetSize(width, height, 1);
    std::vector<unsigned char> pixels((size_t)width * (size_t)height);
    // Row-major order: in a map 5 wide, x 2 of row 1 is pixel 7. Clamping keeps the cast from
    // wrapping, so 300 becomes 255.
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            pixels[(size_t)row * (size_t)width + (size_t)x] = (unsigned char)Clamp(value(x, row), 0, 255);
    image->SetData(pixels);
    image->SetName("Textures/TestHeights.png");
    return image;
}

/// A scene with an octree and a terrain node at the origin.
struct TerrainScene
{
    // Keep this alive while using the raw pointers below, since the scene owns the node and its
    // terrain.
    SharedPtr<Scene> scene;
    Node* terrainNode{};
    Terrain* terrain{};
};

inline TerrainScene MakeTerrainScene(Context* context, Image* heightMap, int patchSize, const Vector3& spacing)
{
    TerrainScene s;
    s.scene = new Scene(context);
    s.scene->CreateComponent<Octree>();
    s.terrainNode = s.scene->CreateChild("Terrain");
    s.terrain = s.terrainNode->CreateComponent<Terrain>();
    s.terrain->SetPatchSize(patchSize);
    s.terrain->SetSpacing(spacing);
    s.terrain->SetHeightMap(heightMap);
    return s;
}

} // namespace KeloTest
