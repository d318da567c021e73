/*
 * Checks collision shapes that take their geometry from models and terrain, and the joints that
 * hold bodies together. ShapeTest writes a small plane model into a temporary directory, points
 * the resource cache at it and measures the resulting surfaces with rays cast straight down, or by
 * letting a ball come to rest. FakeTerrain supplies height data by event. ConstraintTest hangs a
 * bar from a pivot and watches how far it drops, then covers joints between two bodies, their
 * removal and bad type values.
 */
#include "PhysicsTestUtils.h"

#include "io/File.h"
#include "io/FileSystem.h"
#include "io/VectorBuffer.h"
#include "math/Ray.h"
#include "resource/ModelFormat.h"
#include "resource/ResourceCache.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>

namespace Kelo::Test
{

namespace fs = std::filesystem;

/// A 10 x 10 square at height 0 (level 0) and at height 1 (level 1).
ModelData MakePlaneModel()
{
    ModelData model;
    for (float height : {0.0f, 1.0f})
    {
        ModelVertexBuffer vb;
        vb.vertexCount = 4;
        // Position is the sole element and starts at offset 0, so a vertex is three floats, 12
        // bytes, and the buffer holds 4 * 12 = 48.
        vb.elements.push_back({ModelElementType::Vector3, ModelElementSemantic::Position, 0});
        const float corners[4][3] = {{-5, height, -5}, {5, height, -5}, {5, height, 5}, {-5, height, 5}};
        vb.data.resize(sizeof(corners));
        std::memcpy(vb.data.data(), corners, sizeof(corners));
        model.vertexBuffers.push_back(vb);
        ModelIndexBuffer ib;
        ib.indexCount = 6;
        // Two bytes per index, matching the uint16_t array copied below. The two sizes must change
        // together.
        ib.indexSize = 2;
        // Two triangles that share the diagonal from corner 0 to corner 2 make up the square.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        ib.data.resize(sizeof(indices));
        std::memcpy(ib.data.data(), indices, sizeof(indices));
        model.indexBuffers.push_back(ib);
    }
    ModelGeometry geometry;
    for (unsigned i = 0; i < 2; ++i)
    {
        ModelGeometryLod lod;
        lod.distance = i * 10.0f;
        // Level i reads buffers i, so the height a ray finds tells which level the shape was built
        // from.
        lod.vertexBuffer = i;
        lod.indexBuffer = i;
        lod.indexCount = 6;
        lod.vertexCount = 4;
        geometry.lods.push_back(lod);
    }
    model.geometries.push_back(geometry);
    model.boundingBox = BoundingBox(Vector3(-5, 0, -5), Vector3(5, 1, 5));
    return model;
}

class ShapeTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // The process id and the test's name keep runs side by side from writing into or deleting
        // each other's files.
        dir_ = fs::temp_directory_path() / ("kelo_physics_shapes_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "Models");
        File file(context_, (dir_ / "Models/Plane.mdl").string(), FILE_WRITE);
        ASSERT_TRUE(WriteModelData(file, MakePlaneModel()));
        // Closed here so the complete model is on disk before a test loads it through the cache.
        file.Close();
        context_->RegisterSubsystem<FileSystem>();
        auto* cache = context_->RegisterSubsystem<ResourceCache>();
        cache->SetResourceDirs({dir_.string()});
    }
    void TearDown() override
    {
        // Scene and context are released first, so the files are deleted once their users are
        // gone.
        PhysicsFixture::TearDown();
        fs::remove_all(dir_);
    }

    // Casts from height 50 down to -50 and returns the height of the surface, or minus infinity on
    // a miss, a value that no real surface can have.
    float DownHit(float x, float z, unsigned mask = M_MAX_UNSIGNED)
    {
        PhysicsRaycastResult result;
        world_->RaycastSingle(result, Ray(Vector3(x, 50, z), Vector3::DOWN), 100.0f, mask);
        return result.body_ ? result.position_.y_ : -M_INFINITY;
    }

    fs::path dir_;
};

TEST_F(ShapeTest, TriangleMeshFollowsLevelOfDetailAndNodeScale)
{
    struct Case
    {
        unsigned lod;
        Vector3 scale;
        float surface;
    };
    // The surface is the level's height times the node's Y scale: level 1 lies at 1, and a scale
    // of 3 lifts it to 3.
    for (const Case& c : {Case{0, Vector3::ONE, 0.0f}, Case{1, Vector3::ONE, 1.0f}, Case{1, Vector3(2, 3, 2), 3.0f}})
    {
        SCOPED_TRACE(c.lod);
        scene_->RemoveAllChildren();
        Node* ground = scene_->CreateChild("Mushroom");
        ground->SetScale(c.scale);
        ground->CreateComponent<RigidBody>();
        auto* shape = ground->CreateComponent<CollisionShape>();
        shape->SetTriangleMesh("Models/Plane.mdl", c.lod);
        ASSERT_TRUE(shape->GetCollisionShape());
        EXPECT_NEAR(DownHit(1, 1), c.surface, 1e-3f);
        // Outside the square (scaled) there is nothing.
        EXPECT_EQ(DownHit(5.5f * c.scale.x_, 0), -M_INFINITY);
    }
}

TEST_F(ShapeTest, BodiesRestOnTriangleMeshAndShareItsGeometry)
{
    Node* a = scene_->CreateChild("A");
    a->CreateComponent<RigidBody>();
    auto* shapeA = a->CreateComponent<CollisionShape>();
    shapeA->SetTriangleMesh("Models/Plane.mdl");
    Node* b = scene_->CreateChild("B");
    b->SetPosition(Vector3(100, 0, 0));
    b->SetScale(2.0f);
    b->CreateComponent<RigidBody>();
    auto* shapeB = b->CreateComponent<CollisionShape>();
    shapeB->SetTriangleMesh("Models/Plane.mdl");
    auto* scaledA = static_cast<btScaledBvhTriangleMeshShape*>(shapeA->GetCollisionShape());
    auto* scaledB = static_cast<btScaledBvhTriangleMeshShape*>(shapeB->GetCollisionShape());
    // Each shape has its own scaled wrapper, for scales 1 and 2, around one common mesh. Equal
    // child pointers prove that the triangles are not held twice.
    EXPECT_EQ(scaledA->getChildShape(), scaledB->getChildShape());

    Node* ball = scene_->CreateChild("Ball");
    ball->SetPosition(Vector3(0, 3, 0));
    ball->CreateComponent<RigidBody>()->SetMass(1.0f);
    ball->CreateComponent<CollisionShape>()->SetSphere(1.0f);
    Run(180);
    // The sphere's diameter is 1, so its centre rests half a unit above the plane.
    EXPECT_NEAR(ball->GetPosition().y_, 0.5f, 0.05f);
}

TEST_F(ShapeTest, MissingModelLeavesBodyWithoutShapeAndRunning)
{
    Node* node = scene_->CreateChild("Mushroom");
    auto* body = node->CreateComponent<RigidBody>();
    auto* shape = node->CreateComponent<CollisionShape>();
    shape->SetTriangleMesh("Models/Missing.mdl");
    EXPECT_EQ(shape->GetCollisionShape(), nullptr);
    // The body stays in the world even though its one shape has no geometry, and the steps below
    // must cope with that.
    EXPECT_TRUE(body->IsInWorld());
    Run(10);
    EXPECT_EQ(DownHit(0, 0), -M_INFINITY);
}

TEST_F(ShapeTest, ModelsWithNonFiniteOrAbsurdPositionsNeverReachBullet)
{
    // The plane with one corner moved: Bullet's hull builder hangs and its BVH crashes on these.
    VectorBuffer good;
    ASSERT_TRUE(WriteModelData(good, MakePlaneModel()));
    const float corner = -5.0f;
    // NaN and infinity are not finite. The last value is, but lies far beyond a usable coordinate,
    // so a check for finiteness alone would let it through.
    for (float bad : {std::nanf(""), INFINITY, 1.0e30f})
    {
        SCOPED_TRACE(bad);
        std::vector<unsigned char> bytes = good.GetBuffer();
        // Finds the first bytes equal to -5.0f and overwrites just those four, so the file keeps
        // its size and layout and differs in one number.
        auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const unsigned char*>(&corner),
                              reinterpret_cast<const unsigned char*>(&corner) + sizeof corner);
        ASSERT_NE(at, bytes.end());
        std::memcpy(&*at, &bad, sizeof bad);
        File file(context_, (dir_ / "Models/Hostile.mdl").string(), FILE_WRITE);
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
        file.Close();
        // The file name is the same in each pass, so the cache must let go of what it loaded
        // before, or the new bytes would not be read.
        context_->GetSubsystem<ResourceCache>()->ReleaseAllResources(true);

        Node* node = scene_->CreateChild("Hostile");
        node->CreateComponent<RigidBody>()->SetMass(1.0f);
        auto* hull = node->CreateComponent<CollisionShape>();
        hull->SetConvexHull("Models/Hostile.mdl");
        EXPECT_EQ(hull->GetCollisionShape(), nullptr);
        auto* mesh = scene_->CreateChild("HostileMesh")->CreateComponent<CollisionShape>();
        mesh->SetTriangleMesh("Models/Hostile.mdl");
        EXPECT_EQ(mesh->GetCollisionShape(), nullptr);
        Run(5);
        node->Remove();
    }
}

TEST_F(ShapeTest, TriangleMeshShapeReloadsFromSceneFile)
{
    Node* node = scene_->CreateChild("Mushroom");
    node->SetScale(2.0f);
    node->CreateComponent<RigidBody>()->SetCollisionLayer(2);
    node->CreateComponent<CollisionShape>()->SetTriangleMesh("Models/Plane.mdl", 1);
    const std::string file = (dir_ / "mesh.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    scene_->RemoveAllChildren();
    EXPECT_EQ(DownHit(0, 0), -M_INFINITY);
    ASSERT_TRUE(scene_->LoadXML(file));
    // Loading may have replaced the world component, so the fixture's pointer is fetched again
    // before DownHit casts through it.
    world_ = scene_->GetComponent<PhysicsWorld>();
    // Level 1 at height 1 under a scale of 2 gives 2, so both the level and the scale came back.
    // That mask 2 hits and mask 1 misses shows the same for the layer.
    EXPECT_NEAR(DownHit(0, 0, 2), 2.0f, 1e-3f);
    EXPECT_EQ(DownHit(0, 0, 1), -M_INFINITY);
}

TEST_F(ShapeTest, OffsetShapesMakeACompound)
{
    Node* node = scene_->CreateChild("Jack");
    node->SetPosition(Vector3(0, 0, 0));
    node->CreateComponent<RigidBody>();
    node->CreateComponent<CollisionShape>()->SetCapsule(0.7f, 2.0f, Vector3(0, 1, 0));
    // A capsule 2 units tall, centred at height 1, has its top at 2.
    EXPECT_NEAR(DownHit(0, 0), 2.0f, 1e-3f);
    auto* second = node->CreateComponent<CollisionShape>();
    second->SetBox(Vector3(1, 1, 1), Vector3(3, 0.5f, 0));
    EXPECT_NEAR(DownHit(3, 0), 1.0f, 1e-3f);
    // Taking one part out must leave the other where it was, which the two casts below check.
    second->Remove();
    EXPECT_EQ(DownHit(3, 0), -M_INFINITY);
    EXPECT_NEAR(DownHit(0, 0), 2.0f, 1e-3f);
}

/// Stands in for a terrain component: answers requests for heights and sends its own.
class FakeTerrain : public Object
{
    KELO_OBJECT(FakeTerrain, Object);

public:
    FakeTerrain(Context* context, Node* node) : Object(context), node_(node)
    {
        SubscribeToEvent(node, E_TERRAINDATAREQUEST, [this](StringHash, VariantMap&) { Send(); });
    }
    void Send()
    {
        VariantBuffer bytes(heights_.size() * 4);
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!heights_.empty())
            std::memcpy(bytes.data(), heights_.data(), bytes.size());
        VariantMap data;
        data[TerrainCreated::P_NODE] = static_cast<RefCounted*>(node_);
        data[TerrainCreated::P_HEIGHTS] = bytes;
        // Sent as it stands, not derived from the number of heights, which lets a test announce a
        // grid that does not fit its data.
        data[TerrainCreated::P_NUMVERTICES] = size_;
        // Vertices are 2 apart along X and Z. The 0.1 for Y must not scale the heights: the tests
        // expect a height of 3 to be found at 3.
        data[TerrainCreated::P_SPACING] = Vector3(2.0f, 0.1f, 2.0f);
        node_->SendEvent(E_TERRAINCREATED, data);
    }
    Node* node_;
    std::vector<float> heights_;
    IntVector2 size_{5, 5};
};

TEST_F(ShapeTest, TerrainShapeFollowsHeightsFromItsTerrain)
{
    Node* node = scene_->CreateChild("Terrain");
    node->CreateComponent<RigidBody>()->SetCollisionLayer(2);
    SharedPtr<FakeTerrain> terrain(new FakeTerrain(context_, node));
    // Height grows by one per vertex along x; the grid of 5 x 5 vertices 2 apart is centred.
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x)
            terrain->heights_.push_back(static_cast<float>(x));
    auto* shape = node->CreateComponent<CollisionShape>();
    // Send has not been called by the test yet, so the heights can have arrived in one way: the
    // shape asked for them and the terrain answered.
    shape->SetTerrain();
    ASSERT_TRUE(shape->GetHeightfieldData());
    // Column x lies at -4 + 2x, so column 1 is at -2 with height 1. Columns 0 and 4 are the outer
    // edge and are left out here.
    for (int x = 1; x < 4; ++x)
        EXPECT_NEAR(DownHit(-4.0f + 2.0f * x, 1.0f, 2), static_cast<float>(x), 1e-3f) << x;
    // Halfway between columns 0 and 1 the height is 0.5. Close to the corners, (-3.98 + 4) / 2 =
    // 0.01 and (3.98 + 4) / 2 = 3.99, so the surface reaches right to the edge at 4.
    EXPECT_NEAR(DownHit(-3.0f, 0.0f, 2), 0.5f, 1e-3f);
    EXPECT_NEAR(DownHit(-3.98f, -3.98f, 2), 0.01f, 1e-3f);
    EXPECT_NEAR(DownHit(3.98f, 3.98f, 2), 3.99f, 1e-3f);
    EXPECT_EQ(DownHit(4.5f, 0.0f, 2), -M_INFINITY);

    // A rebuilt terrain is followed; bad data is refused and the old heights stay.
    for (float& h : terrain->heights_)
        h = 7.0f;
    terrain->Send();
    EXPECT_NEAR(DownHit(0, 0, 2), 7.0f, 1e-3f);
    // A grid of 4 x 5 needs 20 heights but 25 are sent, so the message contradicts itself.
    terrain->size_ = IntVector2(4, 5);
    terrain->Send();
    EXPECT_NEAR(DownHit(0, 0, 2), 7.0f, 1e-3f);

    Node* ball = scene_->CreateChild("Ball");
    ball->SetPosition(Vector3(0, 10, 0));
    ball->CreateComponent<RigidBody>()->SetMass(1.0f);
    ball->CreateComponent<CollisionShape>()->SetSphere(1.0f);
    Run(120);
    EXPECT_NEAR(ball->GetPosition().y_, 7.5f, 0.05f);
}

// --- constraints ---

class ConstraintTest : public PhysicsFixture
{
protected:
    /// A 2 x 0.2 x 0.2 bar reaching along +X from a pivot at (0, 5, 0) held by the world.
    Node* CreateBar()
    {
        Node* bar = scene_->CreateChild("Bar");
        bar->SetPosition(Vector3(1, 5, 0));
        auto* body = bar->CreateComponent<RigidBody>();
        body->SetMass(1.0f);
        bar->CreateComponent<CollisionShape>()->SetBox(Vector3(2, 0.2f, 0.2f));
        return bar;
    }
    /// Degrees the bar has dropped below horizontal.
    static float Droop(Node* bar)
    {
        const Vector3 dir = bar->GetWorldRotation() * Vector3::RIGHT;
        // The clamp keeps rounding from pushing the value past 1, where asin returns NaN. A
        // direction with y = -0.5 reads as 30 degrees; the reading peaks at 90 when the bar hangs
        // straight down.
        return std::asin(Clamp(-dir.y_, -1.0f, 1.0f)) * M_RADTODEG;
    }
};

TEST_F(ConstraintTest, LimitsHoldTheBarUp)
{
    struct Case
    {
        ConstraintType type;
        Vector3 axis;
        Vector2 low, high;
        float minDroop, maxDroop;
    };
    // Rows expecting 80 to 91 degrees swing freely: a hinge with the full range, and joints whose
    // limits are both zero, which count as no limit. Rows limited to 30 may give or overshoot a
    // little, hence 25 to 33.
    const Case cases[] = {
        {CONSTRAINT_HINGE, Vector3(0, 0, 1), Vector2(-180, 0), Vector2(180, 0), 80.0f, 91.0f},
        {CONSTRAINT_HINGE, Vector3(0, 0, 1), Vector2(-30, 0), Vector2(30, 0), 25.0f, 33.0f},
        {CONSTRAINT_CONETWIST, Vector3(1, 0, 0), Vector2(0, 0), Vector2(0, 30), 25.0f, 33.0f},
        {CONSTRAINT_HINGE, Vector3(0, 0, 1), Vector2(0, 0), Vector2(0, 0), 80.0f, 91.0f},
        {CONSTRAINT_CONETWIST, Vector3(1, 0, 0), Vector2(0, 0), Vector2(0, 0), 80.0f, 91.0f},
        {CONSTRAINT_POINT, Vector3(1, 0, 0), Vector2(0, 0), Vector2(0, 0), 80.0f, 91.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " limit " << c.high.ToString());
        scene_->RemoveAllChildren();
        Node* bar = CreateBar();
        auto* joint = bar->CreateComponent<Constraint>();
        joint->SetConstraintType(c.type);
        // No other body is set, so the joint ties the bar to this fixed point in the world, the
        // bar's inner end.
        joint->SetWorldPosition(Vector3(0, 5, 0));
        joint->SetAxis(c.axis);
        joint->SetOtherAxis(c.axis);
        joint->SetHighLimit(c.high);
        joint->SetLowLimit(c.low);
        ASSERT_TRUE(joint->GetConstraint());
        float maxDroop = 0.0f;
        // The droop is read after each frame because a free bar swings through the bottom and up
        // again; its last position could be well short of its lowest.
        for (int i = 0; i < 120; ++i)
        {
            Run(1);
            maxDroop = std::max(maxDroop, Droop(bar));
        }
        EXPECT_GE(maxDroop, c.minDroop);
        EXPECT_LE(maxDroop, c.maxDroop);
        // The bar's inner end stays at the pivot.
        const Vector3 innerEnd = bar->GetWorldPosition() - bar->GetWorldRotation() * Vector3(1, 0, 0);
        EXPECT_LT((innerEnd - Vector3(0, 5, 0)).Length(), 0.02f);
    }
}

TEST_F(ConstraintTest, OtherBodyBeforeOrAfterWorldPositionGivesTheSameJoint)
{
    Vector3 otherPositions[2];
    for (int order = 0; order < 2; ++order)
    {
        scene_->RemoveAllChildren();
        Node* hull = CreateBox("Hull", Vector3(0, 5, 0), 4.0f);
        hull->SetScale(Vector3(1.5f, 1.0f, 3.0f));
        Node* wheel = scene_->CreateChild("Wheel");
        wheel->SetPosition(Vector3(0.9f, 4.6f, 0.9f));
        // Turned by -90 degrees about Z, the wheel's own Y axis points along world X. That is why
        // the hinge takes Y on the wheel and X on the hull for the same line.
        wheel->SetRotation(Quaternion(0, 0, -90));
        wheel->CreateComponent<RigidBody>()->SetMass(1.0f);
        wheel->CreateComponent<CollisionShape>()->SetSphere(1.0f);
        auto* hinge = wheel->CreateComponent<Constraint>();
        hinge->SetConstraintType(CONSTRAINT_HINGE);
        if (order == 0)
        {
            hinge->SetOtherBody(hull->GetComponent<RigidBody>());
            hinge->SetWorldPosition(wheel->GetWorldPosition());
        }
        else
        {
            hinge->SetWorldPosition(wheel->GetWorldPosition());
            hinge->SetOtherBody(hull->GetComponent<RigidBody>());
        }
        hinge->SetAxis(Vector3(0, 1, 0));
        hinge->SetOtherAxis(Vector3(1, 0, 0));
        hinge->SetLowLimit(Vector2(-180, 0));
        hinge->SetHighLimit(Vector2(180, 0));
        hinge->SetDisableCollision(true);
        otherPositions[order] = hinge->GetOtherPosition();
        // The wheel hangs on where it was put, relative to the hull, as both fall.
        const Vector3 offset = hull->WorldToLocal(wheel->GetWorldPosition());
        Run(30);
        EXPECT_LT((hull->WorldToLocal(wheel->GetWorldPosition()) - offset).Length(), 0.02f);
        EXPECT_LT(hull->GetPosition().y_, 4.0f);
    }
    EXPECT_TRUE(otherPositions[0].Equals(otherPositions[1], 1e-5f));
    // The pivot in the hull's space, with its scale divided out: 0.9 / 1.5 = 0.6, 4.6 - 5 = -0.4
    // and 0.9 / 3 = 0.3.
    EXPECT_TRUE(otherPositions[0].Equals(Vector3(0.6f, -0.4f, 0.3f), 1e-5f)) << otherPositions[0].ToString();
}

TEST_F(ConstraintTest, DisableCollisionSilencesTheConnectedPair)
{
    for (bool disable : {true, false})
    {
        SCOPED_TRACE(disable);
        scene_->RemoveAllChildren();
        world_->SetGravity(Vector3::ZERO);
        Node* a = CreateBox("A", Vector3(0, 0, 0), 1.0f);
        // Two unit boxes half a unit apart overlap from the start, so they would report contacts
        // at once unless the joint silences the pair.
        Node* b = CreateBox("B", Vector3(0.5f, 0, 0), 1.0f);
        auto* joint = b->CreateComponent<Constraint>();
        joint->SetDisableCollision(disable);
        joint->SetOtherBody(a->GetComponent<RigidBody>());
        joint->SetWorldPosition(Vector3(0.25f, 0, 0));
        EventRecorder hits(context_, E_NODECOLLISION, a);
        Run(10);
        EXPECT_EQ(hits.count_ > 0, !disable);
    }
}

TEST_F(ConstraintTest, RemovedOtherBodyReleasesTheJoint)
{
    Node* anchor = CreateBox("Anchor", Vector3(0, 5, 0), 0.0f);
    Node* bar = CreateBar();
    auto* joint = bar->CreateComponent<Constraint>();
    joint->SetOtherBody(anchor->GetComponent<RigidBody>());
    joint->SetWorldPosition(Vector3(0, 5, 0));
    ASSERT_TRUE(joint->GetConstraint());
    anchor->Remove();
    EXPECT_EQ(joint->GetConstraint(), nullptr);
    Run(90);
    // Free fall: the joint did not fall back to holding the bar in the world.
    EXPECT_LT(bar->GetPosition().y_, 0.0f);
}

TEST_F(ConstraintTest, UnknownTypeFromAFileKeepsTheJointItHad)
{
    // The smallest file that used to crash: a constraint type past the last one (and below zero).
    for (const char* type : {"4", "-1"})
    {
        SCOPED_TRACE(type);
        scene_->RemoveAllChildren();
        Node* bar = CreateBar();
        auto* joint = bar->CreateComponent<Constraint>();
        const std::string text = std::string("<component type=\"Constraint\"><attribute name=\"Constraint Type\" "
                                             "value=\"") +
                                 type + "\"/></component>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str()));
        // Loading succeeds although the value is refused: a bad type does not fail the component,
        // which keeps the point joint it was created with.
        EXPECT_TRUE(joint->LoadXML(doc.first_child()));
        joint->ApplyAttributes();
        EXPECT_EQ(joint->GetConstraintType(), CONSTRAINT_POINT);
        // Keeping the type is not enough; the joint itself must still exist after the attributes
        // are applied, and the steps below run with it.
        ASSERT_TRUE(joint->GetConstraint());
        Run(5);
        // Code that casts a bad value is refused the same way.
        joint->SetConstraintType(static_cast<ConstraintType>(7));
        EXPECT_EQ(joint->GetConstraintType(), CONSTRAINT_POINT);
        EXPECT_TRUE(joint->GetConstraint());
    }
}

} // namespace Kelo::Test
