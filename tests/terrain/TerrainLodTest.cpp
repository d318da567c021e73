/*
 * Tests the level-of-detail side of the terrain: the index lists for each level and stitching, the
 * height error of a level, and the choice of levels for a camera. The index tests treat a patch as
 * a flat grid and check areas and edge vertices, without any scene. The selection test builds a
 * real terrain, calls UpdatePatchLods by hand with a FrameInfo and reads back the level and stitch
 * mask of each patch. Neighbouring patches must meet without gaps throughout.
 */
#include "TerrainTestUtils.h"

#include "graphics/Geometry.h"
#include "render/TerrainLod.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace KeloTest;

namespace
{

/// Signed area in the xz plane (negative for the clockwise triangles the renderer draws).
float SignedArea(int row, unsigned short a, unsigned short b, unsigned short c)
{
    // An index counts along x first, so the remainder is the column and the quotient the row. With
    // row = 5, indices 0, 5, 1 are the points (0, 0), (0, 1), (1, 0) and give -0.5.
    const float ax = (float)(a % row), az = (float)(a / row);
    const float bx = (float)(b % row), bz = (float)(b / row);
    const float cx = (float)(c % row), cz = (float)(c / row);
    return 0.5f * ((bx - ax) * (cz - az) - (bz - az) * (cx - ax));
}

/// Vertices a triangle list uses on one edge of the patch.
std::set<int> EdgeVertices(const TerrainLodIndices& lods, unsigned level, unsigned mask, unsigned edge)
{
    // A patch of 4 quads has 5 vertices per row, so index 23 is x = 3, z = 4 and lies on the north
    // edge. The tests below are separate ifs because a corner belongs to two edges, and the set
    // drops vertices shared by several triangles.
    const int size = lods.patchSize_;
    const int row = size + 1;
    const TerrainLodIndices::Range& range = lods.GetRange(level, mask);
    std::set<int> along;
    for (unsigned i = range.start_; i < range.start_ + range.count_; ++i)
    {
        const int x = lods.indices_[i] % row;
        const int z = lods.indices_[i] / row;
        if (edge == STITCH_SOUTH && z == 0)
            along.insert(x);
        if (edge == STITCH_NORTH && z == size)
            along.insert(x);
        if (edge == STITCH_WEST && x == 0)
            along.insert(z);
        if (edge == STITCH_EAST && x == size)
            along.insert(z);
    }
    return along;
}

TEST(TerrainLodTest, EveryLevelAndStitchCoversThePatchOnceWithoutCracks)
{
    for (int size : {4, 16, 64})
    {
        TerrainLodIndices lods;
        unsigned levels = 0;
        // Counts the steps 1, 2, 4 and so on up to the whole patch: size 4 gives 3 levels and size
        // 64 gives 7. The coarsest level steps across the patch in one go.
        while ((1 << levels) <= size)
            ++levels;
        lods.Build(size, levels);
        const int row = size + 1;
        for (unsigned level = 0; level < levels; ++level)
        {
            for (unsigned mask = 0; mask < NUM_STITCH_MASKS; ++mask)
            {
                SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level) + " mask " +
                             std::to_string(mask));
                const TerrainLodIndices::Range& range = lods.GetRange(level, mask);
                ASSERT_EQ(range.count_ % 3, 0u);
                float area = 0.0f;
                for (unsigned i = range.start_; i < range.start_ + range.count_; i += 3)
                {
                    const float a = SignedArea(row, lods.indices_[i], lods.indices_[i + 1], lods.indices_[i + 2]);
                    ASSERT_LT(a, 0.0f) << "every triangle faces up and none is degenerate";
                    // Each area is negative here, so subtracting it adds up a positive total.
                    area -= a;
                }
                // No holes and no overlaps: the areas add up to the patch exactly.
                EXPECT_FLOAT_EQ(area, (float)(size * size));
                // A stitched edge uses exactly the vertices of the next coarser level's edge, so it
                // meets the neighbour drawn at that level.
                for (unsigned edge : {STITCH_NORTH, STITCH_SOUTH, STITCH_WEST, STITCH_EAST})
                {
                    // The coarsest level has nothing coarser to meet, so its mask must change
                    // nothing. Elsewhere, for size 4 at level 0, a stitched edge uses vertices 0,
                    // 2 and 4 while the other edges keep 0 to 4.
                    const bool stitched = (mask & edge) && level + 1 < levels;
                    const std::set<int> mine = EdgeVertices(lods, level, mask, edge);
                    const std::set<int> expected = EdgeVertices(lods, stitched ? level + 1 : level, 0, edge);
                    EXPECT_EQ(mine, expected) << "edge " << edge;
                }
            }
        }
    }
}

TEST(TerrainLodTest, ErrorOfALevelIsTheHeightItLoses)
{
    const int size = 8;
    std::vector<float> heights((size + 1) * (size + 1), 3.0f);
    for (unsigned level = 0; level < 4; ++level)
        EXPECT_EQ(GetTerrainLodError(heights.data(), size + 1, size, level), 0.0f) << "flat loses nothing";
    // A spike on an odd vertex vanishes from every coarser level.
    heights[3 * (size + 1) + 5] = 10.0f;
    // Level 0 uses every vertex and so loses nothing. Level 1 skips this one, at x = 5, z = 3, and
    // draws 3 where the height is 10, which makes the error 7.
    EXPECT_EQ(GetTerrainLodError(heights.data(), size + 1, size, 0), 0.0f);
    EXPECT_FLOAT_EQ(GetTerrainLodError(heights.data(), size + 1, size, 1), 7.0f);
    heights[3 * (size + 1) + 5] = 3.0f;
    // One in the middle stays a vertex up to level 2, but its slopes get wider: the full-detail
    // neighbours lie under the coarser triangles' sides.
    heights[4 * (size + 1) + 4] = 11.0f;
    // The spike is 8 above the flat. With steps of 2, the vertex beside it lies halfway down the
    // slope and is drawn 4 too high. With steps of 4 it is a quarter of the way down, so 6 too
    // high. With a step of 8 the spike itself is gone and all 8 are lost.
    EXPECT_FLOAT_EQ(GetTerrainLodError(heights.data(), size + 1, size, 1), 4.0f);
    EXPECT_FLOAT_EQ(GetTerrainLodError(heights.data(), size + 1, size, 2), 6.0f);
    EXPECT_FLOAT_EQ(GetTerrainLodError(heights.data(), size + 1, size, 3), 8.0f);
}

class TerrainLodSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override { env_.StartHeadless(640, 360); }
    RenderEnv env_{"terrain_lod"};
};

TEST_F(TerrainLodSelectionTest, NearPatchesAreFineFarOnesCoarseAndNeighboursMeet)
{
    TerrainScene s = MakeTerrainScene(env_.context_, env_.cache_->GetResource<Image>("Textures/HeightMap.png"), 64,
                                      Vector3(2.0f, 0.5f, 2.0f));
    ASSERT_EQ(s.terrain->GetNumPatches(), IntVector2(16, 16));
    Node* cameraNode = s.scene->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    // The map reaches from -1024 to 1024 and a patch is 64 * 2 = 128 units wide, so this is above
    // patch (0, 0).
    cameraNode->SetPosition(
        Vector3(-1000.0f, s.terrain->GetHeight(Vector3(-1000.0f, 0.0f, -1000.0f)) + 2.0f, -1000.0f));
    FrameInfo frame;
    frame.frameNumber_ = 1;
    frame.camera_ = camera;
    s.terrain->UpdatePatchLods(frame);

    const IntVector2 n = s.terrain->GetNumPatches();
    EXPECT_EQ(s.terrain->GetPatch(0, 0)->GetLodLevel(), 0u) << "the patch under the camera";
    EXPECT_EQ(s.terrain->GetPatch(15, 15)->GetLodLevel(), s.terrain->GetMaxLodLevels() - 1) << "the far corner";
    for (int z = 0; z < n.y_; ++z)
        for (int x = 0; x < n.x_; ++x)
        {
            TerrainPatch* patch = s.terrain->GetPatch(x, z);
            const unsigned level = patch->GetLodLevel();
            const std::pair<TerrainPatch*, unsigned> neighbours[] = {{s.terrain->GetPatch(x, z + 1), STITCH_NORTH},
                                                                     {s.terrain->GetPatch(x, z - 1), STITCH_SOUTH},
                                                                     {s.terrain->GetPatch(x - 1, z), STITCH_WEST},
                                                                     {s.terrain->GetPatch(x + 1, z), STITCH_EAST}};
            for (const auto& [neighbour, edge] : neighbours)
            {
                // Off the grid GetPatch has to return null, which the border patches rely on here.
                if (!neighbour)
                {
                    EXPECT_FALSE(patch->GetStitchMask() & edge) << "no stitching along the map's border";
                    continue;
                }
                const unsigned other = neighbour->GetLodLevel();
                // Stitching reaches only the next coarser level, so a larger difference would open
                // a crack. The larger value is on the left of the subtraction because unsigned
                // numbers would wrap around.
                ASSERT_LE(other > level ? other - level : level - other, 1u) << x << " " << z;
                // Only the finer side adapts its edge. The coarser one, or two patches of equal
                // level, must leave the bit clear.
                EXPECT_EQ((patch->GetStitchMask() & edge) != 0, other > level) << x << " " << z;
            }
            // The geometry drawn is the one of the chosen level and stitching.
            const TerrainLodIndices::Range& range = s.terrain->GetLodIndices().GetRange(level, patch->GetStitchMask());
            ASSERT_EQ(patch->GetBatches()[0].geometry_->GetIndexStart(), range.start_);
        }

    // A second view in the same frame with another camera chooses again; the first keeps nothing stale.
    Node* farNode = s.scene->CreateChild("FarCamera");
    auto* farCamera = farNode->CreateComponent<Camera>();
    farNode->SetPosition(Vector3(1000.0f, s.terrain->GetHeight(Vector3(1000.0f, 0.0f, 1000.0f)) + 2.0f, 1000.0f));
    // The frame number stays at 1 on purpose: levels kept by frame number alone would still be
    // those of the first camera.
    frame.camera_ = farCamera;
    s.terrain->UpdatePatchLods(frame);
    EXPECT_GT(s.terrain->GetPatch(0, 0)->GetLodLevel(), 0u);
    EXPECT_EQ(s.terrain->GetPatch(15, 15)->GetLodLevel(), 0u);
}

} // namespace
