// Dynamic navigation mesh: obstacles cut and reopen the way, only their tiles change, requests
// beyond the library's queue wait, and a saved scene keeps mesh and obstacles.
#include "NavigationTestUtils.h"

#include <filesystem>
#include <map>

using namespace Kelo;
using namespace Kelo::Test;

namespace
{

class DynamicNavigationMeshTest : public NavigationFixture
{
protected:
    /// A wall across a 40 x 40 floor with one 3-unit gap at x = 0.
    void BuildWallScene()
    {
        CreateFloor(40.0f);
        CreateBox(-11.0f, 0.0f, Vector3(19.0f, 3.0f, 1.0f));
        CreateBox(11.0f, 0.0f, Vector3(19.0f, 3.0f, 1.0f));
        mesh_ = scene_->CreateComponent<DynamicNavigationMesh>();
        mesh_->SetTileSize(32);
        ASSERT_TRUE(mesh_->Build());
    }

    Node* AddObstacle(const Vector3& position, float radius)
    {
        Node* node = scene_->CreateChild("Obstacle");
        node->SetPosition(position);
        node->CreateComponent<Obstacle>()->SetRadius(radius);
        return node;
    }

    std::vector<Vector3> WayThroughTheGap() const
    {
        std::vector<Vector3> path;
        mesh_->FindPath(path, Vector3(0.0f, 0.0f, -8.0f), Vector3(0.0f, 0.0f, 8.0f));
        return path;
    }

    DynamicNavigationMesh* mesh_{};
};

TEST_F(DynamicNavigationMeshTest, ObstacleBlocksTheGapAndItsRemovalReopensIt)
{
    BuildWallScene();
    ASSERT_FALSE(WayThroughTheGap().empty());
    EXPECT_NEAR(PathLength(WayThroughTheGap()), 16.0f, 0.5f);

    Node* plug = AddObstacle(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    EXPECT_NE(plug->GetComponent<Obstacle>()->GetObstacleID(), 0u);
    Run(1);
    EXPECT_TRUE(mesh_->IsUpToDate());
    EXPECT_TRUE(WayThroughTheGap().empty());

    // Moving it aside reopens the gap; taking it away too.
    plug->SetPosition(Vector3(6.0f, 0.0f, 6.0f));
    Run(1);
    EXPECT_FALSE(WayThroughTheGap().empty());
    plug->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    Run(1);
    EXPECT_TRUE(WayThroughTheGap().empty());
    plug->Remove();
    Run(1);
    EXPECT_NEAR(PathLength(WayThroughTheGap()), 16.0f, 0.5f);
}

TEST_F(DynamicNavigationMeshTest, AnObstacleRebuildsOnlyTheTilesItTouches)
{
    BuildWallScene();
    const IntVector2 tiles = mesh_->GetNumTiles();
    std::map<std::pair<int, int>, std::vector<unsigned char>> before;
    for (int z = 0; z < tiles.y_; ++z)
        for (int x = 0; x < tiles.x_; ++x)
            before[std::make_pair(x, z)] = mesh_->GetTileData(IntVector2(x, z));

    const Vector3 where(-5.0f, 0.0f, -10.0f);
    AddObstacle(where, 1.0f);
    Run(1);
    const IntVector2 own = mesh_->GetTileIndex(where);
    EXPECT_NE(mesh_->GetTileData(own), before[std::make_pair(own.x_, own.y_)]);
    for (int z = 0; z < tiles.y_; ++z)
    {
        for (int x = 0; x < tiles.x_; ++x)
        {
            if (x == own.x_ && z == own.y_)
                continue;
            // A radius-1 obstacle 1.4 units or more from a tile's edge leaves that tile alone.
            const BoundingBox tile = mesh_->GetTileBoundingBox(IntVector2(x, z));
            const float gapX = Max(tile.min_.x_ - where.x_, where.x_ - tile.max_.x_);
            const float gapZ = Max(tile.min_.z_ - where.z_, where.z_ - tile.max_.z_);
            if (Max(gapX, gapZ) > 2.5f)
                EXPECT_EQ(mesh_->GetTileData(IntVector2(x, z)), before[std::make_pair(x, z)]) << x << "," << z;
        }
    }
}

TEST_F(DynamicNavigationMeshTest, RequestsBeyondTheLibraryQueueWaitAndAllArrive)
{
    BuildWallScene();
    std::vector<Node*> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back(AddObstacle(Vector3(-20.0f + 0.4f * static_cast<float>(i), 0.0f, 12.0f), 0.3f));
    EXPECT_GT(mesh_->GetNumQueuedObstacleRequests(), 0u);
    EXPECT_FALSE(mesh_->IsUpToDate());
    Run(1);
    EXPECT_EQ(mesh_->GetNumQueuedObstacleRequests(), 0u);
    EXPECT_TRUE(mesh_->IsUpToDate());
    for (Node* node : nodes)
        EXPECT_NE(node->GetComponent<Obstacle>()->GetObstacleID(), 0u);
    // The row of obstacles is one long fence: nothing passes from z = 8 to z = 16.
    std::vector<Vector3> path;
    mesh_->FindPath(path, Vector3(0.0f, 0.0f, 8.0f), Vector3(0.0f, 0.0f, 16.0f));
    EXPECT_TRUE(path.empty());

    // Removing them all at once (more than the queue holds) reopens the way.
    for (Node* node : nodes)
        node->Remove();
    Run(1);
    EXPECT_TRUE(mesh_->IsUpToDate());
    mesh_->FindPath(path, Vector3(0.0f, 0.0f, 8.0f), Vector3(0.0f, 0.0f, 16.0f));
    EXPECT_FALSE(path.empty());
}

TEST_F(DynamicNavigationMeshTest, PartialRebuildTakesNewGeometryAndKeepsObstaclesCut)
{
    BuildWallScene();
    AddObstacle(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    Run(1);
    ASSERT_TRUE(WayThroughTheGap().empty());

    // A box right behind the gap, in the obstacle's tiles: rebuilding them must not lose the cut.
    Node* box = CreateBox(0.0f, 4.0f, Vector3(4.0f, 3.0f, 2.0f));
    ASSERT_TRUE(mesh_->Build(BlockBounds(box)));
    Run(1);
    EXPECT_TRUE(WayThroughTheGap().empty());

    // Without the obstacle the way leads through the gap and around the new box.
    scene_->GetChild("Obstacle")->Remove();
    Run(1);
    const std::vector<Vector3> path = WayThroughTheGap();
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(PathCrosses(path, BlockBounds(box)));
    EXPECT_GT(PathLength(path), 16.5f);
}

TEST_F(DynamicNavigationMeshTest, SavedSceneKeepsTheLayersAndTheObstacles)
{
    BuildWallScene();
    AddObstacle(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    Run(1);
    const std::string file = (std::filesystem::temp_directory_path() / "kelo_dynamic_navmesh_test.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));

    SharedPtr<Scene> loaded(new Scene(context_));
    ASSERT_TRUE(loaded->LoadXML(file));
    std::filesystem::remove(file);
    auto* mesh = loaded->GetComponent<DynamicNavigationMesh>();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->IsBuilt());
    loaded->Update(STEP);
    std::vector<Vector3> path;
    mesh->FindPath(path, Vector3(0.0f, 0.0f, -8.0f), Vector3(0.0f, 0.0f, 8.0f));
    EXPECT_TRUE(path.empty());
    // The loaded obstacle is live: removing it reopens the gap.
    loaded->GetChild("Obstacle")->Remove();
    loaded->Update(STEP);
    mesh->FindPath(path, Vector3(0.0f, 0.0f, -8.0f), Vector3(0.0f, 0.0f, 8.0f));
    EXPECT_FALSE(path.empty());
}

} // namespace
