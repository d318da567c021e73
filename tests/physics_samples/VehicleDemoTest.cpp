// The vehicle demo on its terrain: the wheels on the ground, the follow camera and its ray, the
// pitch range, coasting while the console has the focus, and save, drive, load.
#include "PhysicsSampleTestUtils.h"

#include "framework/Touch.h"
#include "framework/behaviours/Vehicle.h"
#include "physics/CollisionShape.h"
#include "physics/RigidBody.h"
#include "render/Terrain.h"
#include "samples/physics/VehicleDemo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

namespace
{
struct Demo
{
    TestHarness h;
    VehicleDemo* app{};
    Scene* scene{};

    Demo()
    {
        if (!h.Start("VehicleDemo"))
            return;
        app = static_cast<VehicleDemo*>(h.GetApplication());
        scene = app->scene_;
    }
    Vehicle* Car() const { return app->GetVehicle(); }
    Node* Hull() const { return app->vehicleNode; }
    Terrain* Ground() const { return scene->GetChild("Terrain")->GetComponent<Terrain>(); }
};
} // namespace

TEST(VehicleDemo, TerrainMushroomsAndAVehicleOnItsWheels)
{
    Demo d;
    ASSERT_TRUE(d.app);
    Node* terrainNode = d.scene->GetChild("Terrain");
    ASSERT_TRUE(terrainNode);
    auto* shape = terrainNode->GetComponent<CollisionShape>();
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetShapeType(), SHAPE_TERRAIN);
    EXPECT_TRUE(shape->GetCollisionShape());
    EXPECT_EQ(terrainNode->GetComponent<RigidBody>()->GetCollisionLayer(), 2u);

    const auto mushrooms = Named(d.scene, "Mushroom");
    ASSERT_EQ(mushrooms.size(), 1000u);
    for (size_t i = 0; i < mushrooms.size(); i += 50)
    {
        Node* m = mushrooms[i];
        const Vector3 p = m->GetPosition();
        EXPECT_NEAR(p.y_, d.Ground()->GetHeight(p) - 0.1f, 1e-3f);
        // Standing out of the slope.
        EXPECT_TRUE((m->GetRotation() * Vector3::UP).Equals(d.Ground()->GetNormal(p), 1e-3f));
    }

    // Dropped from 5 units, it comes to rest with every wheel on the ground.
    d.h.Step(180);
    for (const char* name : {"FrontLeft", "FrontRight", "RearLeft", "RearRight"})
    {
        Node* wheel = d.scene->GetChild(name);
        ASSERT_TRUE(wheel) << name;
        const Vector3 p = wheel->GetPosition();
        EXPECT_NEAR(p.y_ - d.Ground()->GetHeight(p), 0.4f, 0.12f) << name;
    }
    EXPECT_LT(d.Car()->hullBody->GetLinearVelocity().Length(), 0.2f);
}

TEST(VehicleDemo, DrivesForwardAndTheCameraFollowsBehind)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.h.Step(120);
    const Vector3 start = d.Hull()->GetPosition();
    d.h.Script("120 keydown W\n");
    d.h.Step(120);
    const Vector3 moved = d.Hull()->GetPosition() - start;
    // Along the hull's own forward axis.
    EXPECT_GT(moved.DotProduct(d.Hull()->GetRotation() * Vector3::FORWARD), 2.0f);
    // Behind the vehicle, ten units away unless the ground is in between.
    const Vector3 toCamera = d.app->cameraNode->GetPosition() - d.Hull()->GetPosition();
    EXPECT_LE(toCamera.Length(), VehicleDemo::CAMERA_DISTANCE + 1e-3f);
    EXPECT_LT(toCamera.DotProduct(d.Hull()->GetRotation() * Vector3::FORWARD), 0.0f);
}

TEST(VehicleDemo, PitchStaysBetweenZeroAndEighty)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.h.Script("1 mousemove 0 -300\n3 mousemove 0 2000\n");
    d.h.Step(2);
    EXPECT_EQ(d.Car()->controls.pitch_, 0.0f);
    d.h.Step(2);
    EXPECT_EQ(d.Car()->controls.pitch_, 80.0f);
}

TEST(VehicleDemo, FocusedConsoleCoastsAndKeepsTheAngles)
{
    Demo d;
    ASSERT_TRUE(d.app);
    d.h.Script("1 mousemove 100 100\n2 keydown W\n5 key F1\n7 mousemove 300 300\n");
    d.h.Step(10);
    EXPECT_FALSE(d.Car()->controls.IsDown(CTRL_FORWARD));
    EXPECT_FLOAT_EQ(d.Car()->controls.yaw_, 10.0f);
    EXPECT_FLOAT_EQ(d.Car()->controls.pitch_, 10.0f);
}

TEST(VehicleDemo, SaveDriveLoadReturnsTheVehicleAndItsAngles)
{
    TempDir dir("vehicle_saveload");
    Demo d;
    ASSERT_TRUE(d.app);
    UseOwnSaveFolder(d.h, dir);
    d.h.Script("1 mousemove 250 150\n100 key F5\n");
    d.h.Step(102);
    const Vector3 saved = d.Hull()->GetPosition();
    d.h.Script("102 keydown W\n103 keydown A\n220 keyup W\n220 keyup A\n221 mousemove 300 100\n230 key F7\n");
    d.h.Step(126);
    EXPECT_GT((d.Hull()->GetPosition() - saved).Length(), 1.0f);
    d.h.Step(4);
    ASSERT_TRUE(d.Car());
    EXPECT_LT((d.Hull()->GetPosition() - saved).Length(), 0.05f);
    EXPECT_FLOAT_EQ(d.Car()->controls.yaw_, 25.0f);
    EXPECT_FLOAT_EQ(d.Car()->controls.pitch_, 15.0f);
    // PostInit ran at once: the reloaded vehicle has all its parts and steers straight.
    EXPECT_TRUE(d.Car()->hullBody && d.Car()->frontLeftAxis && d.Car()->rearRightBody);
    EXPECT_LT(std::fabs(d.Car()->steering), 1e-6f);
    EXPECT_EQ(Named(d.scene, "FrontLeft").size(), 1u);
}

TEST(VehicleDemo, LoadWithoutAVehicleLeavesTheCameraWhereItWas)
{
    TempDir dir("vehicle_novehicle");
    Demo d;
    ASSERT_TRUE(d.app);
    UseOwnSaveFolder(d.h, dir);
    d.h.Step(10);
    // A save edited to hold no vehicle: the frame handlers return at once from then on.
    d.Hull()->Remove();
    d.h.Script("11 key F5\n13 key F7\n");
    d.h.Step(5);
    EXPECT_FALSE(d.Car());
    const Vector3 camera = d.app->cameraNode->GetPosition();
    d.h.Step(10);
    EXPECT_EQ(d.app->cameraNode->GetPosition(), camera);
}
