// Static navigation mesh: build, queries, partial rebuilds, areas and links, persistence.
#include "NavigationTestUtils.h"

#include "io/File.h"
#include "navigation/NavArea.h"
#include "navigation/NavigationEvents.h"
#include "navigation/OffMeshConnection.h"

#include <cmath>
#include <filesystem>
#include <map>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{

// Checks a static navigation mesh on small scenes made of a flat floor, boxes, an area and a link.
// The usual path through a test is geometry first, then Build(), then queries whose answers are
// compared with the known sizes of the scene. BuildBoxScene() fills box_ and mesh_, so both stay
// null in tests that lay out their own scene and keep a local mesh pointer. The rebuild test
// compares raw tile bytes before and after a change, while the loading tests feed saved or damaged
// data to a fresh component.
class NavigationMeshTest : public NavigationFixture
{
protected:
    /// A 40 x 40 floor with a 4 x 4 x 4 box in the middle.
    void BuildBoxScene()
    {
        CreateFloor(40.0f);
        box_ = CreateBox(0.0f, 0.0f, Vector3(4.0f, 4.0f, 4.0f));
        mesh_ = scene_->CreateComponent<NavigationMesh>();
        // ASSERT_ macros return from the function they stand in, so a helper that uses one has to
        // return void.
        ASSERT_TRUE(mesh_->Build());
    }

    Node* box_{};
    NavigationMesh* mesh_{};
};

TEST_F(NavigationMeshTest, PathGoesAroundABoxAndNoneReachesItsTop)
{
    BuildBoxScene();
    const Vector3 start(-8.0f, 0.0f, 0.0f);
    const Vector3 end(8.0f, 0.0f, 0.0f);
    std::vector<Vector3> path;
    mesh_->FindPath(path, start, end);
    // The straight line along z = 0 runs into the box between x = -2 and x = 2, so a valid way
    // needs at least one corner between its two ends.
    ASSERT_GE(path.size(), 3u);
    EXPECT_LT((path.front() - start).Length(), 0.5f);
    EXPECT_LT((path.back() - end).Length(), 0.5f);
    EXPECT_FALSE(PathCrosses(path, BlockBounds(box_)));
    // 16 is the straight distance from x = -8 to x = 8; any detour has to be longer.
    EXPECT_GT(PathLength(path), 16.0f);

    // The top is walkable but nothing climbs there: no way at all, not a way to somewhere near.
    const Vector3 top = mesh_->FindNearestPoint(Vector3(0.0f, 4.0f, 0.0f));
    EXPECT_NEAR(top.y_, 4.0f, 0.3f);
    mesh_->FindPath(path, start, top);
    EXPECT_TRUE(path.empty());
}

TEST_F(NavigationMeshTest, NothingIsWalkableInsideAClosedBox)
{
    // Taller than the agent: the library alone would find floor inside it, an island walkers snap
    // into when they stand beside the box.
    CreateFloor(40.0f);
    CreateBox(0.0f, 0.0f, Vector3(6.0f, 6.0f, 6.0f));
    auto* mesh = scene_->CreateComponent<NavigationMesh>();
    ASSERT_TRUE(mesh->Build());
    // The box reaches 3 units from its centre on both axes. The samples are the centre, a point
    // off it and one near a corner, where an inner island would be narrowest.
    for (const Vector3& inside : {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, -1.0f), Vector3(-2.4f, 0.0f, 2.4f)})
    {
        const Vector3 p = mesh->FindNearestPoint(inside, Vector3(2.0f, 1.0f, 2.0f));
        // Either nothing was found and the input comes back unchanged, or the answer lies past a
        // wall. From the centre, a reach of 2 stops short of the wall at 3, so there only the
        // unchanged input is expected; from (-2.4, 2.4) a point outside is possible.
        EXPECT_TRUE(p == inside || std::abs(p.x_) > 3.0f || std::abs(p.z_) > 3.0f) << p.ToString();
    }
    // Beside the box the nearest point is outside it.
    const Vector3 beside = mesh->FindNearestPoint(Vector3(2.9f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 2.0f));
    // The query starts at x = 2.9, just within the wall face at 3, so a result above 3 shows that
    // it was moved outwards.
    EXPECT_GT(beside.x_, 3.0f);
    EXPECT_NEAR(mesh->FindNearestPoint(Vector3(0.0f, 6.0f, 0.0f)).y_, 6.0f, 0.3f);
}

TEST_F(NavigationMeshTest, QueriesGiveDefinedAnswersOnAndOffTheMesh)
{
    BuildBoxScene();
    // Far from the mesh: the point itself, finite.
    const Vector3 far(500.0f, 50.0f, 500.0f);
    // Compared exactly: a search that finds nothing hands back its input, bit for bit.
    EXPECT_EQ(mesh_->FindNearestPoint(far), far);
    std::vector<Vector3> path;
    mesh_->FindPath(path, far, Vector3(8.0f, 0.0f, 0.0f));
    EXPECT_TRUE(path.empty());

    // A straight walk into the box stops at its (agent-widened) wall.
    Vector3 normal;
    const Vector3 hit = mesh_->Raycast(Vector3(-8.0f, 0.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f), Vector3::ONE, &normal);
    EXPECT_LT(hit.x_, -2.0f);
    // The wall face is at x = -2. The band down to -3.5 leaves 1.5 units for the agent's radius
    // and for rounding to mesh cells.
    EXPECT_GT(hit.x_, -3.5f);
    EXPECT_GT(normal.Length(), 0.5f);
    // At z = 8 the ray passes 6 units clear of the box, so it must arrive at its own end point.
    const Vector3 open = mesh_->Raycast(Vector3(-8.0f, 0.0f, 8.0f), Vector3(8.0f, 0.0f, 8.0f));
    EXPECT_NEAR(open.x_, 8.0f, 1e-3f);

    const Vector3 slid =
        mesh_->MoveAlongSurface(Vector3(-8.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::ONE, 32);
    // The goal is the middle of the box. The move may slide along the wall but must not end past
    // its face at x = -2.
    EXPECT_LT(slid.x_, -2.0f);

    for (int i = 0; i < 50; ++i)
    {
        const Vector3 p = mesh_->GetRandomPoint();
        EXPECT_LT((mesh_->FindNearestPoint(p, Vector3(0.1f, 0.5f, 0.1f)) - p).Length(), 0.2f);
        const Vector3 c = mesh_->GetRandomPointInCircle(Vector3(-10.0f, 0.0f, -10.0f), 3.0f);
        // Adding 10 gives the offset from the centre at (-10, -10). Height is left out, and half a
        // unit is allowed beyond the radius of 3.
        EXPECT_LT(Vector3(c.x_ + 10.0f, 0.0f, c.z_ + 10.0f).Length(), 3.5f);
    }
}

TEST_F(NavigationMeshTest, NothingToBuildFromIsAnErrorNotACrash)
{
    auto* mesh = scene_->CreateComponent<NavigationMesh>();
    EXPECT_FALSE(mesh->Build());
    EXPECT_FALSE(mesh->IsBuilt());
    EXPECT_EQ(mesh->FindNearestPoint(Vector3(1.0f, 2.0f, 3.0f)), Vector3(1.0f, 2.0f, 3.0f));
    // The path starts with one point in it, so an empty result proves that FindPath clears the
    // output even when there is no mesh to search.
    std::vector<Vector3> path{Vector3::ONE};
    mesh->FindPath(path, Vector3::ZERO, Vector3::ONE);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(CountLog(LOG_WARNING, "no navigable geometry"), 1);
}

TEST_F(NavigationMeshTest, PartialRebuildChangesOnlyTheTouchedTilesAndMatchesAFullBuild)
{
    CreateFloor(60.0f);
    auto* mesh = scene_->CreateComponent<NavigationMesh>();
    mesh->SetTileSize(32);
    // Room above the floor for what comes later: the bounds stay those of the full build.
    mesh->SetPadding(Vector3(0.0f, 10.0f, 0.0f));
    ASSERT_TRUE(mesh->Build());
    const IntVector2 tiles = mesh->GetNumTiles();
    // On a 5 x 5 grid at least 16 tiles lie outside the 3 x 3 block around the box, which gives
    // the check for untouched tiles something to test.
    ASSERT_GE(tiles.x_ * tiles.y_, 25);
    std::map<std::pair<int, int>, std::vector<unsigned char>> before;
    for (int z = 0; z < tiles.y_; ++z)
        for (int x = 0; x < tiles.x_; ++x)
            before[std::make_pair(x, z)] = mesh->GetTileData(IntVector2(x, z));

    // Subscribed after the full build, so that the single event counted below belongs to the
    // partial one.
    EventRecorder rebuilt(context_, E_NAVIGATION_AREA_REBUILT);
    Node* box = CreateBox(5.0f, 5.0f, Vector3(2.0f, 2.0f, 2.0f));
    ASSERT_TRUE(mesh->Build(BlockBounds(box)));
    EXPECT_EQ(rebuilt.events_.size(), 1u);

    const IntVector2 boxTile = mesh->GetTileIndex(Vector3(5.0f, 0.0f, 5.0f));
    EXPECT_NE(mesh->GetTileData(boxTile), before[std::make_pair(boxTile.x_, boxTile.y_)]);
    int changed = 0;
    for (int z = 0; z < tiles.y_; ++z)
    {
        for (int x = 0; x < tiles.x_; ++x)
        {
            if (mesh->GetTileData(IntVector2(x, z)) == before[std::make_pair(x, z)])
                continue;
            ++changed;
            // Only tiles next to the box's tile may see it (through the build border).
            EXPECT_LE(std::abs(x - boxTile.x_), 1) << x << "," << z;
            EXPECT_LE(std::abs(z - boxTile.y_), 1) << x << "," << z;
        }
    }
    EXPECT_GE(changed, 1);
    // A box of 2 units near a corner where tiles meet can touch a 2 x 2 group, hence four at most.
    EXPECT_LE(changed, 4);

    // The partial result is what a full build of the new scene makes.
    std::map<std::pair<int, int>, std::vector<unsigned char>> partial;
    for (int z = 0; z < tiles.y_; ++z)
        for (int x = 0; x < tiles.x_; ++x)
            partial[std::make_pair(x, z)] = mesh->GetTileData(IntVector2(x, z));
    // The full build overwrites the tiles, so the partial result has to be copied before this
    // call.
    ASSERT_TRUE(mesh->Build());
    for (int z = 0; z < tiles.y_; ++z)
        for (int x = 0; x < tiles.x_; ++x)
            EXPECT_EQ(mesh->GetTileData(IntVector2(x, z)), partial[std::make_pair(x, z)]) << x << "," << z;
}

TEST_F(NavigationMeshTest, AreaCostsSteerPathsAndOffMeshLinksReachWhatWalkingCannot)
{
    CreateFloor(40.0f);
    Node* top = CreateBox(0.0f, 10.0f, Vector3(6.0f, 3.0f, 6.0f));
    // A costly strip across the straight way from (-10, 0) to (10, 0).
    Node* swamp = scene_->CreateChild("Swamp");
    auto* area = swamp->CreateComponent<NavArea>();
    area->SetBoundingBox(BoundingBox(Vector3(-2.0f, -1.0f, -6.0f), Vector3(2.0f, 1.0f, 6.0f)));
    area->SetAreaID(5);
    Node* linkStart = scene_->CreateChild("LinkStart");
    // The box covers z = 7 to 13 with its top at y = 3. The link starts on the floor 1.5 units in
    // front of it and ends on the top, 2 units in from the edge.
    linkStart->SetPosition(Vector3(0.0f, 0.0f, 5.5f));
    Node* linkEnd = scene_->CreateChild("LinkEnd");
    linkEnd->SetPosition(Vector3(0.0f, 3.0f, 9.0f));
    linkStart->CreateComponent<OffMeshConnection>()->SetEndPoint(linkEnd);

    auto* mesh = scene_->CreateComponent<NavigationMesh>();
    ASSERT_TRUE(mesh->Build());
    std::vector<Vector3> path;
    const Vector3 a(-10.0f, 0.0f, 0.0f);
    const Vector3 b(10.0f, 0.0f, 0.0f);
    mesh->FindPath(path, a, b);
    // The strip already carries area 5, but no cost has been set for it, so the straight way of 20
    // units still wins.
    EXPECT_NEAR(PathLength(path), 20.0f, 0.5f);
    // The new cost works without another Build(). Straight on now costs about 16 + 4 * 100 = 416,
    // while going round the strip's end at z = 6 costs about 10 + 4 + 10 = 24.
    mesh->SetAreaCost(5, 100.0f);
    EXPECT_FLOAT_EQ(mesh->GetAreaCost(5), 100.0f);
    mesh->FindPath(path, a, b);
    ASSERT_FALSE(path.empty());
    // The tested box ends at z = 5, one unit inside the strip, so a path that hugs the strip's end
    // still passes.
    EXPECT_FALSE(PathCrosses(path, BoundingBox(Vector3(-2.0f, -1.0f, -5.0f), Vector3(2.0f, 1.0f, 5.0f))));

    // The box top is an island reached only by the link.
    mesh->FindPath(path, a, Vector3(0.0f, 3.0f, 10.0f));
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(path.back().y_, 3.0f, 0.3f);
    linkStart->GetComponent<OffMeshConnection>()->SetEnabled(false);
    // The tiles around the box are built again after the link is disabled, so that they are made
    // without it.
    ASSERT_TRUE(mesh->Build(BlockBounds(top)));
    mesh->FindPath(path, a, Vector3(0.0f, 3.0f, 10.0f));
    EXPECT_TRUE(path.empty());
}

TEST_F(NavigationMeshTest, SavedSceneLoadsTheBuiltMeshWithoutRebuilding)
{
    BuildBoxScene();
    const std::string file = (std::filesystem::temp_directory_path() / "kelo_navmesh_test.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    std::vector<Vector3> expected;
    mesh_->FindPath(expected, Vector3(-8.0f, 0.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f));

    SharedPtr<Scene> loaded(new Scene(context_));
    // Attached after the first mesh was built and before loading, so the one event counted at the
    // end comes from LoadXML.
    EventRecorder rebuilt(context_, E_NAVIGATION_MESH_REBUILT);
    ASSERT_TRUE(loaded->LoadXML(file));
    std::filesystem::remove(file);
    auto* mesh = loaded->GetComponent<NavigationMesh>();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->IsBuilt());
    EXPECT_EQ(mesh->GetNumPolygons(), mesh_->GetNumPolygons());
    std::vector<Vector3> path;
    mesh->FindPath(path, Vector3(-8.0f, 0.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f));
    ASSERT_EQ(path.size(), expected.size());
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_TRUE(path[i].Equals(expected[i], 1e-4f));
    EXPECT_EQ(rebuilt.events_.size(), 1u);
}

TEST_F(NavigationMeshTest, DamagedDataIsRefusedWithALogLine)
{
    BuildBoxScene();
    const VariantBuffer good = mesh_->GetNavigationDataAttr();
    // Also guards the fixed offsets written below, the highest of which is 73.
    ASSERT_GT(good.size(), 100u);
    struct Case
    {
        const char* what;
        VariantBuffer data;
    };
    VariantBuffer badId = good;
    badId[0] = 'X';
    VariantBuffer cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    VariantBuffer badCounts = good;
    // The first tile's header follows the 40-byte prologue and its size: its vertex count grows.
    badCounts[40 + 4 + 28] = 0xff;
    // Low byte first, 0xff and 0x7f make 0x7fff, or 32767 in the lower half of the count, far more
    // vertices than the buffer can hold.
    badCounts[40 + 4 + 29] = 0x7f;
    const Case cases[] = {{"wrong id", badId}, {"cut short", cut}, {"counts past the end", badCounts}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh component for each case, so IsBuilt() cannot be true because of an earlier mesh.
        auto* other = scene_->CreateChild("Other")->CreateComponent<NavigationMesh>();
        // Emptied for each case, since the count of one error below must not include those of the
        // cases before.
        log_->events_.clear();
        other->SetNavigationDataAttr(c.data);
        EXPECT_FALSE(other->IsBuilt());
        EXPECT_EQ(CountLog(LOG_ERROR, "Navigation mesh data"), 1);
    }
}

} // namespace
