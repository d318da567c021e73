// The scene replication sample driven through its buttons: one instance as the server and others
// as clients, each with its own engine in this process, talking over loopback.
#include "samples/network/SceneReplication.h"
#include "harness/TestHarness.h"

#include "ImageCompare.h"
#include "io/File.h"
#include "network/Connection.h"
#include "network/Controls.h"
#include "network/Network.h"
#include "physics/RigidBody.h"
#include "render/Light.h"
#include "render/Renderer.h"
#include "resource/Image.h"
#include "scene/Scene.h"
#include "ui/Button.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

using namespace Kelo;
using namespace KeloTest;

namespace
{

/// One running instance of the sample.
struct Instance
{
    // Headless unless asked otherwise; only the image test's viewer passes Offscreen.
    explicit Instance(GraphicsMode mode = GraphicsMode::Headless) : h(1.0f / 60.0f, mode, 1280, 720) {}
    // Returns false when the harness cannot start the sample, which the image test takes as
    // missing offscreen rendering. Nothing that goes through app may be used before this succeeds.
    bool Start(unsigned short port)
    {
        if (!h.Start("SceneReplication"))
            return false;
        // The cast is unchecked and relies on the sample having been started by this very name
        // just above.
        app = static_cast<SceneReplication*>(h.GetApplication());
        // All instances of a test get the same port, so the buttons clicked later start and join
        // one server.
        app->SetServerPort(port);
        h.Step(2);
        return true;
    }
    Network* GetNetwork() { return h.GetContext()->GetSubsystem<Network>(); }
    Scene* GetScene() { return h.GetScene(); }
    /// Replicated nodes named "Ball" in this instance's scene.
    std::vector<Node*> Balls()
    {
        std::vector<Node*> balls;
        // Looks at direct children only. The pointers are good until the scene changes, so tests
        // call this again after running frames instead of keeping the list.
        for (Node* node : GetScene()->GetChildren(false))
            if (node->GetName() == "Ball")
                balls.push_back(node);
        return balls;
    }
    // Plays a scripted mouse click on the element's centre: one spanning 100 to 200 across and 40
    // to 60 down is clicked at (150, 50). Only this instance advances meanwhile, so nothing that
    // needs an answer from another instance can be expected right after it.
    void Click(UIElement* element)
    {
        const IntRect r = element->GetScreenRect();
        const unsigned f = h.GetFrameIndex();
        h.Script(std::to_string(f) + " mousepos " + std::to_string((r.left_ + r.right_) / 2) + " " +
                 std::to_string((r.top_ + r.bottom_) / 2) + "\n" + std::to_string(f + 1) + " click LEFT\n");
        // The first two steps play the pointer move and the click, the third leaves a frame for
        // the effect.
        h.Step(3);
    }
    TestHarness h;
    // Borrowed from the harness; null until Start succeeds.
    SceneReplication* app{};
};

// Starts a throwaway server on port 0, which lets the system pick a free port, and reads back the
// number. The server is stopped again because the instance under test has to open the same port.
// Returns 0 on failure, which callers assert against.
unsigned short FreePort()
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Network> network(new Network(context));
    if (!network->StartServer(0))
        return 0;
    const unsigned short port = network->GetServerPort();
    network->StopServer();
    return port;
}

/// Runs frames of every instance in turn until done() holds or about 10 s of wall time pass.
bool RunUntil(const std::vector<Instance*>& instances, const std::function<bool()>& done)
{
    // The limit is wall time and not a frame count because packets need real time to arrive, even
    // over loopback. The steady clock is not moved by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        // Every listed instance advances by one frame per pass, so they stay in step with each
        // other. An instance left out of the list stands still and handles no messages.
        for (Instance* i : instances)
            i->h.Step(1);
        if (done())
            return true;
        // Leaves the sockets a little real time between passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more after the deadline, so that a condition met at the last moment does not
    // count as a timeout.
    return done();
}

// Counts passes inside the condition, which RunUntil asks once per pass: for 3 frames it answers
// false, false, true. The time limit applies here too, and the result is dropped, so on reaching
// it the call returns with fewer frames run.
void RunFrames(const std::vector<Instance*>& instances, int frames)
{
    int n = 0;
    RunUntil(instances, [&] { return ++n >= frames; });
}

// Gives each test a running server; clients are then added with Join.
class SceneReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done in SetUp because a failed ASSERT leaves the function, and gtest does not run the
        // test body after a fatal failure here.
        port_ = FreePort();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(server_.Start(port_));
        server_.Click(server_.app->GetStartServerButton());
        ASSERT_TRUE(server_.GetNetwork()->IsServerRunning());
    }

    /// Starts a client instance and connects it (empty text edit: "localhost").
    bool Join(Instance& client, std::vector<Instance*> others = {})
    {
        if (!client.Start(port_))
            return false;
        client.Click(client.app->GetConnectButton());
        // The list was passed by value, so the caller's copy is untouched. Callers name only the
        // clients that joined earlier, which would otherwise stand still while this one connects.
        others.push_back(&server_);
        others.push_back(&client);
        return RunUntil(others,
                        [&]
                        {
                            // The ball's id and the ball itself are checked separately, since
                            // knowing the id does not mean that the node has been replicated yet.
                            // Tests can therefore look up the client's own ball as soon as Join
                            // returns true.
                            Connection* c = client.GetNetwork()->GetServerConnection();
                            return c && c->IsConnected() && client.app->GetClientObjectID() != 0 &&
                                   client.GetScene()->GetNode(client.app->GetClientObjectID());
                        });
    }

    Instance server_;
    unsigned short port_{};
};

TEST_F(SceneReplicationTest, EveryClientSeesEveryBallAndFollowsItsOwn)
{
    Instance a, b;
    ASSERT_TRUE(Join(a));
    EXPECT_TRUE(a.h.LogContains("Connecting to server localhost:" + std::to_string(port_)));
    ASSERT_TRUE(Join(b, {&a}));
    // Join waits only for a client's own ball, so each client may still lack the other one's.
    ASSERT_TRUE(RunUntil({&server_, &a, &b}, [&] { return a.Balls().size() == 2 && b.Balls().size() == 2; }));
    // The balls drop from 5 units up; once they rest the clients have them exactly where the server does.
    RunFrames({&server_, &a, &b}, 200);

    ASSERT_EQ(server_.app->GetClients().size(), 2u);
    // Relies on the server listing clients in the order they joined, a before b; the two id checks
    // below depend on it.
    const unsigned ballA = server_.app->GetClients()[0].object->GetID();
    const unsigned ballB = server_.app->GetClients()[1].object->GetID();
    EXPECT_EQ(a.app->GetClientObjectID(), ballA);
    EXPECT_EQ(b.app->GetClientObjectID(), ballB);
    EXPECT_LT(ballA, FIRST_LOCAL_ID);
    for (Instance* client : {&a, &b})
    {
        for (const auto& entry : server_.app->GetClients())
        {
            // A replicated node has the same id on each side, so the server's number finds the
            // client's copy.
            Node* mine = client->GetScene()->GetNode(entry.object->GetID());
            ASSERT_NE(mine, nullptr);
            // Every ball has its own light of 0.5 or 1.0 per channel, the same on every instance.
            auto* light = mine->GetComponent<Light>();
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(light->GetColor(), entry.object->GetComponent<Light>()->GetColor());
            // 0.5 and 1.0 are exact in binary floating point, so comparing with == is sound.
            for (float channel : {light->GetColor().r_, light->GetColor().g_, light->GetColor().b_})
                EXPECT_TRUE(channel == 0.5f || channel == 1.0f);
            EXPECT_LT((mine->GetPosition() - entry.object->GetPosition()).Length(), 1e-3f);
        }
        // 1681 floor nodes, three for zone, light and camera, and the two balls make 1686; a ball
        // that arrived twice or not at all would change the sum.
        EXPECT_EQ(client->GetScene()->GetChildren(false).size(), 1681u + 3u + 2u)
            << "floor, zone, light, camera, 2 balls";
        EXPECT_TRUE(client->app->GetInstructionsText()->IsVisible());
        Node* own = client->GetScene()->GetNode(client->app->GetClientObjectID());
        // The camera hangs 5 units behind the ball along its own view direction: unrotated, with
        // the ball at the origin, it would be at (0, 0, -5).
        const Vector3 expected = own->GetPosition() + client->app->cameraNode->GetRotation() * Vector3::BACK * 5.0f;
        EXPECT_LT((client->app->cameraNode->GetPosition() - expected).Length(), 1e-3f);
    }
    EXPECT_FALSE(server_.app->GetInstructionsText()->IsVisible());
    // The server has no ball of its own to follow, so its camera is expected to stay put.
    EXPECT_EQ(server_.app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));
    // Headless instances show nothing, so they keep no viewport to cull and batch for (the image
    // test's viewer, with graphics, has one).
    for (Instance* instance : {&server_, &a, &b})
    {
        auto* renderer = instance->h.GetContext()->GetSubsystem<Renderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetViewport(0), nullptr);
    }
}

// Covers the whole path of a key press: input on client a, controls sent to the server, force on
// the ball of that connection and the motion sent back to the client.
TEST_F(SceneReplicationTest, ClientControlsRollOnlyTheirOwnBall)
{
    Instance a, b;
    ASSERT_TRUE(Join(a));
    ASSERT_TRUE(Join(b, {&a}));
    // Let the balls land and rest.
    RunFrames({&server_, &a, &b}, 150);
    Node* ballA = server_.app->GetClients()[0].object;
    Node* ballB = server_.app->GetClients()[1].object;
    // Taken after the balls have settled, so that the fall does not count as rolling.
    const Vector3 startA = ballA->GetPosition(), startB = ballB->GetPosition();

    // Yaw 0 and W: torque about +X rolls the ball towards +Z.
    a.h.Script(std::to_string(a.h.GetFrameIndex()) + " keydown W\n");
    RunFrames({&server_, &a, &b}, 120);
    const Connection* fromA = server_.GetNetwork()->GetClientConnections()[0];
    EXPECT_TRUE(fromA->GetControls().IsDown(SceneReplication::CTRL_FORWARD));
    // The driven ball must cover more than 0.5 units while the other may shift by less than 0.05;
    // the tenfold gap keeps a small drift from passing as a roll.
    EXPECT_GT(ballA->GetPosition().z_ - startA.z_, 0.5f);
    EXPECT_LT((ballB->GetPosition() - startB).Length(), 0.05f);
    // The client sees its ball where the server has it, give or take the motion of an update.
    Node* seen = a.GetScene()->GetNode(ballA->GetID());
    EXPECT_LT((seen->GetPosition() - ballA->GetPosition()).Length(), 0.5f);

    // W and S together cancel.
    a.h.Script(std::to_string(a.h.GetFrameIndex()) + " keydown S\n");
    // W was never released, so both keys are held now and both bits have to reach the server.
    RunFrames({&server_, &a, &b}, 5);
    EXPECT_EQ(server_.GetNetwork()->GetClientConnections()[0]->GetControls().buttons_,
              SceneReplication::CTRL_FORWARD | SceneReplication::CTRL_BACK);
}

TEST_F(SceneReplicationTest, WhileTheConsoleHasTheFocusOnlyTheYawGoesOut)
{
    Instance a;
    ASSERT_TRUE(Join(a));
    a.app->yaw = 33.0f;
    // F1 opens the console on the current frame and W goes down two frames later, when the console
    // should already have the focus.
    a.h.Script(std::to_string(a.h.GetFrameIndex()) + " key F1\n" + std::to_string(a.h.GetFrameIndex() + 2) +
               " keydown W\n");
    RunFrames({&server_, &a}, 10);
    ASSERT_TRUE(a.h.GetContext()->GetSubsystem<UI>()->GetFocusElement()) << "the console's line has the focus";
    RunFrames({&server_, &a}, 10);
    const Controls& received = server_.GetNetwork()->GetClientConnections()[0]->GetControls();
    // The yaw of 33 proves that controls are still being sent; without it, zero buttons could just
    // be the default of a client that sends nothing.
    EXPECT_EQ(received.buttons_, 0u);
    EXPECT_FLOAT_EQ(received.yaw_, 33.0f);
}

// Turning the view needs no connection, so the server instance alone is enough.
TEST_F(SceneReplicationTest, ThePitchStaysWithinOneAndNinetyOnceTheViewTurns)
{
    EXPECT_EQ(server_.app->pitch, 0.0f) << "untouched before the first turn";
    struct Turn
    {
        int dy;
        float pitch;
    };
    // The turns build on each other: -300 is held at 1, then 200 adds 20 degrees to give 21, which
    // is 0.1 degrees per unit, and 5000 would add 500 but is held at 90.
    for (const Turn turn : {Turn{-300, 1.0f}, Turn{200, 21.0f}, Turn{5000, 90.0f}})
    {
        // Press, move and release fall on three successive frames, and the four steps below leave
        // one to spare. The moves are purely vertical, so the yaw in the expected rotation stays
        // 0.
        const unsigned f = server_.h.GetFrameIndex();
        server_.h.Script(std::to_string(f) + " mousedown RIGHT\n" + std::to_string(f + 1) + " mousemove 0 " +
                         std::to_string(turn.dy) + "\n" + std::to_string(f + 2) + " mouseup RIGHT\n");
        server_.h.Step(4);
        EXPECT_FLOAT_EQ(server_.app->pitch, turn.pitch);
        EXPECT_TRUE(server_.app->cameraNode->GetRotation().Equals(Quaternion(turn.pitch, 0.0f, 0.0f)));
    }
}

TEST_F(SceneReplicationTest, AReconnectingClientGetsANewBallAndTheOldOneGoes)
{
    Instance a;
    ASSERT_TRUE(Join(a));
    const unsigned first = a.app->GetClientObjectID();
    a.Click(a.app->GetDisconnectButton());
    // Only client a has run since the click began, so this shows that it clears its own scene
    // without waiting for the server.
    EXPECT_TRUE(a.Balls().empty()) << "Disconnect removes the replicated content";
    EXPECT_EQ(a.app->GetClientObjectID(), 0u);
    EXPECT_EQ(a.GetScene()->GetChildren(false).size(), 1681u + 3u) << "the local world stays";
    // The server hears of the departure over the network, so both sides have to run until it has
    // dropped the client.
    ASSERT_TRUE(RunUntil({&server_, &a}, [&] { return server_.app->GetClients().empty(); }));
    EXPECT_TRUE(server_.Balls().empty());

    a.Click(a.app->GetConnectButton());
    ASSERT_TRUE(RunUntil({&server_, &a}, [&]
                         { return a.app->GetClientObjectID() && a.GetScene()->GetNode(a.app->GetClientObjectID()); }));
    EXPECT_NE(a.app->GetClientObjectID(), first);
    // Exactly one: the old ball must not linger beside the new one.
    ASSERT_EQ(server_.Balls().size(), 1u);
    EXPECT_EQ(server_.Balls()[0]->GetID(), a.app->GetClientObjectID());
    ASSERT_TRUE(RunUntil({&server_, &a}, [&] { return a.Balls().size() == 1; }));
}

TEST_F(SceneReplicationTest, AStoppedServerStartsAgainWithNoClients)
{
    Instance a;
    ASSERT_TRUE(Join(a));
    // The same button stops the server on this side. The checks that follow need no frames from
    // client a, since the server drops clients and balls by itself.
    server_.Click(server_.app->GetDisconnectButton());
    EXPECT_TRUE(server_.app->GetClients().empty());
    EXPECT_TRUE(server_.Balls().empty());
    EXPECT_TRUE(server_.app->GetStartServerButton()->IsVisible());
    ASSERT_TRUE(RunUntil({&server_, &a}, [&] { return !a.GetNetwork()->GetServerConnection(); }));
    // The server closing the connection leaves the client's scene and ball id as they were.
    EXPECT_EQ(a.Balls().size(), 1u);
    EXPECT_NE(a.app->GetClientObjectID(), 0u);
    EXPECT_TRUE(a.app->GetConnectButton()->IsVisible());

    server_.Click(server_.app->GetStartServerButton());
    Instance b;
    // Client a keeps running but is no longer connected, so the server should count b alone.
    ASSERT_TRUE(Join(b, {&a}));
    EXPECT_EQ(server_.app->GetClients().size(), 1u);
}

// Compares a rendered frame with a stored picture, so whatever could vary is pinned down first:
// the seed, the balls at rest, the view angle and the pointer position.
TEST(SceneReplicationImage, AClientSeesBothConnectedClientsBalls)
{
    const unsigned short port = FreePort();
    ASSERT_NE(port, 0);
    Instance server, other, viewer(GraphicsMode::Offscreen);
    // Set before Start, and on the server only, since the balls are made there and the clients
    // receive them.
    server.h.SetOptions({"--seed", "1"});
    ASSERT_TRUE(server.Start(port));
    server.Click(server.app->GetStartServerButton());
    ASSERT_TRUE(other.Start(port));
    other.Click(other.app->GetConnectButton());
    // Waiting for this client before the viewer connects makes it entry 0 in the server's list,
    // which the lookup of the other ball below counts on.
    ASSERT_TRUE(RunUntil({&server, &other}, [&] { return server.app->GetClients().size() == 1; }));
    if (!viewer.Start(port))
        GTEST_SKIP() << "offscreen rendering is not available";
    viewer.Click(viewer.app->GetConnectButton());
    ASSERT_TRUE(RunUntil({&server, &other, &viewer},
                         [&] { return viewer.Balls().size() == 2 && viewer.app->GetClientObjectID(); }));

    // The balls land and come to rest, so that the picture does not depend on timing; then the
    // viewer turns (right button) to look down at both from behind its own.
    server.h.Step(240);
    RunFrames({&server, &other, &viewer}, 60);
    Node* own = viewer.GetScene()->GetNode(viewer.app->GetClientObjectID());
    Node* theirs = viewer.GetScene()->GetNode(server.app->GetClients()[0].object->GetID());
    const Vector3 towards = theirs->GetPosition() - own->GetPosition();
    // Yaw is measured from +Z towards +X, hence x before z: a ball straight along +X gives 90
    // degrees.
    const float yaw = std::atan2(towards.x_, towards.z_) * 180.0f / 3.14159265f;
    // Turns degrees into mouse units; at 0.1 degrees per unit, 90 degrees would need a move of
    // 900. Rounding to whole units costs at most half a unit.
    const int dx = static_cast<int>(std::lround(yaw / SceneReplication::MOUSE_SENSITIVITY));
    const unsigned f = viewer.h.GetFrameIndex();
    // The move of 250 downwards tilts the view down onto the balls. The last command parks the
    // pointer near the lower right corner of the 1280 by 720 screen, so it is in the same place
    // for each capture.
    viewer.h.Script(std::to_string(f) + " mousedown RIGHT\n" + std::to_string(f + 1) + " mousemove " +
                    std::to_string(dx) + " 250\n" + std::to_string(f + 2) + " mouseup RIGHT\n" + std::to_string(f + 3) +
                    " mousepos 1200 700\n");
    viewer.h.Step(5);
    SharedPtr<Image> frame = viewer.h.StepAndCapture();
    ASSERT_TRUE(frame);

    const std::string referencePath = std::string(KELO_IMAGE_DIR) + "SceneReplicationTwoBalls.png";
    const std::string descriptionPath = std::string(KELO_IMAGE_DIR) + "SceneReplicationTwoBalls.txt";
    const char* update = std::getenv("KELO_UPDATE_IMAGES");
    // Any value other than empty or "0" rewrites the stored picture and skips the comparison.
    if (update && *update && std::string(update) != "0")
    {
        ASSERT_TRUE(frame->SavePNG(referencePath));
        GTEST_SKIP() << "wrote " << referencePath;
    }
    ASSERT_TRUE(std::filesystem::exists(referencePath)) << referencePath << " is missing";
    // The picture has to come with a description of more than 20 bytes. The existence test goes
    // first because file_size throws for a missing file.
    EXPECT_TRUE(std::filesystem::exists(descriptionPath) && std::filesystem::file_size(descriptionPath) > 20);
    Image reference(viewer.h.GetContext());
    {
        // The inner block closes the file as soon as the picture is loaded.
        File file(viewer.h.GetContext(), referencePath);
        ASSERT_TRUE(reference.Load(file));
    }
    const ImageComparison d = CompareImages(*frame, reference);
    EXPECT_TRUE(d.Matches()) << d.Describe();
    // Also true after an earlier non-fatal failure, such as a missing description, so the frame is
    // kept in that case as well.
    if (HasFailure())
    {
        const std::string actualPath =
            std::filesystem::temp_directory_path().string() + "/SceneReplicationTwoBalls_actual.png";
        frame->SavePNG(actualPath);
        ADD_FAILURE() << "the rendered frame is in " << actualPath;
    }
}

} // namespace
