/*
 * Tests the terrain component from height map to heights, normals, patches, saved scenes and
 * physics. Small computed maps have heights that can be worked out by hand, while a large image
 * serves for culling, saving and collision. GetHeight is first checked against known surfaces and
 * is then the yardstick for rays against the drawn triangles and the physics shape. World
 * positions are centred on the node, and image rows run from the top, opposite to z, so most
 * expected values turn the row around.
 */
#include "TerrainTestUtils.h"

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/OctreeQuery.h"
#include "scene/TerrainEvents.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{

// Gives each test a fresh headless environment. The physics types are registered once the
// environment has started, because the later tests create rigid bodies and collision shapes.
class TerrainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env_.StartHeadless(320, 240);
        PhysicsModule::RegisterTypes(env_.context_);
    }
    RenderEnv env_{"terrain"};
};

/// A 9 x 9 map (2^3 + 1) that rises by 10 steps per column and 20 per row towards the image's top
/// (+Z): vertex (x, z) is 10 x + 20 z.
int Ramp(int x, int row)
{
    // Image rows count from the top, so row 2 is z = 6: Ramp(3, 2) = 30 + 120 = 150. The largest
    // value is 240.
    return 10 * x + 20 * (8 - row);
}

TEST_F(TerrainTest, HeightsAtVerticesAndBetweenThem)
{
    const Vector3 spacing(2.0f, 0.5f, 3.0f);
    TerrainScene s = MakeTerrainScene(env_.context_, MakeHeightMap(env_.context_, 9, 9, Ramp), 4, spacing);
    ASSERT_EQ(s.terrain->GetNumVertices(), IntVector2(9, 9));
    // Vertex (x, z) lies at ((x - 4) * 2, h, (z - 4) * 3) and shows image row 8 - z.
    for (int z = 0; z < 9; ++z)
        for (int x = 0; x < 9; ++x)
        {
            // For vertex (3, 6) this is 150 * 0.5 = 75, found at world (-2, 6).
            const float expected = (float)Ramp(x, 8 - z) * spacing.y_;
            EXPECT_FLOAT_EQ(s.terrain->GetVertexHeight(x, z), expected);
            EXPECT_NEAR(s.terrain->GetHeight(Vector3((float)(x - 4) * 2.0f, 0.0f, (float)(z - 4) * 3.0f)), expected,
                        1e-4f);
        }
    // Between vertices a plane stays a plane.
    auto plane = [&](float wx, float wz)
    { return spacing.y_ * (10.0f * (wx / 2.0f + 4.0f) + 20.0f * (wz / 3.0f + 4.0f)); };
    // The query's y of 100 must not matter, since only x and z choose the place on the surface.
    for (const Vector2 p : {Vector2(0.3f, 0.7f), Vector2(-5.1f, 8.2f), Vector2(7.9f, -11.9f), Vector2(1.0f, 1.5f)})
        EXPECT_NEAR(s.terrain->GetHeight(Vector3(p.x_, 100.0f, p.y_)), plane(p.x_, p.y_), 1e-3f) << p.ToString();

    // The node's transform carries the surface with it.
    s.terrainNode->SetPosition(Vector3(10.0f, 5.0f, 0.0f));
    // World x = 10 is now the middle of the map, where the ramp is 0.5 * (40 + 80) = 60, so the
    // result is 65 with the node's own 5.
    EXPECT_NEAR(s.terrain->GetHeight(Vector3(10.0f, 0.0f, 0.0f)), 5.0f + plane(0.0f, 0.0f), 1e-3f);
}

TEST_F(TerrainTest, HeightsInsideACellFollowTheTriangles)
{
    // One raised vertex in the middle of a flat 5 x 5 map: the cells around it are split along
    // the (x, z + 1)-(x + 1, z) diagonal, the way the drawn mesh and the physics heightfield are.
    TerrainScene s = MakeTerrainScene(
        env_.context_, MakeHeightMap(env_.context_, 5, 5, [](int x, int row) { return x == 2 && row == 2 ? 200 : 0; }),
        4, Vector3(1.0f, 0.5f, 1.0f));
    const float peak = 100.0f;
    // Grid (gx, gz) is world (gx - 2, gz - 2).
    struct Case
    {
        float gx, gz, height;
    };
    // At (1.5, 1.5) both ends of the diagonal are flat, so the height is 0; the other diagonal
    // would give 50 and a blend of all four corners 25. At (1.75, 1.75) the point is in the
    // triangle that holds the peak and gets 0.75 + 0.75 - 1 = 0.5 of it. At (1.25, 2.25) the peak
    // is the corner at +x, so the share is the 0.25 along x.
    const Case cases[] = {
        {2.0f, 2.0f, peak},           {1.5f, 1.5f, 0.0f},          // on the diagonal of the cell below-left
        {1.75f, 1.75f, 0.5f * peak},  {2.25f, 2.25f, 0.5f * peak}, // inside the triangles touching the peak
        {2.5f, 2.5f, 0.0f},           {2.5f, 2.0f, 0.5f * peak},
        {1.25f, 2.25f, 0.25f * peak}, // a quarter of the way up the edge
    };
    for (const Case& c : cases)
        EXPECT_NEAR(s.terrain->GetHeight(Vector3(c.gx - 2.0f, 0.0f, c.gz - 2.0f)), c.height, 1e-3f)
            << c.gx << " " << c.gz;
}

TEST_F(TerrainTest, NormalsOnAKnownSlope)
{
    // Rising one unit per unit along +x: the normal leans 45 degrees towards -x.
    TerrainScene s =
        MakeTerrainScene(env_.context_, MakeHeightMap(env_.context_, 9, 9, [](int x, int) { return 4 * x; }), 4,
                         Vector3(2.0f, 0.5f, 2.0f));
    // A column adds 4 * 0.5 = 2 in height over a spacing of 2, which is the slope of 1.
    const Vector3 expected = Vector3(-1.0f, 1.0f, 0.0f).Normalized();
    for (const Vector3 p : {Vector3(0.0f, 0.0f, 0.0f), Vector3(-3.3f, 0.0f, 5.1f), Vector3(7.0f, 0.0f, -7.5f)})
    {
        const Vector3 n = s.terrain->GetNormal(p);
        EXPECT_NEAR(n.x_, expected.x_, 1e-4f) << p.ToString();
        EXPECT_NEAR(n.y_, expected.y_, 1e-4f);
        EXPECT_NEAR(n.z_, expected.z_, 1e-4f);
    }
    // Stretched twice as wide, the slope halves; turned by 90 degrees, the normal turns with it.
    s.terrainNode->SetScale(Vector3(2.0f, 1.0f, 1.0f));
    Vector3 n = s.terrain->GetNormal(Vector3::ZERO);
    EXPECT_NEAR(n.x_, Vector3(-0.5f, 1.0f, 0.0f).Normalized().x_, 1e-4f);
    // The stretch is taken back first, so that only the turn can change the normal.
    s.terrainNode->SetScale(1.0f);
    s.terrainNode->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));
    n = s.terrain->GetNormal(Vector3::ZERO);
    const Vector3 turned = Quaternion(0.0f, 90.0f, 0.0f) * expected;
    EXPECT_NEAR(n.x_, turned.x_, 1e-4f);
    EXPECT_NEAR(n.z_, turned.z_, 1e-4f);
}

TEST_F(TerrainTest, QueriesOffTheMapTakeTheNearestEdge)
{
    TerrainScene s =
        MakeTerrainScene(env_.context_, MakeHeightMap(env_.context_, 9, 9, Ramp), 4, Vector3(1.0f, 1.0f, 1.0f));
    // The map spans -4..4 on x and z.
    EXPECT_FLOAT_EQ(s.terrain->GetHeight(Vector3(1e6f, 0.0f, 0.0f)), s.terrain->GetHeight(Vector3(4.0f, 0.0f, 0.0f)));
    // Both axes are clamped on their own: here each one is outside and the corner answers, while
    // the query below keeps its x of 2.
    EXPECT_FLOAT_EQ(s.terrain->GetHeight(Vector3(-50.0f, 0.0f, -50.0f)),
                    s.terrain->GetHeight(Vector3(-4.0f, 0.0f, -4.0f)));
    EXPECT_FLOAT_EQ(s.terrain->GetHeight(Vector3(2.0f, 0.0f, 1e9f)), s.terrain->GetHeight(Vector3(2.0f, 0.0f, 4.0f)));
    const Vector3 n = s.terrain->GetNormal(Vector3(-1e7f, 0.0f, 3e7f));
    EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
    // Nonsense in, no crash and no read outside the grid.
    const float nan = std::nanf("");
    (void)s.terrain->GetHeight(Vector3(nan, 0.0f, nan));
    (void)s.terrain->GetNormal(Vector3(M_INFINITY, 0.0f, -M_INFINITY));

    // Without a height map there is nothing to stand on.
    Terrain* empty = s.scene->CreateChild("Empty")->CreateComponent<Terrain>();
    EXPECT_EQ(empty->GetHeight(Vector3::ZERO), 0.0f);
    EXPECT_EQ(empty->GetNormal(Vector3::ZERO), Vector3::UP);
}

TEST_F(TerrainTest, SizesThatAreNotWholePatchesArePaddedWithTheLastRowAndColumn)
{
    struct Case
    {
        int width, height, patchSize;
        IntVector2 patches, vertices;
    };
    // Patches are (pixels - 1) / patchSize rounded up, at least one, and vertices are patches *
    // patchSize + 1. For 10 x 7 with 4 that is 3 x 2 patches and 13 x 9 vertices. One pixel still
    // makes a full patch, and 9 x 9 fits without padding.
    const Case cases[] = {
        {9, 9, 4, {2, 2}, {9, 9}},      {10, 7, 4, {3, 2}, {13, 9}},
        {65, 33, 32, {2, 1}, {65, 33}}, {1024, 1024, 64, {16, 16}, {1025, 1025}},
        {1, 1, 4, {1, 1}, {5, 5}},      {2, 300, 128, {1, 3}, {129, 385}},
    };
    for (const Case& c : cases)
    {
        // Columns and rows weigh differently, so swapped axes or a shift by one pixel would show
        // up as wrong heights.
        auto value = [](int x, int row) { return (x * 7 + row * 13) % 251; };
        TerrainScene s = MakeTerrainScene(env_.context_, MakeHeightMap(env_.context_, c.width, c.height, value),
                                          c.patchSize, Vector3::ONE);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(s.terrain->GetNumPatches(), c.patches);
        EXPECT_EQ(s.terrain->GetNumVertices(), c.vertices);
        EXPECT_EQ(s.terrain->GetNumPatchesTotal(), (unsigned)(c.patches.x_ * c.patches.y_));
        // Inside the image the heights are its pixels; past it they repeat the last column / row.
        const int nz = c.vertices.y_;
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < c.vertices.x_; ++x)
            {
                const int px = Min(x, c.width - 1);
                // The image's top row is at the largest z, so the padding falls on the low z side.
                // With 7 rows and nz = 9, z = 8 shows row 0 and z = 2 row 6, while z = 1 and z = 0
                // repeat row 6.
                const int row = Clamp(nz - 1 - z, 0, c.height - 1);
                ASSERT_EQ(s.terrain->GetVertexHeight(x, z), (float)value(px, row)) << x << " " << z;
            }
    }
}

TEST_F(TerrainTest, PatchSizeAndLevelsAreKeptToWhatTheGridAllows)
{
    SharedPtr<Scene> scene(new Scene(env_.context_));
    Terrain* terrain = scene->CreateChild("T")->CreateComponent<Terrain>();
    // The size goes down to a power of two: 100 becomes 64, although 128 is nearer.
    terrain->SetPatchSize(100);
    EXPECT_EQ(terrain->GetPatchSize(), 64);
    terrain->SetPatchSize(1);
    EXPECT_EQ(terrain->GetPatchSize(), Terrain::MIN_PATCH_SIZE);
    // The limit depends on the patch size, which is at its minimum at this point.
    terrain->SetMaxLodLevels(10);
    EXPECT_EQ(terrain->GetMaxLodLevels(), 3u); // 4 quads: steps 1, 2 and 4
    terrain->SetPatchSize(4096);
    EXPECT_EQ(terrain->GetPatchSize(), Terrain::MAX_PATCH_SIZE);
    // Negative and zero spacing must both be replaced by something positive, or the grid would be
    // mirrored or flat.
    terrain->SetSpacing(Vector3(-1.0f, 0.0f, 2.0f));
    EXPECT_GT(terrain->GetSpacing().x_, 0.0f);
    EXPECT_GT(terrain->GetSpacing().y_, 0.0f);
}

TEST_F(TerrainTest, PatchesAreCulledOneByOne)
{
    SharedPtr<Image> map = env_.cache_->GetResource<Image>("Textures/HeightMap.png");
    ASSERT_TRUE(map);
    TerrainScene s = MakeTerrainScene(env_.context_, map, 64, Vector3(2.0f, 0.5f, 2.0f));
    ASSERT_EQ(s.terrain->GetNumPatchesTotal(), 256u);
    Node* cameraNode = s.scene->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(-900.0f, 200.0f, -900.0f));
    cameraNode->LookAt(Vector3(-800.0f, 0.0f, -800.0f));
    auto* octree = s.scene->GetComponent<Octree>();
    // The query reads the octree, so the new patches have to be sorted into it first.
    octree->Update(FrameInfo());
    std::vector<Drawable*> found;
    FrustumOctreeQuery query(found, camera->GetFrustum(), DRAWABLE_GEOMETRY);
    octree->GetDrawables(query);
    unsigned patches = 0;
    for (Drawable* d : found)
        patches += d->IsInstanceOf<TerrainPatch>() ? 1 : 0;
    EXPECT_GT(patches, 0u);
    // Patches are 128 units wide and the far clip is 300, so the view reaches over only a few of
    // the 256.
    EXPECT_LT(patches, 20u);

    // Settings reach every patch, and a ray names the terrain's node.
    s.terrain->SetOccluder(true);
    s.terrain->SetViewMask(0x10);
    for (unsigned i = 0; i < s.terrain->GetNumPatchesTotal(); ++i)
    {
        ASSERT_TRUE(s.terrain->GetPatch(i)->IsOccluder());
        ASSERT_EQ(s.terrain->GetPatch(i)->GetViewMask(), 0x10u);
    }
    std::vector<RayQueryResult> hits;
    const Vector3 ground(-300.0f, 0.0f, 420.0f);
    // Tests triangles rather than bounding boxes, so that the hit can be compared with GetHeight.
    // The ray runs from y = 500 down to -500.
    RayOctreeQuery ray(hits, Ray(Vector3(ground.x_, 500.0f, ground.z_), Vector3::DOWN), RAY_TRIANGLE, 1000.0f);
    octree->RaycastSingle(ray);
    ASSERT_FALSE(hits.empty());
    // The patches sit on child nodes of their own, but the hit has to name the node that carries
    // the terrain.
    EXPECT_EQ(hits[0].node_, s.terrainNode);
    EXPECT_NEAR(hits[0].position_.y_, s.terrain->GetHeight(ground), 1e-2f);
}

TEST_F(TerrainTest, SavedWithItsAttributesAndRebuiltOnLoad)
{
    SharedPtr<Image> map = env_.cache_->GetResource<Image>("Textures/HeightMap.png");
    ASSERT_TRUE(map);
    TerrainScene s = MakeTerrainScene(env_.context_, map, 64, Vector3(2.0f, 0.5f, 2.0f));
    s.terrain->SetSmoothing(true);
    s.terrain->SetMaterial(env_.cache_->GetResource<Material>("Materials/Terrain.xml"));
    s.terrain->SetOccluder(true);
    VectorBuffer saved;
    ASSERT_TRUE(s.scene->SaveXML(saved));
    // The length is passed along because the buffer is not a zero-terminated string.
    const std::string text(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    EXPECT_NE(text.find("Textures/HeightMap.png"), std::string::npos);
    EXPECT_EQ(text.find("TerrainPatch"), std::string::npos) << "patches are rebuilt, not saved";

    SharedPtr<Scene> loaded(new Scene(env_.context_));
    MemoryBuffer source(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(loaded->LoadXML(source));
    Node* node = loaded->GetChild("Terrain");
    ASSERT_TRUE(node);
    auto* terrain = node->GetComponent<Terrain>();
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->GetNumVertices(), s.terrain->GetNumVertices());
    EXPECT_EQ(terrain->GetPatchSize(), 64);
    EXPECT_TRUE(terrain->GetSmoothing());
    EXPECT_TRUE(terrain->IsOccluder());
    EXPECT_EQ(terrain->GetMaterial(), s.terrain->GetMaterial());
    EXPECT_EQ(terrain->GetNumPatchesTotal(), 256u);
    EXPECT_EQ(terrain->GetHeightData(), s.terrain->GetHeightData());
    // Exactly one child per patch: patches that were both saved and rebuilt would give more.
    EXPECT_EQ(node->GetNumChildren(), 256u);
}

/// A static terrain body whose shape is made before or after the terrain has its heights.
struct PhysicsTerrain
{
    TerrainScene s;
    // Points at a component of the scene in s, so it is valid only as long as that scene lives.
    PhysicsWorld* world{};
};

// Builds the same body in either order. With shapeFirst the collision shape exists before there is
// a terrain and must pick up the heights when they arrive; otherwise it finds them ready. The body
// is on layer 2, which the rays in the tests use as their mask.
PhysicsTerrain MakePhysicsTerrain(RenderEnv& env, bool shapeFirst, const Vector3& spacing)
{
    PhysicsTerrain p;
    p.s.scene = new Scene(env.context_);
    p.s.scene->CreateComponent<Octree>();
    p.world = p.s.scene->CreateComponent<PhysicsWorld>();
    p.s.terrainNode = p.s.scene->CreateChild("Terrain");
    auto addShape = [&]
    {
        p.s.terrainNode->CreateComponent<RigidBody>()->SetCollisionLayer(2);
        p.s.terrainNode->CreateComponent<CollisionShape>()->SetTerrain();
    };
    if (shapeFirst)
        addShape();
    p.s.terrain = p.s.terrainNode->CreateComponent<Terrain>();
    p.s.terrain->SetPatchSize(64);
    p.s.terrain->SetSpacing(spacing);
    p.s.terrain->SetSmoothing(true);
    // Comes after the other settings, so that the heights are built with the final patch size,
    // spacing and smoothing.
    p.s.terrain->SetHeightMap(env.cache_->GetResource<Image>("Textures/HeightMap.png"));
    if (!shapeFirst)
        addShape();
    p.s.scene->Update(1.0f / 60.0f);
    return p;
}

TEST_F(TerrainTest, PhysicsShapeTakesTheHeightsEitherWayRound)
{
    for (bool shapeFirst : {true, false})
    {
        SCOPED_TRACE(shapeFirst ? "shape first" : "terrain first");
        PhysicsTerrain p = MakePhysicsTerrain(env_, shapeFirst, Vector3(2.0f, 0.1f, 2.0f));
        // Rays straight down land where GetHeight says, across the map and at its very edges.
        SetRandomSeed(7);
        for (int i = 0; i < 200; ++i)
        {
            // Stays one unit inside the map's edge at 1024, so that each ray has ground below it.
            const Vector3 at(Random(-1023.0f, 1023.0f), 0.0f, Random(-1023.0f, 1023.0f));
            PhysicsRaycastResult hit;
            p.world->RaycastSingle(hit, Ray(Vector3(at.x_, 100.0f, at.z_), Vector3::DOWN), 200.0f, 2);
            ASSERT_TRUE(hit) << at.ToString();
            ASSERT_NEAR(hit.position_.y_, p.s.terrain->GetHeight(at), 2e-3f) << at.ToString();
        }
    }
}

TEST_F(TerrainTest, RebuildingTellsTheShapeAgain)
{
    PhysicsTerrain p = MakePhysicsTerrain(env_, true, Vector3(2.0f, 0.1f, 2.0f));
    unsigned created = 0;
    IntVector2 numVertices;
    size_t bytes = 0;
    // Subscribed only after the terrain is built, so the counter sees just the rebuild that
    // SetSpacing causes.
    p.s.terrainNode->SubscribeToEvent(p.s.terrainNode, E_TERRAINCREATED,
                                      [&](StringHash, VariantMap& data)
                                      {
                                          ++created;
                                          numVertices = data[TerrainCreated::P_NUMVERTICES].GetIntVector2();
                                          bytes = data[TerrainCreated::P_HEIGHTS].GetBuffer().size();
                                      });
    p.s.terrain->SetSpacing(Vector3(2.0f, 0.3f, 2.0f));
    EXPECT_EQ(created, 1u);
    EXPECT_EQ(numVertices, IntVector2(1025, 1025));
    // One float of 4 bytes for each vertex.
    EXPECT_EQ(bytes, 1025u * 1025u * 4u);
    const Vector3 at(123.0f, 0.0f, -456.0f);
    PhysicsRaycastResult hit;
    // No scene update runs in between, so the shape must have taken the new heights, three times
    // as tall, during SetSpacing itself.
    p.world->RaycastSingle(hit, Ray(Vector3(at.x_, 200.0f, at.z_), Vector3::DOWN), 400.0f, 2);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.position_.y_, p.s.terrain->GetHeight(at), 5e-3f);
}

} // namespace
