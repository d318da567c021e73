/*
 * Checks that the Rotator component turns its node by its speed times the time step, in the node's
 * local frame. The tests put a Rotator on a box node, set the speed after creation because Start
 * zeroes it, drive it through scene_->Update and measure the outcome with AngleBetween or exact
 * comparison. The last two tests cover saving and loading the speed and creating the component
 * from its registered name.
 */
#include "SceneTestUtils.h"

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"

namespace Kelo::Test
{

namespace
{

/// Angle in degrees between two rotations.
float AngleBetween(const Quaternion& a, const Quaternion& b)
{
    // atan2 of the relative rotation stays accurate for tiny angles, unlike acos of a dot product.
    Quaternion r = a.Inverse() * b;
    // For unit quaternions this is the sine of half the angle and w is the cosine. A relative turn
    // of 90 degrees gives 0.707 for both, atan2 gives 45 and doubling gives 90.
    float v = std::sqrt(r.x_ * r.x_ + r.y_ * r.y_ + r.z_ * r.z_);
    // Dropping the sign of w treats q and -q as the same rotation, so the result stays between 0
    // and 180 degrees.
    return 2.0f * std::atan2(v, std::fabs(r.w_)) * M_RADTODEG;
}

} // namespace

class RotatorTest : public SceneFixture
{
protected:
    // Every box gets the same name, so tests that make two must keep the returned pointers instead
    // of looking them up by name.
    Node* MakeBox(const Quaternion& start)
    {
        Node* node = scene_->CreateChild("Box");
        node->SetRotation(start);
        return node;
    }
};

TEST_F(RotatorTest, SpeedNeverSetLeavesNodeAlone)
{
    Node* node = MakeBox(Quaternion(15.0f, 25.0f, 35.0f));
    Quaternion before = node->GetRotation();
    node->CreateComponent<Rotator>();
    for (int i = 0; i < 10; ++i)
        scene_->Update(0.1f);
    EXPECT_EQ(node->GetRotation(), before);
}

TEST_F(RotatorTest, StartResetsSpeedAndTheAttachingCodeWins)
{
    Node* node = MakeBox(Quaternion::IDENTITY);
    Rotator* rotator = node->CreateComponent<Rotator>();
    // Start already ran inside CreateComponent.
    EXPECT_EQ(rotator->rotationSpeed, Vector3::ZERO);
    rotator->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    // The update would expose a Start that ran late: it would zero the speed after it was set.
    scene_->Update(1.0f);
    EXPECT_EQ(rotator->rotationSpeed, Vector3(10.0f, 20.0f, 30.0f));
}

TEST_F(RotatorTest, OneSecondTurnsByTheSpeedInTheLocalFrame)
{
    Quaternion start(40.0f, -70.0f, 5.0f);
    Node* node = MakeBox(start);
    Vector3 position(3.0f, -4.0f, 5.0f);
    // A position away from the origin lets the last check show that the node spins in place and
    // does not orbit anything.
    node->SetPosition(position);
    node->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));

    scene_->Update(1.0f);

    // Local frame: the increment composes after the current rotation.
    Quaternion expected = start * Quaternion(10.0f, 20.0f, 30.0f);
    // With a step of one second the increment equals the speed in degrees, here (10, 20, 30).
    EXPECT_LT(AngleBetween(node->GetRotation(), expected), 0.001f);
    // Composing before (parent frame) would give a visibly different result.
    EXPECT_GT(AngleBetween(node->GetRotation(), Quaternion(10.0f, 20.0f, 30.0f) * start), 1.0f);
    EXPECT_EQ(node->GetPosition(), position);
}

TEST_F(RotatorTest, TenSmallStepsDifferSlightlyFromOneLargeStep)
{
    Node* once = MakeBox(Quaternion::IDENTITY);
    Node* steps = MakeBox(Quaternion::IDENTITY);
    once->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    Rotator* stepped = steps->CreateComponent<Rotator>();
    stepped->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));

    // Update `once` alone by one second, then `steps` alone by ten 0.1 s updates.
    stepped->SetEnabled(false);
    scene_->Update(1.0f);
    stepped->SetEnabled(true);
    once->GetComponent<Rotator>()->SetEnabled(false);
    for (int i = 0; i < 10; ++i)
        scene_->Update(0.1f);

    float difference = AngleBetween(once->GetRotation(), steps->GetRotation());
    // Turns about different axes do not commute, so ten steps of (1, 2, 3) degrees are not one of
    // (10, 20, 30). The bounds demand a measurable gap that is still small.
    EXPECT_GT(difference, 0.01f);
    EXPECT_LT(difference, 10.0f);
    // Each 0.1 s update contributes (10, 20, 30) * 0.1 = (1, 2, 3) degrees, and both boxes start
    // at the identity, so the result is the product of ten such increments.
    EXPECT_LT(AngleBetween(steps->GetRotation(), Quaternion(1.0f, 2.0f, 3.0f) * Quaternion(1.0f, 2.0f, 3.0f) *
                                                     Quaternion(1.0f, 2.0f, 3.0f) * Quaternion(1.0f, 2.0f, 3.0f) *
                                                     Quaternion(1.0f, 2.0f, 3.0f) * Quaternion(1.0f, 2.0f, 3.0f) *
                                                     Quaternion(1.0f, 2.0f, 3.0f) * Quaternion(1.0f, 2.0f, 3.0f) *
                                                     Quaternion(1.0f, 2.0f, 3.0f) * Quaternion(1.0f, 2.0f, 3.0f)),
              0.01f);
}

TEST_F(RotatorTest, ZeroTimeStepLeavesRotationExactlyUnchanged)
{
    Node* node = MakeBox(Quaternion(12.0f, 34.0f, 56.0f));
    node->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, 20.0f, 30.0f));
    Quaternion before = node->GetRotation();
    scene_->Update(0.0f);
    // Exact comparison: multiplying by the increment of a zero step must not introduce even a
    // rounding error.
    EXPECT_EQ(node->GetRotation(), before);
}

TEST_F(RotatorTest, SavesAndLoadsItsSpeed)
{
    Node* node = MakeBox(Quaternion::IDENTITY);
    // These values are exact in binary floating point, so after the trip through text they can be
    // compared without a tolerance.
    node->CreateComponent<Rotator>()->SetRotationSpeed(Vector3(10.0f, -20.5f, 30.25f));
    VectorBuffer buffer;
    ASSERT_TRUE(scene_->SaveXML(buffer));

    SharedPtr<Scene> loaded(new Scene(context_));
    MemoryBuffer source(buffer.GetBuffer());
    ASSERT_TRUE(loaded->LoadXML(source));
    // The search is recursive because the component sits on the box and not on the scene root.
    Rotator* rotator = loaded->GetComponent<Rotator>(true);
    ASSERT_NE(rotator, nullptr);
    // Start (which zeroes the speed) ran first, then Load restored it.
    EXPECT_EQ(rotator->rotationSpeed, Vector3(10.0f, -20.5f, 30.25f));
}

TEST_F(RotatorTest, RegisteredByNameAsLogic)
{
    const auto& categories = context_->GetObjectCategories();
    auto it = categories.find("Logic");
    // Asserted, not expected, because the next line dereferences the iterator.
    ASSERT_NE(it, categories.end());
    EXPECT_NE(std::find(it->second.begin(), it->second.end(), Rotator::GetTypeStatic()), it->second.end());
    // Only the hash of the name is given here, so the factory registered in the context has to
    // supply the type.
    Component* created = scene_->CreateComponent(StringHash("Rotator"));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsInstanceOf<Rotator>());
}

} // namespace Kelo::Test
