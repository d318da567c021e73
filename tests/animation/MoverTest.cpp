// The Mover behaviour: its update rule and edge cases, with Jack's animated model on the node.

#include "AnimationTestUtils.h"

#include "math/Random.h"

#include <cmath>

namespace Kelo::Test
{

namespace
{
const BoundingBox BOUNDS(Vector3(-47, 0, -47), Vector3(47, 0, 47));
constexpr float MOVE_SPEED = 2.0f;
constexpr float ROTATE_SPEED = 100.0f;
} // namespace

class MoverTest : public AnimationFixture
{
protected:
    /// A walker at `position` facing `yaw`, set up as the sample does.
    Mover* CreateWalker(const Vector3& position, float yaw, bool withModel = true, bool withParameters = true)
    {
        node_ = scene_->CreateChild("Jack");
        node_->SetPosition(position);
        node_->SetRotation(Quaternion(0, yaw, 0));
        if (withModel)
            model_ = CreateJack(node_);
        Mover* mover = node_->CreateComponent<Mover>();
        if (withParameters)
            mover->SetParameters(MOVE_SPEED, ROTATE_SPEED, BOUNDS);
        return mover;
    }

    float Yaw() const { return node_->GetRotation().YawAngle(); }
    float WalkTime() const { return model_->GetAnimationState(0u)->GetTime(); }

    Node* node_{};
    AnimatedModel* model_{};
};

TEST_F(MoverTest, WalksForwardAlongItsHeadingAndAdvancesTheWalkByTheTimeStep)
{
    CreateWalker(Vector3(0, 0, 0), 90.0f); // facing +X
    scene_->Update(0.25f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(0.5f, 0, 0)));
    EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
    EXPECT_NEAR(WalkTime(), 0.25f, 1e-5f);
    // The walk loops: it wraps at its 1 s length, whatever the move speed.
    for (int i = 0; i < 4; ++i)
        scene_->Update(0.25f);
    EXPECT_NEAR(WalkTime(), 0.25f, 1e-5f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(2.5f, 0, 0)));
}

TEST_F(MoverTest, TurnsOnlyWhenStrictlyOutsideTheBoundsInXOrZ)
{
    struct Case
    {
        Vector3 start;
        float yaw;
        bool turns;
        const char* what;
    };
    // Each case takes one step of 0.1 s: 0.2 units along the heading.
    const Case cases[] = {
        {{47.0f, 0, 0}, 0.0f, false, "exactly on x = 47"},
        {{47.01f, 0, 0}, 0.0f, true, "just past x = 47"},
        {{-47.0f, 0, 0}, 0.0f, false, "exactly on x = -47"},
        {{-47.01f, 0, 0}, 0.0f, true, "just past x = -47"},
        {{0, 0, 46.9f}, 0.0f, true, "steps past max z"},
        {{0, 0, -46.9f}, 180.0f, true, "steps past min z"},
        {{0, 500.0f, 0}, 0.0f, false, "y is never tested"},
        {{47.1f, 0, 0}, 270.0f, false, "steps back inside: tested after the step"},
    };
    for (const Case& c : cases)
    {
        scene_->Clear();
        CreateWalker(c.start, c.yaw);
        scene_->Update(0.1f);
        float turned = Yaw() - Quaternion(0, c.yaw, 0).YawAngle();
        turned = std::fmod(turned + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(turned, c.turns ? 10.0f : 0.0f, 1e-2f) << c.what;
    }
}

TEST_F(MoverTest, TurnIsTakenAfterTheStepAndFirstBendsTheNextStep)
{
    CreateWalker(Vector3(46.5f, 0, 0), 90.0f);
    scene_->Update(0.5f); // to x = 47.5: outside, turns 50 degrees right
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(47.5f, 0, 0)));
    EXPECT_NEAR(Yaw(), 140.0f, 1e-3f);
    scene_->Update(0.5f); // the step follows the new heading
    Vector3 expected = Vector3(47.5f, 0, 0) + Quaternion(0, 140.0f, 0) * Vector3(0, 0, 1.0f);
    EXPECT_TRUE(Near(node_->GetPosition(), expected));

    // Left alone it circles back inside without straying far past the bound.
    float maxX = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        scene_->Update(1.0f / 60.0f);
        maxX = std::max(maxX, node_->GetPosition().x_);
    }
    EXPECT_LT(node_->GetPosition().x_, 47.0f);
    EXPECT_LT(maxX, 47.0f + 1.2f);
}

TEST_F(MoverTest, WithoutParametersStandsStillButStillWalksInPlace)
{
    Mover* mover = CreateWalker(Vector3(3, 0, 4), 30.0f, true, false);
    EXPECT_FLOAT_EQ(mover->moveSpeed, 0.0f);
    EXPECT_FLOAT_EQ(mover->rotationSpeed, 0.0f);
    EXPECT_FALSE(mover->bounds.Defined());
    for (int i = 0; i < 3; ++i)
        scene_->Update(0.2f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(3, 0, 4)));
    EXPECT_NEAR(Yaw(), 30.0f, 1e-3f);
    EXPECT_NEAR(WalkTime(), 0.6f, 1e-5f);
}

TEST_F(MoverTest, ZeroTimeStepChangesNothing)
{
    CreateWalker(Vector3(60, 0, 0), 90.0f); // far outside: any step would turn it
    model_->GetAnimationState(0u)->SetTime(0.4f);
    scene_->Update(0.0f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(60, 0, 0)));
    EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(WalkTime(), 0.4f);
}

TEST_F(MoverTest, NodeWithoutModelOrStateIsMovedAndTurnedButNotAnimated)
{
    CreateWalker(Vector3(46.9f, 0, 0), 90.0f, false);
    scene_->Update(0.1f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(47.1f, 0, 0)));
    EXPECT_NEAR(Yaw(), 100.0f, 1e-3f);

    scene_->Clear();
    node_ = scene_->CreateChild("Jack");
    model_ = CreateJack(node_, false);
    node_->CreateComponent<Mover>()->SetParameters(MOVE_SPEED, ROTATE_SPEED, BOUNDS);
    scene_->Update(0.1f);
    EXPECT_TRUE(Near(node_->GetPosition(), Vector3(0, 0, 0.2f)));
    EXPECT_EQ(model_->GetNumAnimationStates(), 0u);
}

TEST_F(MoverTest, ParametersSurviveASceneSaveAndLoad)
{
    CreateWalker(Vector3(1, 0, 2), 45.0f);
    SharedPtr<Scene> loaded = SaveAndLoad(scene_);
    Node* jack = loaded->GetChild("Jack");
    ASSERT_NE(jack, nullptr);
    auto* mover = jack->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->moveSpeed, MOVE_SPEED);
    EXPECT_FLOAT_EQ(mover->rotationSpeed, ROTATE_SPEED);
    EXPECT_EQ(mover->bounds, BOUNDS);
}

TEST_F(MoverTest, HundredWalkersStayOnThePlane)
{
    SetRandomSeed(1);
    std::vector<Node*> walkers;
    for (int i = 0; i < 100; ++i)
    {
        Vector3 position(Random(-45.0f, 45.0f), 0.0f, Random(-45.0f, 45.0f));
        CreateWalker(position, Random(0.0f, 360.0f));
        walkers.push_back(node_);
    }
    float widest = 0.0f;
    for (int frame = 0; frame < 30 * 60; ++frame)
    {
        scene_->Update(1.0f / 60.0f);
        for (Node* walker : walkers)
            widest =
                std::max(widest, std::max(std::fabs(walker->GetPosition().x_), std::fabs(walker->GetPosition().z_)));
    }
    // Outside, a walker circles with radius r = speed / turn rate; one that leaves nearly along a
    // bound turns through up to 180 degrees before it heads back, so it strays up to 2r past it.
    const float strayLimit = 2.0f * MOVE_SPEED / (ROTATE_SPEED * M_DEGTORAD) + 0.01f;
    for (Node* walker : walkers)
        EXPECT_FLOAT_EQ(walker->GetPosition().y_, 0.0f);
    EXPECT_LT(widest, 47.0f + strayLimit);
    EXPECT_LT(widest, 50.0f) << "off the 100 x 100 plane";
}

} // namespace Kelo::Test
