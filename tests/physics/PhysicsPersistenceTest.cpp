/*
 * Runs a physics scene headless and checks that launched boxes get the right velocity, that a
 * simulation saved to XML resumes as it would have without the load, and that body, shape and
 * world settings survive the file. The fixture adds a temporary directory, a free-standing camera
 * node and scene builders to the shared scene and world. Persistence checks take snapshots keyed
 * by node ID, so they can compare bodies across a load that replaces the objects.
 */
#include "PhysicsTestUtils.h"

#include <filesystem>
#include <map>

namespace Kelo::Test
{

namespace fs = std::filesystem;

// Scales the launch direction (0, 0.25, 1), which is not normalised, so the real launch speed is
// about 10.31.
constexpr float OBJECT_VELOCITY = 10.0f;

/// The physics sample's scene content without rendering, and its box spawning.
class PhysicsSampleTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, because the camera below is built from its context.
        PhysicsFixture::SetUp();
        // Process ID and test name keep tests that run in parallel out of each other's files.
        dir_ = fs::temp_directory_path() / ("kelo_physics_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The camera is not a child of the scene, so it is neither saved nor counted among the
        // scene's children.
        camera_ = new Node(context_);
        camera_->SetPosition(Vector3(0, 5, -20));
    }
    void TearDown() override
    {
        // The camera is released before the base tears down the context it was created with.
        camera_.Reset();
        fs::remove_all(dir_);
        PhysicsFixture::TearDown();
    }

    // Row y holds 2y + 1 boxes at height rows - y, so the total is rows squared: 4 rows give 1 + 3
    // + 5 + 7 = 16 boxes, with the single one on top at height 4.
    void CreatePyramid(int rows)
    {
        for (int y = 0; y < rows; ++y)
            for (int x = -y; x <= y; ++x)
                CreateBox("Box", Vector3(static_cast<float>(x), static_cast<float>(rows - y), 0.0f), 1.0f);
    }

    /// Node, transform, scale, then body and shape, and the velocity last.
    Node* SpawnObject()
    {
        Node* box = scene_->CreateChild("SmallBox");
        box->SetPosition(camera_->GetPosition());
        box->SetRotation(camera_->GetRotation());
        box->SetScale(0.25f);
        auto* body = box->CreateComponent<RigidBody>();
        body->SetMass(0.25f);
        body->SetFriction(0.75f);
        box->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        // The camera's rotation turns the local direction into world space. Unrotated, the result
        // is (0, 2.5, 10); pitched 90 degrees down, it is (0, -10, 2.5).
        body->SetLinearVelocity(camera_->GetRotation() * Vector3(0.0f, 0.25f, 1.0f) * OBJECT_VELOCITY);
        return box;
    }

    // Copies position and velocity per node ID, so a snapshot stays usable after its bodies are
    // gone. A node is expected to carry one body; a second would overwrite the first.
    std::map<unsigned, std::pair<Vector3, Vector3>> BodyStates() const
    {
        std::map<unsigned, std::pair<Vector3, Vector3>> states;
        for (RigidBody* body : world_->GetRigidBodies())
            states[body->GetNode()->GetID()] = {body->GetPosition(), body->GetLinearVelocity()};
        return states;
    }

    fs::path dir_;
    SharedPtr<Node> camera_;
};

TEST_F(PhysicsSampleTest, SpawnedBoxLookingStraightDownFliesDown)
{
    camera_->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    Node* box = SpawnObject();
    auto* body = box->GetComponent<RigidBody>();
    // The up share of the velocity follows the camera's up axis, which now points along +Z.
    EXPECT_TRUE(body->GetLinearVelocity().Equals(Vector3(0.0f, -10.0f, 2.5f), 1e-4f));
    Run(1);
    EXPECT_NEAR(body->GetLinearVelocity().y_, -10.0f - 9.81f * STEP, 1e-3f);
    EXPECT_LT(box->GetPosition().y_, 5.0f);
    EXPECT_NEAR(box->GetPosition().z_, -20.0f + 2.5f * STEP, 1e-3f);
}

TEST_F(PhysicsSampleTest, EachSpawnAddsOneQuarterMassBody)
{
    CreateFloor();
    CreatePyramid(2);
    // Counted after the scene is built, so the checks below see only what spawning adds.
    const size_t before = world_->GetRigidBodies().size();
    for (int i = 1; i <= 5; ++i)
    {
        Node* box = SpawnObject();
        EXPECT_EQ(world_->GetRigidBodies().size(), before + static_cast<size_t>(i));
        EXPECT_FLOAT_EQ(box->GetComponent<RigidBody>()->GetMass(), 0.25f);
        // Facing +Z: 10 along the view, 2.5 up.
        EXPECT_TRUE(box->GetComponent<RigidBody>()->GetLinearVelocity().Equals(Vector3(0, 2.5f, 10.0f), 1e-5f));
        // Stepping comes after the velocity check, since gravity would already have changed the
        // 2.5 upward part.
        Run(1);
    }
}

TEST_F(PhysicsSampleTest, SaveSpawnLoadRestoresSavedBodiesThatMoveOnTheSame)
{
    // Frames of 1/50 s keep a fraction of a step owed and the nodes interpolated at the save.
    const float frame = 1.0f / 50.0f;
    CreateFloor();
    CreatePyramid(4);
    Node* anchor = CreateBox("Anchor", Vector3(20, 6, 0), 0.0f);
    // Starts 2 units beside the pivot at the anchor's centre; with the hinge axis along Z it
    // swings in the XY plane at that radius.
    Node* pendulum = CreateBox("Pendulum", Vector3(22, 6, 0), 1.0f, 0.5f);
    auto* hinge = pendulum->CreateComponent<Constraint>();
    hinge->SetConstraintType(CONSTRAINT_HINGE);
    hinge->SetOtherBody(anchor->GetComponent<RigidBody>());
    hinge->SetWorldPosition(Vector3(20, 6, 0));
    hinge->SetAxis(Vector3(0, 0, 1));
    hinge->SetOtherAxis(Vector3(0, 0, 1));
    // Far from the pile, so its path is pure flight. At 0.82 s it is saved while still rising, and
    // 0.5 s later it is still near height 9.
    Node* flyer = CreateBox("Flyer", Vector3(-30, 2, 0), 1.0f);
    flyer->GetComponent<RigidBody>()->SetLinearVelocity(Vector3(0, 12, 3));
    Run(41, frame);

    // Only the top directory exists so far, so the save must create the nested folders itself.
    const std::string file = (dir_ / "Data/Scenes/Physics.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    const auto saved = BodyStates();
    const size_t savedBodies = saved.size();

    // How the scene goes on without interference.
    Run(25, frame);
    // Taken 25 frames after the save, the same span that is run after the load, so both end at the
    // same simulated moment.
    const auto reference = BodyStates();

    // Disturb it: shoot boxes into the pyramid, then load.
    for (int i = 0; i < 4; ++i)
    {
        SpawnObject();
        Run(5, frame);
    }
    Run(30, frame);
    ASSERT_TRUE(scene_->LoadXML(file));
    // The load replaces the world, and BodyStates reads through this pointer, so it must be
    // fetched again first. Node and component pointers from before the load are not used past this
    // point.
    world_ = scene_->GetComponent<PhysicsWorld>();
    ASSERT_TRUE(world_);
    // Each scene child carries one body, so the body count doubles as the expected number of
    // children.
    EXPECT_EQ(scene_->GetChildren(false).size(), savedBodies);
    EXPECT_EQ(scene_->GetChild("SmallBox"), nullptr);
    ASSERT_EQ(world_->GetRigidBodies().size(), savedBodies);
    for (const auto& [id, state] : BodyStates())
    {
        SCOPED_TRACE(scene_->GetNode(id)->GetName());
        // Requires node IDs to survive the load, and guards the lookups below, which would throw
        // on an unknown ID.
        ASSERT_TRUE(saved.count(id));
        EXPECT_TRUE(state.first.Equals(saved.at(id).first, 1e-5f));
        EXPECT_TRUE(state.second.Equals(saved.at(id).second, 1e-5f));
    }
    Node* loadedPendulum = scene_->GetChild("Pendulum");
    ASSERT_TRUE(loadedPendulum);
    auto* loadedHinge = loadedPendulum->GetComponent<Constraint>();
    ASSERT_TRUE(loadedHinge && loadedHinge->GetConstraint());
    // The reference must resolve to the newly loaded anchor body, not to the one the hinge was
    // saved with.
    EXPECT_EQ(loadedHinge->GetOtherBody(), scene_->GetChild("Anchor")->GetComponent<RigidBody>());

    Run(25, frame);
    for (const auto& [id, state] : BodyStates())
    {
        const std::string& name = scene_->GetNode(id)->GetName();
        SCOPED_TRACE(name);
        // Free flight and the swinging pendulum repeat closely; the pile rebuilds its contacts.
        const float tolerance = name == "Box" ? 0.02f : 1e-3f;
        EXPECT_TRUE(state.first.Equals(reference.at(id).first, tolerance))
            << state.first.ToString() << " vs " << reference.at(id).first.ToString();
    }
    // The pendulum really swung while it was saved, loaded and went on.
    EXPECT_GT((reference.at(loadedPendulum->GetID()).first - Vector3(22, 6, 0)).Length(), 0.5f);
    // The hinge must still hold the 2 unit radius after the load.
    EXPECT_NEAR((loadedPendulum->GetWorldPosition() - Vector3(20, 6, 0)).Length(), 2.0f, 0.02f);
}

TEST_F(PhysicsSampleTest, FailedLoadKeepsSimulationRunning)
{
    CreateFloor();
    Node* box = CreateBox("Box", Vector3(0, 5, 0), 1.0f);
    // Nothing writes this path, so the load has to fail. The box pointer is used afterwards, so
    // the existing nodes must be left in place.
    EXPECT_FALSE(scene_->LoadXML((dir_ / "missing.xml").string()));
    Run(60);
    EXPECT_LT(box->GetPosition().y_, 4.0f);
}

TEST_F(PhysicsSampleTest, AttributesRoundTripThroughSceneFile)
{
    Node* node = scene_->CreateChild("Body");
    auto* body = node->CreateComponent<RigidBody>();
    body->SetMass(2.5f);
    body->SetFriction(0.3f);
    body->SetRollingFriction(0.15f);
    body->SetRestitution(0.4f);
    body->SetLinearDamping(0.2f);
    body->SetAngularDamping(0.85f);
    body->SetLinearRestThreshold(1.5f);
    body->SetAngularRestThreshold(2.5f);
    body->SetAngularFactor(Vector3::ZERO);
    // Layer 2 and mask 5 share no bits, so swapping the two would show.
    body->SetCollisionLayerAndMask(2, 5);
    body->SetCollisionEventMode(COLLISION_ALWAYS);
    body->SetTrigger(true);
    auto* shape = node->CreateComponent<CollisionShape>();
    shape->SetCapsule(0.7f, 1.8f, Vector3(0, 0.9f, 0), Quaternion(0, 0, 90));
    world_->SetGravity(Vector3(0, -5, 0));
    world_->SetInterpolation(false);

    const std::string file = (dir_ / "attrs.xml").string();
    ASSERT_TRUE(scene_->SaveXML(file));
    // Loading into a second scene means the values checked can come only from the file.
    SharedPtr<Scene> loaded(new Scene(context_));
    ASSERT_TRUE(loaded->LoadXML(file));
    auto* w = loaded->GetComponent<PhysicsWorld>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetGravity(), Vector3(0, -5, 0));
    EXPECT_FALSE(w->GetInterpolation());
    auto* b = loaded->GetChild("Body")->GetComponent<RigidBody>();
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->GetMass(), 2.5f);
    EXPECT_FLOAT_EQ(b->GetFriction(), 0.3f);
    EXPECT_FLOAT_EQ(b->GetRollingFriction(), 0.15f);
    EXPECT_FLOAT_EQ(b->GetRestitution(), 0.4f);
    EXPECT_FLOAT_EQ(b->GetLinearDamping(), 0.2f);
    EXPECT_FLOAT_EQ(b->GetAngularDamping(), 0.85f);
    EXPECT_FLOAT_EQ(b->GetLinearRestThreshold(), 1.5f);
    EXPECT_FLOAT_EQ(b->GetAngularRestThreshold(), 2.5f);
    EXPECT_EQ(b->GetAngularFactor(), Vector3::ZERO);
    EXPECT_EQ(b->GetCollisionLayer(), 2u);
    EXPECT_EQ(b->GetCollisionMask(), 5u);
    EXPECT_EQ(b->GetCollisionEventMode(), COLLISION_ALWAYS);
    EXPECT_TRUE(b->IsTrigger());
    // No step has run yet, so loading alone must have added the body to the world.
    EXPECT_TRUE(b->IsInWorld());
    auto* s = loaded->GetChild("Body")->GetComponent<CollisionShape>();
    ASSERT_TRUE(s && s->GetCollisionShape());
    EXPECT_EQ(s->GetShapeType(), SHAPE_CAPSULE);
    // The capsule's first argument comes back as both x and z, its height as y.
    EXPECT_EQ(s->GetSize(), Vector3(0.7f, 1.8f, 0.7f));
    EXPECT_EQ(s->GetPosition(), Vector3(0, 0.9f, 0));
    EXPECT_TRUE(s->GetRotation().Equals(Quaternion(0, 0, 90), 1e-6f));
}

} // namespace Kelo::Test
