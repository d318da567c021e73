// Real pixels of a skinned model through SDL's offscreen driver: the GPU skins Jack's vertices
// with the matrices of his bone nodes. Skipped where no OpenGL 3.3 context can be created.

#include "AnimationTestUtils.h"

#include "render/Camera.h"
#include "render/Light.h"
#include "render/Octree.h"
#include "render/Viewport.h"
#include "render/Zone.h"
#include "resource/Image.h"

namespace Kelo::Test
{

class SkinnedRenderTest : public AnimationFixture
{
protected:
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;

    bool StartGL()
    {
        graphics_ = context_->GetSubsystem<Graphics>();
        if (!graphics_->SetMode(GraphicsMode::Offscreen, WIDTH, HEIGHT, false, false))
            return false;
        renderer_ = context_->RegisterSubsystem<Renderer>();
        scene_->CreateComponent<Octree>();
        // Bright ambient and a black, far fog: the model shows light grey on black.
        auto* zone = scene_->CreateChild("Zone")->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-100.0f, 100.0f));
        zone->SetAmbientColor(Color(0.8f, 0.8f, 0.8f));
        zone->SetFogColor(Color::BLACK);
        zone->SetFogStart(500.0f);
        zone->SetFogEnd(1000.0f);
        // Side view of Jack, who faces +Z: the camera stands on his right (+X) looking left.
        Node* cameraNode = scene_->CreateChild("Camera");
        cameraNode->SetPosition(Vector3(4.0f, 1.0f, 0.0f));
        cameraNode->LookAt(Vector3(0.0f, 1.0f, 0.0f));
        camera_ = cameraNode->CreateComponent<Camera>();
        renderer_->SetViewport(0, new Viewport(context_, scene_, camera_));
        jack_ = scene_->CreateChild("Jack");
        model_ = CreateJack(jack_, false);
        return true;
    }

    SharedPtr<Image> Render()
    {
        SharedPtr<Image> shot(new Image(context_));
        EXPECT_TRUE(graphics_->BeginFrame());
        renderer_->Update(0.0f);
        renderer_->Render();
        graphics_->EndFrame();
        EXPECT_TRUE(graphics_->TakeScreenShot(*shot));
        return shot;
    }

    /// Whether something brighter than the background covers the pixel at a world point.
    bool Covered(const Image& shot, const Vector3& world)
    {
        Vector2 screen = camera_->WorldToScreenPoint(world);
        int x = static_cast<int>(screen.x_ * WIDTH);
        int y = static_cast<int>(screen.y_ * HEIGHT);
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT)
            return false;
        Color c = shot.GetPixel(x, y);
        return c.r_ + c.g_ + c.b_ > 0.3f;
    }

    Graphics* graphics_{};
    Renderer* renderer_{};
    Camera* camera_{};
    Node* jack_{};
    AnimatedModel* model_{};
};

TEST_F(SkinnedRenderTest, VerticesFollowTheBoneNodes)
{
    if (!StartGL())
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    Node* head = jack_->GetChild("Bip01_Head", true);
    Node* upperArm = jack_->GetChild("Bip01_R_UpperArm", true);
    Node* hand = jack_->GetChild("Bip01_R_Hand", true);
    ASSERT_TRUE(head && upperArm && hand);

    // A spot well in front of the chest, at shoulder height: empty in the bind pose.
    const Vector3 shoulder = upperArm->GetWorldPosition();
    const Vector3 reach = shoulder + Vector3(0.0f, 0.0f, 0.45f);
    SharedPtr<Image> bind = Render();
    EXPECT_TRUE(Covered(*bind, head->GetWorldPosition() + Vector3(0.0f, 0.08f, 0.0f))) << "the head is drawn";
    EXPECT_FALSE(Covered(*bind, reach));

    // Point the arm forward (as code or physics would): the skinned arm now covers that spot.
    Vector3 toHand = hand->GetWorldPosition() - shoulder;
    upperArm->SetWorldRotation(Quaternion(toHand, Vector3::FORWARD) * upperArm->GetWorldRotation());
    ASSERT_GT(hand->GetWorldPosition().z_, shoulder.z_ + 0.4f);
    SharedPtr<Image> raised = Render();
    EXPECT_TRUE(Covered(*raised, reach));
    EXPECT_TRUE(Covered(*raised, hand->GetWorldPosition()));
}

} // namespace Kelo::Test
