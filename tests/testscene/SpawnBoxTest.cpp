// "SpawnBox" from outside: what a request must hold, how many a client may make, and a real
// server and client in this process (a flood and malformed requests refused, the server's own
// SpawnBox ignored by the client).
#include "TestSceneUtils.h"

#include "network/Connection.h"
#include "network/Network.h"
#include "physics/PhysicsWorld.h"
#include "testscene/SpawnBoxGuard.h"
#include "testscene/TestSceneEvents.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace Kelo;
using namespace TestSceneTest;

namespace
{
const BoundingBox ZONE(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f));

VariantMap Request(const Variant& pos, const Variant& rot)
{
    VariantMap data;
    if (!pos.IsEmpty())
        data[SpawnBox::P_POS] = pos;
    if (!rot.IsEmpty())
        data[SpawnBox::P_ROT] = rot;
    return data;
}
} // namespace

TEST(SpawnBox, RequestsAreChecked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Variant ok(Vector3(1.0f, 2.0f, 3.0f));
    const Variant identity(Quaternion::IDENTITY);
    struct Case
    {
        const char* what;
        VariantMap data;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"valid", Request(ok, identity), true},
        {"no Pos", Request(Variant(), identity), false},
        {"no Rot", Request(ok, Variant()), false},
        {"Pos a string", Request(Variant(std::string("1 2 3")), identity), false},
        {"Pos a 4D vector", Request(Variant(Vector4(1, 2, 3, 4)), identity), false},
        {"Rot a 3D vector", Request(ok, Variant(Vector3(0, 1, 0))), false},
        {"Pos NaN", Request(Variant(Vector3(nan, 0, 0)), identity), false},
        {"Pos infinite", Request(Variant(Vector3(0, inf, 0)), identity), false},
        {"Rot NaN", Request(ok, Variant(Quaternion(nan, 0, 0, 0))), false},
        {"Rot zero", Request(ok, Variant(Quaternion(0, 0, 0, 0))), false},
        {"Rot huge", Request(ok, Variant(Quaternion(3e38f, 3e38f, 0, 0))), true},
        {"outside the zone", Request(Variant(Vector3(0, 1001, 0)), identity), false},
        {"on the zone's edge", Request(Variant(Vector3(1000, -1000, 0)), identity), true},
    };
    for (const Case& c : cases)
    {
        SpawnBoxRequest request;
        std::string reason;
        EXPECT_EQ(ReadSpawnBox(c.data, ZONE, request, &reason), c.accepted) << c.what;
        EXPECT_EQ(reason.empty(), c.accepted) << c.what << ": " << reason;
        if (c.accepted)
        {
            EXPECT_NEAR(request.rotation.LengthSquared(), 1.0f, 1e-4f) << c.what;
        }
    }
    // A rotation of any length is taken for its direction.
    SpawnBoxRequest request;
    std::string reason;
    ASSERT_TRUE(ReadSpawnBox(Request(ok, Variant(Quaternion(2, 0, 2, 0))), ZONE, request, &reason));
    EXPECT_TRUE(request.rotation.Equals(Quaternion(2, 0, 2, 0).Normalized()));
}

TEST(SpawnBox, LimiterRateAndCap)
{
    SpawnBoxLimiter::Limits limits;
    limits.ratePerSecond = 2.0f;
    limits.burst = 3.0f;
    limits.maxLiveBoxes = 3;
    SpawnBoxLimiter limiter(limits);
    int a = 0, b = 0;

    // A burst, then one more per half second.
    EXPECT_TRUE(limiter.Allow(&a, 0.0f));
    EXPECT_TRUE(limiter.Allow(&a, 0.0f));
    EXPECT_TRUE(limiter.Allow(&a, 0.0f));
    EXPECT_FALSE(limiter.Allow(&a, 0.1f));
    EXPECT_TRUE(limiter.Allow(&b, 0.1f)) << "each sender has its own budget";
    EXPECT_TRUE(limiter.Allow(&a, 0.6f));
    EXPECT_FALSE(limiter.Allow(&a, 0.6f));
    // A clock going back gives nothing.
    EXPECT_FALSE(limiter.Allow(&a, 0.0f));
    // A long pause refills up to the burst only.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.Allow(&a, 100.0f));
    EXPECT_FALSE(limiter.Allow(&a, 100.0f));

    // The cap: the oldest live boxes give way, ones already gone do not count.
    Context context;
    std::vector<SharedPtr<Node>> boxes;
    SharedPtr<Node> parent(new Node(&context));
    for (int i = 0; i < 6; ++i)
        boxes.push_back(SharedPtr<Node>(parent->CreateChild("")));
    EXPECT_TRUE(limiter.Add(&a, boxes[0]).empty());
    EXPECT_TRUE(limiter.Add(&a, boxes[1]).empty());
    EXPECT_TRUE(limiter.Add(&a, boxes[2]).empty());
    std::vector<SharedPtr<Node>> over = limiter.Add(&a, boxes[3]);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0], boxes[0]);
    boxes[1]->Remove();
    EXPECT_TRUE(limiter.Add(&a, boxes[4]).empty());
    EXPECT_EQ(limiter.GetLiveBoxes(&a), 3u);
    EXPECT_EQ(limiter.GetLiveBoxes(&b), 0u);
    limiter.Forget(&a);
    EXPECT_EQ(limiter.GetLiveBoxes(&a), 0u);
}

TEST(SpawnBox, LocalBadRequestSpawnsNothing)
{
    TestHarness h;
    TestScene* app = StartTestScene(h);
    ASSERT_TRUE(app);
    VariantMap bad = Request(Variant(Vector3(0, 1e9f, 0)), Variant(Quaternion::IDENTITY));
    app->SendEvent(E_SPAWNBOX, bad);
    EXPECT_TRUE(SpawnedBoxes(app->GetScene()).empty());
    EXPECT_TRUE(h.LogContains("Refused SpawnBox: the position is outside the zone"));
    // The user's own clicks are not limited.
    for (int i = 0; i < 30; ++i)
        app->RequestSpawnBox();
    EXPECT_EQ(SpawnedBoxes(app->GetScene()).size(), 30u);
}

namespace
{
/// The log is one per process: its lines reach the harness made last, whichever peer wrote them.
bool Logged(TestHarness& a, TestHarness& b, const std::string& text)
{
    return a.LogContains(text) || b.LogContains(text);
}

/// Steps both until the condition holds or two seconds of real time pass.
bool StepUntil(TestHarness& server, TestHarness& client, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        server.Step(1);
        client.Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
} // namespace

TEST(SpawnBox, ServerChecksAndLimitsEachClient)
{
    TestHarness serverHarness;
    NetworkArguments serverArgs;
    serverArgs.runServer = true;
    serverArgs.serverPort = 0; // any free port: tests run side by side
    TestScene* server = StartTestScene(serverHarness, serverArgs);
    ASSERT_TRUE(server);
    ASSERT_EQ(server->GetRole(), TestScene::Role::Server);
    auto* serverNetwork = serverHarness.GetContext()->GetSubsystem<Network>();
    ASSERT_TRUE(serverNetwork->IsServerRunning());
    EXPECT_FALSE(server->GetScene()->GetComponent<PhysicsWorld>()->GetInterpolation());

    TestHarness clientHarness;
    NetworkArguments clientArgs;
    clientArgs.runClient = true;
    clientArgs.serverAddress = "127.0.0.1";
    clientArgs.serverPort = serverNetwork->GetServerPort();
    clientArgs.userName = "Tester";
    TestScene* client = StartTestScene(clientHarness, clientArgs);
    ASSERT_TRUE(client);
    auto* clientNetwork = clientHarness.GetContext()->GetSubsystem<Network>();
    ASSERT_TRUE(StepUntil(serverHarness, clientHarness,
                          [&]
                          {
                              return clientNetwork->GetServerConnection() &&
                                     clientNetwork->GetServerConnection()->IsConnected() &&
                                     serverNetwork->GetClientConnections().size() == 1 &&
                                     serverNetwork->GetClientConnections()[0]->GetScene() == server->GetScene() &&
                                     !serverNetwork->GetClientConnections()[0]->GetIdentity().empty();
                          }));
    Connection* fromServer = clientNetwork->GetServerConnection();
    Connection* atServer = serverNetwork->GetClientConnections()[0];
    EXPECT_EQ(atServer->GetIdentity().at(StringHash("UserName")).GetString(), "Tester");
    EXPECT_TRUE(atServer->GetLogStatistics());

    // A click sends one request; the server spawns it.
    client->RequestSpawnBox();
    ASSERT_TRUE(StepUntil(serverHarness, clientHarness, [&] { return SpawnedBoxes(server->GetScene()).size() == 1; }));

    // Malformed requests spawn nothing and are logged.
    fromServer->SendRemoteEvent(E_SPAWNBOX, true, Request(Variant(std::string("x")), Variant(Quaternion::IDENTITY)));
    fromServer->SendRemoteEvent(E_SPAWNBOX, true,
                                Request(Variant(Vector3(0, 0, 0)), Variant(Quaternion(0.0f, 0.0f, 0.0f, 0.0f))));
    ASSERT_TRUE(StepUntil(serverHarness, clientHarness,
                          [&] { return Logged(serverHarness, clientHarness, "the rotation has no length"); }));
    EXPECT_TRUE(Logged(serverHarness, clientHarness, "Pos is not a 3D vector"));
    EXPECT_EQ(SpawnedBoxes(server->GetScene()).size(), 1u);

    // A flood: no more than the burst at once.
    const SpawnBoxLimiter::Limits& limits = server->GetSpawnLimiter().GetLimits();
    for (int i = 0; i < 100; ++i)
        fromServer->SendRemoteEvent(E_SPAWNBOX, true,
                                    Request(Variant(Vector3(0, 5, 0)), Variant(Quaternion::IDENTITY)));
    ASSERT_TRUE(StepUntil(serverHarness, clientHarness,
                          [&] { return Logged(serverHarness, clientHarness, "boxes per second"); }));
    for (int i = 0; i < 10; ++i)
    {
        serverHarness.Step(1);
        clientHarness.Step(1);
    }
    // The clock runs at the harness's fixed step, so a few more tokens may have come in meanwhile.
    const auto spawned = SpawnedBoxes(server->GetScene()).size();
    EXPECT_GE(spawned, 1u + static_cast<unsigned>(limits.burst) - 1u);
    EXPECT_LE(spawned, 1u + static_cast<unsigned>(limits.burst) + 2u);
    EXPECT_EQ(server->GetSpawnLimiter().GetLiveBoxes(atServer), spawned);

    // The client ignores SpawnBox from the server and spawns nothing itself.
    const size_t clientChildren = client->GetScene()->GetChildren().size();
    serverNetwork->BroadcastRemoteEvent(E_SPAWNBOX, true,
                                        Request(Variant(Vector3(0, 5, 0)), Variant(Quaternion::IDENTITY)));
    ASSERT_TRUE(StepUntil(serverHarness, clientHarness,
                          [&] { return Logged(serverHarness, clientHarness, "Ignored SpawnBox from the server"); }));
    EXPECT_EQ(client->GetScene()->GetChildren().size(), clientChildren);
}
