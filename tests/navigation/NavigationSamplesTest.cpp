// The Navigation and CrowdNavigation samples, run in-process headless with scripted clicks. The
// tests look straight down on the scene from above, so that a click lands on a chosen point.
#include "harness/TestHarness.h"

#include "core/CoreEvents.h"
#include "navigation/CrowdAgent.h"
#include "navigation/CrowdManager.h"
#include "navigation/DynamicNavigationMesh.h"
#include "navigation/NavigationInput.h"
#include "navigation/NavigationMesh.h"
#include "navigation/Obstacle.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/StaticModel.h"
#include "samples/navigation/CrowdNavigation.h"
#include "samples/navigation/Navigation.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelo;

namespace
{

// Plays two sample applications through the test harness and reads their state afterwards. A test
// starts a sample by name, picks a point that the navigation mesh can reach, puts the camera over
// it, and lets a script of mouse and key events run for a few frames. The camera has to be placed
// before the click, because the world point is turned into a pixel with the camera's current view.
// Nodes are looked up by name among the scene's direct children, in child order, so a newly added
// one is expected last.
std::vector<Node*> Named(Scene* scene, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : scene->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

/// Puts the camera high above (x, z), looking down.
void LookDownOn(Sample* app, float x, float z, float height = 40.0f)
{
    app->cameraNode->SetPosition(Vector3(x, height, z));
    // A pitch of 90 degrees turns the view from +Z to straight down, so the point (x, z) appears
    // in the middle of the screen.
    app->cameraNode->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
}

/// A click (with an optional held key) on the screen point where a world point appears.
void ClickAt(TestHarness& h, Sample* app, const Vector3& world, const char* button = "LEFT", const char* key = nullptr)
{
    const Vector2 screen = app->cameraNode->GetComponent<Camera>()->WorldToScreenPoint(world);
    const unsigned f = h.GetFrameIndex();
    // The projected point runs from 0 to 1 and is scaled to a 1280 x 720 window: a point right
    // under the camera gives 0.5, 0.5 and so pixel 640, 360. Rounding to whole pixels is one
    // reason why the tests compare positions with a tolerance.
    std::string script = std::to_string(f) + " mousepos " +
                         std::to_string(static_cast<int>(std::lround(screen.x_ * 1280.0f))) + " " +
                         std::to_string(static_cast<int>(std::lround(screen.y_ * 720.0f))) + "\n";
    if (key)
        script += std::to_string(f) + " keydown " + key + "\n";
    // The click comes one frame after the pointer has moved and the key has gone down, and the key
    // is released two frames after that, so it is held for the whole click.
    script += std::to_string(f + 1) + " click " + button + "\n";
    if (key)
        script += std::to_string(f + 3) + " keyup " + key + "\n";
    ASSERT_TRUE(h.Script(script));
    // Runs frames f to f + 3, the last scripted event included, so no key is still held when the
    // next click is scripted.
    h.Step(4);
}

/// A ground point reachable from `from` at least minDistance away.
Vector3 ReachablePoint(const NavigationMesh* mesh, const Vector3& from, float minDistance)
{
    // Tries rings that grow by one unit, with 16 directions 22.5 degrees apart on each. For a
    // minimum of 8 that is radius 8 to 29, or 22 * 16 = 352 candidates at most. The distance is
    // measured in a straight line, not along the path.
    for (float r = minDistance; r < 30.0f; r += 1.0f)
    {
        for (int a = 0; a < 16; ++a)
        {
            const float angle = 22.5f * static_cast<float>(a);
            // The narrow search of 0.2 units keeps the candidate close to its ring instead of
            // letting it snap to some distant edge.
            const Vector3 candidate = mesh->FindNearestPoint(
                from + Vector3(r * std::cos(angle * M_DEGTORAD), 0.0f, r * std::sin(angle * M_DEGTORAD)),
                Vector3(0.2f, 1.0f, 0.2f));
            std::vector<Vector3> path;
            mesh->FindPath(path, from, candidate);
            // The height limit rules out box tops. The end of the path is checked as well, because
            // a path that stops somewhere else does not prove that the candidate itself can be
            // reached.
            if (candidate.y_ < 0.5f && !path.empty() && (path.back() - candidate).Length() < 0.05f)
                return candidate;
        }
    }
    // Handing back the start means that nothing was found; a caller can tell by comparing the two.
    return from;
}

/// The tallest box no higher than maxSize.
Node* TallestBox(Scene* scene, float maxSize = M_INFINITY)
{
    Node* best = nullptr;
    for (Node* box : Named(scene, "Box"))
        if (box->GetScale().x_ <= maxSize && (!best || box->GetScale().x_ > best->GetScale().x_))
            best = box;
    return best;
}

TEST(NavigationSample, BuildsItsMeshFromPlaneBoxesAndMushroomsButNotJack)
{
    TestHarness h;
    // The cast is not checked at run time, so the name given to Start() must match the type. A
    // failed start gives null, which the next line catches.
    auto* app = static_cast<Navigation*>(h.Start("Navigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    Scene* scene = app->scene_;
    EXPECT_EQ(Named(scene, "Mushroom").size(), 100u);
    EXPECT_EQ(Named(scene, "Box").size(), 20u);
    ASSERT_TRUE(app->jackNode);
    EXPECT_EQ(app->jackNode->GetPosition(), Vector3(-5.0f, 0.0f, 20.0f));
    auto* mesh = scene->GetComponent<NavigationMesh>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsBuilt());
    EXPECT_EQ(mesh->GetPadding(), Vector3(0.0f, 10.0f, 0.0f));
    // Plane, boxes and mushrooms; Jack's skinned model is left out.
    NavigationInput input;
    CollectNavigationInput(scene, input);
    // One plane, 20 boxes and 100 mushrooms make 121.
    EXPECT_EQ(input.meshes_.size(), 121u);
    EXPECT_TRUE(app->currentPath.empty());
}

TEST(NavigationSample, ClickSendsJackAlongThePathAndShiftClickTeleports)
{
    TestHarness h;
    auto* app = static_cast<Navigation*>(h.Start("Navigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    auto* mesh = app->scene_->GetComponent<NavigationMesh>();
    Node* jack = app->jackNode.Get();
    const Vector3 target = ReachablePoint(mesh, jack->GetPosition(), 8.0f);
    ASSERT_NE(target, jack->GetPosition());
    LookDownOn(app, target.x_, target.z_);
    ClickAt(h, app, target);
    ASSERT_FALSE(app->currentPath.empty());
    EXPECT_LT((app->endPos - target).Length(), 0.3f);

    // At 5 units a second, never past a waypoint; the walk ends on the destination.
    Vector3 last = jack->GetPosition();
    // The limit of 1200 frames is 20 seconds at 60 frames a second, enough for 100 units of
    // walking, and it keeps a stuck walk from hanging the test.
    for (int i = 0; i < 60 * 20 && !app->currentPath.empty(); ++i)
    {
        h.Step(1);
        // One frame covers at most 5 / 60 = 0.083 units; the small addition allows for float
        // rounding.
        EXPECT_LE((jack->GetPosition() - last).Length(), 5.0f / 60.0f + 1e-4f);
        last = jack->GetPosition();
    }
    EXPECT_TRUE(app->currentPath.empty());
    EXPECT_LT((jack->GetPosition() - app->endPos).Length(), 0.1f);

    // Teleport: the walk ends at once, Jack stands on the point and turned only about Y.
    const Vector3 other = ReachablePoint(mesh, jack->GetPosition(), 6.0f);
    // Both points are chosen while Jack stands still, before the second walk starts and moves him.
    const Vector3 third = ReachablePoint(mesh, jack->GetPosition(), 12.0f);
    LookDownOn(app, other.x_, other.z_);
    ClickAt(h, app, other);
    ASSERT_FALSE(app->currentPath.empty());
    const Vector3 endBefore = app->endPos;
    LookDownOn(app, third.x_, third.z_);
    ClickAt(h, app, third, "LEFT", "LSHIFT");
    EXPECT_TRUE(app->currentPath.empty());
    EXPECT_LT((jack->GetPosition() - third).Length(), 0.3f);
    EXPECT_NEAR(jack->GetWorldDirection().y_, 0.0f, 1e-4f);
    // A teleport sets Jack's position but must leave the destination of the last ordinary click
    // alone.
    EXPECT_EQ(app->endPos, endBefore);
}

/// Counts the debug lines queued by the end of each frame's post-render stage (after the sample's
/// own handler, which subscribed first).
class DebugLineCounter : public Object
{
    KELO_OBJECT(DebugLineCounter, Object);

public:
    DebugLineCounter(Context* context, Scene* scene) : Object(context)
    {
        // The handler keeps a plain pointer to the scene, so the scene must live as long as events
        // can reach this object.
        SubscribeToEvent(E_POSTRENDERUPDATE,
                         [this, scene](StringHash, VariantMap&)
                         {
                             if (auto* debug = scene->GetComponent<DebugRenderer>())
                                 lines_ = debug->GetNumLines();
                         });
    }
    unsigned lines_{};
};

TEST(NavigationSample, ClickOnATallBoxTopFindsNoPathAndJackStays)
{
    TestHarness h;
    auto* app = static_cast<Navigation*>(h.Start("Navigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    // Created after the sample has started, which puts its handler behind the sample's own. Made
    // earlier, it would count before the sample had queued its lines.
    SharedPtr<DebugLineCounter> counter(new DebugLineCounter(h.GetContext(), app->scene_));
    Node* box = TallestBox(app->scene_);
    ASSERT_NE(box, nullptr);
    // A box's position is its centre, so half its height leads to the top face.
    const Vector3 top = box->GetPosition() + Vector3(0.0f, box->GetScale().y_ * 0.5f, 0.0f);
    LookDownOn(app, top.x_, top.z_);
    const Vector3 before = app->jackNode->GetPosition();
    ClickAt(h, app, top);
    EXPECT_TRUE(app->currentPath.empty());
    // The destination is on the box top, which shows that the click did hit it and that the path
    // is empty for want of a way, not because the click missed.
    EXPECT_NEAR(app->endPos.y_, top.y_, 0.3f);
    h.Step(30);
    EXPECT_EQ(app->jackNode->GetPosition(), before);
    // No marker and no line without a path.
    EXPECT_EQ(counter->lines_, 0u);

    // A reachable point: the marker's twelve edges, the line from Jack and one per stretch.
    const Vector3 ground = ReachablePoint(app->scene_->GetComponent<NavigationMesh>(), before, 8.0f);
    LookDownOn(app, ground.x_, ground.z_);
    ClickAt(h, app, ground);
    ASSERT_FALSE(app->currentPath.empty());
    // With n waypoints left there is one line from Jack to the first and n - 1 between them, so n
    // in all. Three waypoints, for example, give 12 + 3 = 15 lines.
    EXPECT_EQ(counter->lines_, 12u + app->currentPath.size());
}

TEST(NavigationSample, MiddleClickRemovesOrAddsAMushroomAndReroutesAWalk)
{
    TestHarness h;
    auto* app = static_cast<Navigation*>(h.Start("Navigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    Scene* scene = app->scene_;
    auto* mesh = scene->GetComponent<NavigationMesh>();

    Node* mushroom = Named(scene, "Mushroom")[10];
    // Seen from above, the cap hides the foot of the mushroom, so the click aims at the cap's
    // height.
    const Vector3 cap = mushroom->GetPosition() + Vector3(0.0f, 1.0f * mushroom->GetScale().y_, 0.0f);
    LookDownOn(app, cap.x_, cap.z_);
    ClickAt(h, app, cap, "MIDDLE");
    EXPECT_EQ(Named(scene, "Mushroom").size(), 99u);

    // Start a walk, then drop a mushroom on its way: the rest of the way goes around it.
    Node* jack = app->jackNode.Get();
    const Vector3 target = ReachablePoint(mesh, jack->GetPosition(), 10.0f);
    // Higher than usual, because the second click, on a point along the way, uses this same view
    // and has to fall inside it.
    LookDownOn(app, target.x_, target.z_, 60.0f);
    ClickAt(h, app, target);
    ASSERT_GE(app->currentPath.size(), 2u);
    // Lies 60 percent of the way along the first stretch, which is why at least two waypoints are
    // needed.
    const Vector3 onTheWay = app->currentPath[0].Lerp(app->currentPath[1], 0.6f);
    ClickAt(h, app, onTheWay, "MIDDLE");
    EXPECT_EQ(Named(scene, "Mushroom").size(), 100u);
    Node* added = Named(scene, "Mushroom").back();
    EXPECT_LT((added->GetPosition() - onTheWay).Length(), 0.3f);
    ASSERT_FALSE(app->currentPath.empty());
    for (size_t i = 1; i < app->currentPath.size(); ++i)
    {
        for (int k = 0; k <= 20; ++k)
        {
            // Samples 21 points on each stretch and measures their distance to the mushroom on the
            // ground only, so its height plays no part.
            const Vector3 p = app->currentPath[i - 1].Lerp(app->currentPath[i], k / 20.0f);
            EXPECT_GT(Vector3(p.x_ - added->GetPosition().x_, 0.0f, p.z_ - added->GetPosition().z_).Length(), 0.5f);
        }
    }
}

TEST(NavigationSample, WhileTheRightButtonIsHeldClicksDoNothing)
{
    TestHarness h;
    auto* app = static_cast<Navigation*>(h.Start("Navigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    // The target is known to be reachable, so an empty path below can only mean that the click was
    // ignored.
    const Vector3 target =
        ReachablePoint(app->scene_->GetComponent<NavigationMesh>(), app->jackNode->GetPosition(), 8.0f);
    LookDownOn(app, target.x_, target.z_);
    const unsigned f = h.GetFrameIndex();
    // The right button is down from frame f to f + 4 and both clicks fall on f + 2, well inside
    // that span.
    ASSERT_TRUE(h.Script(std::to_string(f) + " mousedown RIGHT\n" + std::to_string(f + 2) + " click LEFT\n" +
                         std::to_string(f + 2) + " click MIDDLE\n" + std::to_string(f + 4) + " mouseup RIGHT\n"));
    h.Step(6);
    EXPECT_TRUE(app->currentPath.empty());
    EXPECT_EQ(Named(app->scene_, "Mushroom").size(), 100u);
}

TEST(CrowdNavigationSample, StartsWithOneStillJackAndHundredObstacleMushrooms)
{
    TestHarness h;
    auto* app = static_cast<CrowdNavigation*>(h.Start("CrowdNavigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    Scene* scene = app->scene_;
    auto* mesh = scene->GetComponent<DynamicNavigationMesh>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetAgentHeight(), 10.0f);
    EXPECT_EQ(mesh->GetTileSize(), 64);
    ASSERT_EQ(app->mushrooms.size(), 100u);
    for (const WeakPtr<Node>& m : app->mushrooms)
        EXPECT_FLOAT_EQ(m->GetComponent<Obstacle>()->GetRadius(), m->GetScale().x_);
    ASSERT_EQ(app->jackNodes.size(), 1u);
    auto* agent = app->jackNodes[0]->GetComponent<CrowdAgent>();
    EXPECT_FALSE(agent->IsEnabled());
    EXPECT_FLOAT_EQ(agent->GetHeight(), 2.0f);
    h.Step(30);
    // All hundred obstacles reached the mesh (more than the library's queue holds at once).
    EXPECT_EQ(mesh->GetNumQueuedObstacleRequests(), 0u);
    EXPECT_TRUE(mesh->IsUpToDate());
    for (const WeakPtr<Node>& m : app->mushrooms)
        EXPECT_NE(m->GetComponent<Obstacle>()->GetObstacleID(), 0u);
    // Compared exactly: while its agent is disabled, the crowd must not shift Jack at all, even
    // after 30 frames.
    EXPECT_EQ(app->jackNodes[0]->GetPosition(), Vector3(-5.0f, 0.0f, 20.0f));
}

TEST(CrowdNavigationSample, ClickSendsTheCrowdAndShiftClickSpawnsAJack)
{
    TestHarness h;
    auto* app = static_cast<CrowdNavigation*>(h.Start("CrowdNavigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    // Gives the mushrooms' obstacles time to be cut out of the mesh, so that no spot beneath one
    // is picked as reachable.
    h.Step(2);
    auto* mesh = app->scene_->GetComponent<DynamicNavigationMesh>();
    const Vector3 spawn = ReachablePoint(mesh, app->jackNodes[0]->GetPosition(), 4.0f);
    LookDownOn(app, spawn.x_, spawn.z_, 60.0f);
    ClickAt(h, app, spawn, "LEFT", "LSHIFT");
    ASSERT_EQ(app->jackNodes.size(), 2u);
    EXPECT_LT((app->jackNodes[1]->GetPosition() - spawn).Length(), 0.3f);
    EXPECT_FALSE(app->jackNodes[1]->GetComponent<CrowdAgent>()->IsEnabled());

    const Vector3 target = ReachablePoint(mesh, app->jackNodes[0]->GetPosition(), 10.0f);
    // The camera has not moved since the spawn click; from 60 units up it still sees this target.
    ClickAt(h, app, target);
    auto* leader = app->jackNodes[0]->GetComponent<CrowdAgent>();
    auto* follower = app->jackNodes[1]->GetComponent<CrowdAgent>();
    EXPECT_TRUE(leader->IsEnabled());
    EXPECT_TRUE(follower->IsEnabled());
    EXPECT_LT((leader->GetTargetPosition() - target).Length(), 0.3f);
    // The first agent gets the clicked point itself, the others a spot scattered around it: up to
    // 4.5 units on each axis, plus one unit for snapping to the mesh.
    EXPECT_LE(std::abs(follower->GetTargetPosition().x_ - target.x_), 4.5f + 1.0f);
    EXPECT_LE(std::abs(follower->GetTargetPosition().z_ - target.z_), 4.5f + 1.0f);

    // 900 frames, or 15 seconds at 60 frames a second, for a target at least 10 units away.
    h.Step(60 * 15);
    EXPECT_LT((app->jackNodes[0]->GetPosition() - target).Length(), 1.5f);
    // Standing still now: the facing stays a valid rotation.
    const Quaternion q = app->jackNodes[0]->GetRotation();
    EXPECT_FALSE(std::isnan(q.w_) || std::isnan(q.x_) || std::isnan(q.y_) || std::isnan(q.z_));
    EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-3f);
}

TEST(CrowdNavigationSample, JackSpawnedOnABoxSideIsPutBackOnTheMesh)
{
    TestHarness h;
    auto* app = static_cast<CrowdNavigation*>(h.Start("CrowdNavigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    h.Step(2);
    // Its middle lies more than a unit from the ground and the top, less than five.
    Node* box = TallestBox(app->scene_, 9.0f);
    const float half = box->GetScale().x_ * 0.5f;
    ASSERT_GT(half, 2.0f);
    // Look at the box's +X side from the side, level with its middle.
    const Vector3 side = box->GetPosition() + Vector3(half, 0.0f, 0.0f);
    // Stands 6 units out from the +X face; a turn of -90 degrees about Y then makes the camera
    // look along -X, straight at the wall.
    app->cameraNode->SetPosition(side + Vector3(6.0f, 0.0f, 0.0f));
    app->cameraNode->SetRotation(Quaternion(0.0f, -90.0f, 0.0f));
    ClickAt(h, app, side, "LEFT", "LSHIFT");
    ASSERT_EQ(app->jackNodes.size(), 2u);
    Node* spawned = app->jackNodes[1].Get();
    // The box rests on the ground, so its middle is as high as half its size, which was checked to
    // be above 2. A height over 1.5 shows that Jack was placed on the wall and not at its foot.
    EXPECT_GT(spawned->GetPosition().y_, 1.5f);

    // The next click enables every agent: the one on the wall is reported and moved down.
    const Vector3 target =
        ReachablePoint(app->scene_->GetComponent<DynamicNavigationMesh>(), app->jackNodes[0]->GetPosition(), 6.0f);
    LookDownOn(app, target.x_, target.z_);
    ClickAt(h, app, target);
    h.Step(2);
    // On the ground or on the box's top, whichever is nearer: no longer in the wall's middle.
    const float y = spawned->GetPosition().y_;
    // The top is at twice the half size. For a box of size 8, heights below 0.5 or between 7.5 and
    // 8.5 pass, while the old place at 4 fails.
    EXPECT_TRUE(y < 0.5f || std::abs(y - 2.0f * half) < 0.5f) << y;
    EXPECT_NE(spawned->GetComponent<CrowdAgent>()->GetAgentState(), CA_STATE_INVALID);
}

TEST(CrowdNavigationSample, MiddleClickRemovesAMushroomAndItsEntryOrAddsOne)
{
    TestHarness h;
    auto* app = static_cast<CrowdNavigation*>(h.Start("CrowdNavigation") ? h.GetApplication() : nullptr);
    ASSERT_NE(app, nullptr);
    h.Step(2);
    Node* mushroom = app->mushrooms[5].Get();
    const Vector3 cap = mushroom->GetPosition() + Vector3(0.0f, 1.0f * mushroom->GetScale().y_, 0.0f);
    LookDownOn(app, cap.x_, cap.z_);
    ClickAt(h, app, cap, "MIDDLE");
    // The sample's own list and the scene must shrink together; a stale entry would leave the list
    // at 100.
    EXPECT_EQ(app->mushrooms.size(), 99u);
    EXPECT_EQ(Named(app->scene_, "Mushroom").size(), 99u);

    const Vector3 ground =
        ReachablePoint(app->scene_->GetComponent<DynamicNavigationMesh>(), cap - Vector3(0.0f, cap.y_, 0.0f), 3.0f);
    ClickAt(h, app, ground, "MIDDLE");
    ASSERT_EQ(app->mushrooms.size(), 100u);
    // New mushrooms are appended, so the last entry is the one just placed.
    Node* added = app->mushrooms.back().Get();
    EXPECT_FLOAT_EQ(added->GetComponent<Obstacle>()->GetRadius(), added->GetScale().x_);
    h.Step(1);
    EXPECT_NE(added->GetComponent<Obstacle>()->GetObstacleID(), 0u);
}

} // namespace
