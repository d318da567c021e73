// Frame times that are not whole physics steps, and which bodies collide by layer and mask.
#include "PhysicsTestUtils.h"

namespace Kelo::Test
{

class StepsAndFiltersTest : public PhysicsFixture
{
};

TEST_F(StepsAndFiltersTest, FrameTimesThatAreNotWholeStepsKeepTheStepRate)
{
    // Over time the world steps 60 times per simulated second, whatever the frame time; where the
    // frames add up to whole steps the count is exact (0.02 * 5 = 6 steps lands a hair short in
    // float and must still count).
    struct Case
    {
        float frame;
        int framesPerCheck;
        int stepsPerCheck;
    };
    for (const Case c : {Case{0.02f, 5, 6}, Case{0.025f, 2, 3}, Case{1.0f / 30.0f, 1, 2}, Case{0.01f, 5, 3},
                         Case{0.05f, 1, 3}})
    {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        unsigned total = 0;
        for (int check = 1; check <= 40; ++check)
        {
            for (int f = 0; f < c.framesPerCheck; ++f)
            {
                scene_->Update(c.frame);
                total += world_->GetNumStepsLastUpdate();
            }
            ASSERT_EQ(total, static_cast<unsigned>(check * c.stepsPerCheck)) << "after " << check * c.framesPerCheck
                                                                              << " frames";
        }
    }
}

TEST_F(StepsAndFiltersTest, BodiesCollideOnlyWhenEachOnesLayerIsInTheOthersMask)
{
    struct Case
    {
        unsigned floorLayer, floorMask, boxLayer, boxMask;
        bool rests;
    };
    const Case cases[] = {
        {1, 0xffff, 1, 0xffff, true},
        {1, 1, 2, 2, false},  // neither sees the other
        {1, 2, 2, 0, false},  // the floor sees the box but the box sees nothing
        {1, 0, 2, 1, false},  // the box sees the floor but the floor sees nothing
        {4, 2, 2, 4, true},   // each in the other's mask
        {3, 0x8, 8, 0x1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.floorLayer) + "/" + std::to_string(c.floorMask) + " vs " +
                     std::to_string(c.boxLayer) + "/" + std::to_string(c.boxMask));
        SharedPtr<Scene> scene(new Scene(context_));
        scene->CreateComponent<PhysicsWorld>();
        Node* floor = CreateFloor(scene);
        floor->GetComponent<RigidBody>()->SetCollisionLayerAndMask(c.floorLayer, c.floorMask);
        Node* box = CreateBox("Box", Vector3(0, 3, 0), 1.0f, 1.0f, scene);
        box->GetComponent<RigidBody>()->SetCollisionLayerAndMask(c.boxLayer, c.boxMask);
        Run(90, STEP, scene);
        if (c.rests)
            EXPECT_NEAR(box->GetPosition().y_, 0.5f, 0.05f);
        else
            EXPECT_LT(box->GetPosition().y_, -2.0f) << "fell through";
    }
}

} // namespace Kelo::Test
