/*
 * Checks how the camera maps between world space and a normalised screen, with (0, 0) at the top
 * left and (0.5, 0.5) in the centre, and how viewports map pixels on top of that. The fixture
 * builds a new scene with one camera node for each test. Projection settings persist within a
 * test, so steps that need another state set it again. Only the viewport test starts the headless
 * renderer and runs frames, which is when the automatic aspect ratio is applied.
 */
#include "RendererTestUtils.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{

class CameraTest : public ::testing::Test
{
protected:
    CameraTest()
    {
        scene_ = new Scene(env_.context_);
        node_ = scene_->CreateChild("Camera");
        camera_ = node_->CreateComponent<Camera>();
    }
    // Declared first so that it exists before the constructor body uses its context, and is
    // destroyed after the scene that depends on it.
    RenderEnv env_{"camera"};
    SharedPtr<Scene> scene_;
    Node* node_{};
    Camera* camera_{};
};

TEST_F(CameraTest, DefaultsAreThoseTheSamplesRelyOn)
{
    // The half angle of 22.5 degrees used further down comes from this default.
    EXPECT_FLOAT_EQ(camera_->GetFov(), 45.0f);
    EXPECT_FLOAT_EQ(camera_->GetNearClip(), 0.1f);
    EXPECT_FLOAT_EQ(camera_->GetFarClip(), 1000.0f);
    EXPECT_TRUE(camera_->GetAutoAspectRatio());
    EXPECT_FALSE(camera_->IsOrthographic());
    EXPECT_FLOAT_EQ(camera_->GetZoom(), 1.0f);
    EXPECT_EQ(camera_->GetViewMask(), DEFAULT_VIEWMASK);
}

TEST_F(CameraTest, ScreenRaysAndProjectionRoundTrip)
{
    struct Case
    {
        bool ortho;
        Vector3 position;
        Quaternion rotation;
        float zoom;
    };
    const Case cases[] = {
        {false, Vector3(0, 5, 0), Quaternion::IDENTITY, 1.0f},
        {false, Vector3(3, -2, 7), Quaternion(30.0f, 120.0f, 0.0f), 2.0f},
        {true, Vector3(1, 2, 3), Quaternion(-20.0f, 45.0f, 10.0f), 1.5f},
    };
    for (const Case& c : cases)
    {
        // The camera is reused, so each case sets all the state it depends on.
        camera_->SetOrthographic(c.ortho);
        camera_->SetAspectRatio(16.0f / 9.0f);
        camera_->SetZoom(c.zoom);
        node_->SetPosition(c.position);
        node_->SetRotation(c.rotation);

        // The centre ray runs along the view direction from the camera.
        const Ray centre = camera_->GetScreenRay(0.5f, 0.5f);
        EXPECT_TRUE(centre.direction_.Equals(node_->GetWorldDirection(), 1e-4f));
        if (!c.ortho)
        {
            // The tolerance leaves room for a ray that starts at the near plane, 0.1 away by
            // default, instead of at the eye.
            EXPECT_LT((centre.origin_ - c.position).Length(), 0.2f);
        }

        for (float x : {0.1f, 0.5f, 0.8f})
            for (float y : {0.2f, 0.5f, 0.95f})
                for (float depth : {1.0f, 10.0f, 500.0f})
                {
                    const Vector3 world = camera_->ScreenToWorldPoint(Vector3(x, y, depth));
                    const Vector2 back = camera_->WorldToScreenPoint(world);
                    EXPECT_NEAR(back.x_, x, 1e-3f);
                    EXPECT_NEAR(back.y_, y, 1e-3f);
                    // The screen point carries no depth, so depth is checked separately. The
                    // tolerance grows with it, from 0.0001 at depth 1 to 0.05 at 500.
                    EXPECT_NEAR(camera_->GetDepth(world), depth, depth * 1e-4f);
                    // The point lies on the screen ray through the same position.
                    const Ray ray = camera_->GetScreenRay(x, y);
                    EXPECT_LT(ray.Distance(world), 1e-3f * depth);
                }
    }
}

TEST_F(CameraTest, ScreenSpaceFollowsTheSampleConventions)
{
    camera_->SetAspectRatio(1.0f);
    node_->SetPosition(Vector3::ZERO);
    // y grows downwards on the screen, x to the right; points behind the camera go off screen.
    EXPECT_LT(camera_->WorldToScreenPoint(Vector3(0.0f, 1.0f, 10.0f)).y_, 0.5f);
    EXPECT_GT(camera_->WorldToScreenPoint(Vector3(1.0f, 0.0f, 10.0f)).x_, 0.5f);
    // A plain divide by the negative depth would mirror this point to x of about 0.38, which is on
    // the screen.
    const Vector2 behind = camera_->WorldToScreenPoint(Vector3(1.0f, 1.0f, -10.0f));
    EXPECT_TRUE(behind.x_ > 1.0f || behind.x_ < 0.0f);
    // A screen corner ray makes half the field of view with the axis vertically.
    const Ray top = camera_->GetScreenRay(0.5f, 0.0f);
    EXPECT_NEAR(std::acos(top.direction_.Dot(Vector3::FORWARD)) * M_RADTODEG, 22.5f, 1e-3f);
    // Zoom narrows the view.
    camera_->SetZoom(2.0f);
    const Ray zoomed = camera_->GetScreenRay(0.5f, 0.0f);
    // Zoom divides the tangent, not the angle: the result is about 11.7 degrees, where halving
    // 22.5 would give 11.25.
    EXPECT_NEAR(std::atan(std::tan(22.5f * M_DEGTORAD) / 2.0f) * M_RADTODEG,
                std::acos(zoomed.direction_.Dot(Vector3::FORWARD)) * M_RADTODEG, 1e-3f);
    // Orthographic size is the view height.
    camera_->SetZoom(1.0f);
    camera_->SetOrthographic(true);
    camera_->SetOrthoSize(10.0f);
    // Half the view height of 10 above a camera at the origin gives y = 5; depth plays no part in
    // it.
    EXPECT_NEAR(camera_->ScreenToWorldPoint(Vector3(0.5f, 0.0f, 5.0f)).y_, 5.0f, 1e-4f);
}

TEST_F(CameraTest, ViewportsSetTheAspectRatioAndMapPixels)
{
    env_.StartHeadless(800, 400);
    Renderer* renderer = env_.GetRenderer();
    scene_->CreateComponent<Octree>();
    SharedPtr<Viewport> full(new Viewport(env_.context_, scene_, camera_));
    renderer->SetViewport(0, full);
    // The ratio follows the viewport only when a frame runs: 800 / 400 = 2.
    env_.Frame(scene_);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 2.0f);

    // A viewport in the right half: its centre pixel gives the camera's centre ray.
    SharedPtr<Viewport> half(new Viewport(env_.context_, scene_, camera_, IntRect(400, 0, 800, 400)));
    // Pixels count from the window's corner, not the viewport's: 400 + 400 / 2 = 600. The centre
    // is the same at any aspect ratio, so this viewport needs no frame of its own.
    const Ray ray = half->GetScreenRay(600, 200);
    EXPECT_TRUE(ray.direction_.Equals(Vector3::FORWARD, 1e-4f));
    EXPECT_EQ(half->WorldToScreenPoint(Vector3(0.0f, 0.0f, 10.0f)), IntVector2(600, 200));

    // A fixed aspect ratio is kept.
    camera_->SetAspectRatio(1.0f);
    // Setting a ratio by hand ends the automatic one; otherwise this frame would put it back to 2.
    env_.Frame(scene_);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 1.0f);
}

} // namespace
