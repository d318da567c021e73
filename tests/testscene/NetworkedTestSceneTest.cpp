// A server and clients of the test scene in this process, over loopback: the scene reaches the
// clients, a hit makes a ragdoll on the server and on the client each on its own, and a client that
// floods the server or sends it garbage costs the others nothing.
#include "TestSceneUtils.h"

#include "animation/AnimatedModel.h"
#include "network/Connection.h"
#include "network/Network.h"
#include "physics/Constraint.h"
#include "physics/PhysicsWorld.h"
#include "render/DecalSet.h"
#include "testscene/TestSceneEvents.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace Kelo;
using namespace TestSceneTest;

namespace
{
/// A server and its clients, stepped together in real time (the network runs on real sockets).
struct LoopbackGroup
{
    explicit LoopbackGroup(unsigned numClients)
    {
        NetworkArguments serverArgs;
        serverArgs.runServer = true;
        serverArgs.serverPort = 0; // any free port: tests run side by side
        server = StartTestScene(serverHarness, serverArgs);
        if (!server)
            return;
        serverNetwork = serverHarness.GetContext()->GetSubsystem<Network>();
        for (unsigned i = 0; i < numClients; ++i)
        {
            auto harness = std::make_unique<TestHarness>();
            NetworkArguments args;
            args.runClient = true;
            args.serverAddress = "127.0.0.1";
            args.serverPort = serverNetwork->GetServerPort();
            args.userName = "Client" + std::to_string(i);
            clients.push_back(StartTestScene(*harness, args));
            clientHarnesses.push_back(std::move(harness));
        }
    }

    void StepAll()
    {
        serverHarness.Step(1);
        for (auto& h : clientHarnesses)
            h->Step(1);
    }

    bool StepUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (done())
                return true;
            StepAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    Network* ClientNetwork(unsigned i) { return clientHarnesses[i]->GetContext()->GetSubsystem<Network>(); }

    /// Every client has the server's fifty characters.
    bool SceneArrived()
    {
        for (TestScene* client : clients)
        {
            unsigned jacks = 0;
            for (const SharedPtr<Node>& child : client->GetScene()->GetChildren())
                jacks += child->GetName() == "Jack" && child->GetComponent<AnimatedModel>() ? 1u : 0u;
            if (jacks != 50)
                return false;
        }
        return true;
    }

    /// The log is one per process: its lines reach the harness made last, whichever peer wrote them.
    bool Logged(const std::string& text)
    {
        if (serverHarness.LogContains(text))
            return true;
        for (auto& h : clientHarnesses)
            if (h->LogContains(text))
                return true;
        return false;
    }

    TestHarness serverHarness;
    TestScene* server{nullptr};
    Network* serverNetwork{nullptr};
    std::vector<std::unique_ptr<TestHarness>> clientHarnesses;
    std::vector<TestScene*> clients;
};

bool IsRagdoll(Node* jack)
{
    return jack && !jack->GetComponent<RigidBody>() && CountBelow(jack, RigidBody::GetTypeStatic()) == 11 &&
           CountBelow(jack, Constraint::GetTypeStatic()) == 10;
}

Node* NearestJack(Scene* scene, const Vector3& to)
{
    Node* best = nullptr;
    for (const SharedPtr<Node>& child : scene->GetChildren())
        if (child->GetName() == "Jack" &&
            (!best || (child->GetPosition() - to).Length() < (best->GetPosition() - to).Length()))
            best = child.Get();
    return best;
}

VariantMap ShotAt(Node* jack)
{
    const Vector3 target = jack->GetPosition() + Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 from = target + Vector3(1.5f, 0.2f, 0.0f);
    Quaternion aim;
    aim.FromLookRotation(target - from);
    VariantMap data;
    data[SpawnBox::P_POS] = from;
    data[SpawnBox::P_ROT] = aim;
    return data;
}
} // namespace

TEST(NetworkedTestScene, AHitMakesARagdollOnServerAndClient)
{
    LoopbackGroup group(1);
    ASSERT_TRUE(group.server);
    ASSERT_TRUE(group.clients[0]);
    ASSERT_TRUE(group.StepUntil([&] { return group.SceneArrived(); }));
    TestScene* client = group.clients[0];
    // The client built nothing itself: what it has came with the server's ids.
    EXPECT_EQ(client->GetScene()->GetChildren().size(), group.server->GetScene()->GetChildren().size());

    Node* serverJack = NearestJack(group.server->GetScene(), Vector3::ZERO);
    ASSERT_TRUE(serverJack);
    const unsigned jackId = serverJack->GetID();
    VariantMap shot = ShotAt(serverJack);
    group.server->SendEvent(E_SPAWNBOX, shot);

    ASSERT_TRUE(group.StepUntil(
        [&]
        {
            Node* clientJack = client->GetScene()->GetNode(jackId);
            return IsRagdoll(serverJack) && IsRagdoll(clientJack);
        }))
        << "server ragdoll " << IsRagdoll(serverJack);
    // Built on each side: nothing of the ragdoll went over the wire.
    for (Node* bone : client->GetScene()->GetNode(jackId)->GetChildren(true))
        for (const auto& component : bone->GetComponents())
            EXPECT_FALSE(component->IsReplicated()) << bone->GetName();

    // The server goes on sending the character's changes; the client, whose trigger is gone, takes
    // them without complaint and keeps its ragdoll.
    for (int i = 0; i < 60; ++i)
        group.StepAll();
    EXPECT_TRUE(IsRagdoll(client->GetScene()->GetNode(jackId)));
    EXPECT_TRUE(group.ClientNetwork(0)->GetServerConnection() &&
                group.ClientNetwork(0)->GetServerConnection()->IsConnected());
}

TEST(NetworkedTestScene, AFloodingClientCostsTheOthersNothing)
{
    LoopbackGroup group(2);
    ASSERT_TRUE(group.server);
    ASSERT_TRUE(group.StepUntil([&] { return group.SceneArrived(); }));
    Connection* flooder = group.ClientNetwork(0)->GetServerConnection();
    ASSERT_TRUE(flooder && flooder->IsConnected());

    // A thousand requests within a second, and garbage among them.
    VariantMap good;
    good[SpawnBox::P_POS] = Vector3(0.0f, 30.0f, 0.0f);
    good[SpawnBox::P_ROT] = Quaternion::IDENTITY;
    VariantMap garbage;
    garbage[SpawnBox::P_POS] = std::string("everywhere");
    garbage[SpawnBox::P_ROT] = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
    {
        flooder->SendRemoteEvent(E_SPAWNBOX, true, i % 10 == 0 ? garbage : good);
        if (i % 100 == 99)
            group.StepAll();
    }
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The other client clicks once.
    group.clients[1]->RequestSpawnBox();

    Scene* serverScene = group.server->GetScene();
    auto fromOther = [&]
    {
        for (Node* box : SpawnedBoxes(serverScene))
            if ((box->GetPosition() - Vector3(0.0f, 2.0f, 0.0f)).Length() < 1.0f)
                return true;
        return false;
    };
    ASSERT_TRUE(group.StepUntil(fromOther, 5));
    for (int i = 0; i < 60; ++i)
        group.StepAll();

    const SpawnBoxLimiter::Limits& limits = group.server->GetSpawnLimiter().GetLimits();
    const size_t spawned = SpawnedBoxes(serverScene).size();
    // The burst and what the rate allows over the few seconds of the run, far short of a thousand.
    EXPECT_LE(spawned, 1u + static_cast<size_t>(limits.burst + limits.ratePerSecond * 8.0f));
    EXPECT_TRUE(group.Logged("Refused SpawnBox"));
    // The other client is still served, and sees what the server has.
    Connection* other = group.ClientNetwork(1)->GetServerConnection();
    ASSERT_TRUE(other && other->IsConnected());
    ASSERT_TRUE(group.StepUntil(
        [&] { return SpawnedBoxes(group.clients[1]->GetScene()).size() == SpawnedBoxes(serverScene).size(); }, 5));
}

TEST(NetworkedTestScene, ClientRagdollsWhenTheServerRemovesTheTriggerFirst)
{
    LoopbackGroup group(1);
    ASSERT_TRUE(group.server);
    ASSERT_TRUE(group.StepUntil([&] { return group.SceneArrived(); }));
    TestScene* client = group.clients[0];

    // The server's hit, without a box the client could see: its removal of the trigger arrives as
    // the only news of it.
    Node* serverJack = NearestJack(group.server->GetScene(), Vector3::ZERO);
    const unsigned jackId = serverJack->GetID();
    group.server->HandleHit(serverJack);
    ASSERT_TRUE(IsRagdoll(serverJack));
    ASSERT_TRUE(group.StepUntil([&] { return IsRagdoll(client->GetScene()->GetNode(jackId)); }));
    for (int i = 0; i < 30; ++i)
        group.StepAll();
    EXPECT_TRUE(IsRagdoll(client->GetScene()->GetNode(jackId)));
    EXPECT_TRUE(group.ClientNetwork(0)->GetServerConnection()->IsConnected());
}

TEST(NetworkedTestScene, ClientLoadsNothingAndKeepsItsDecals)
{
    LoopbackGroup group(1);
    ASSERT_TRUE(group.server);
    ASSERT_TRUE(group.StepUntil([&] { return group.SceneArrived(); }));
    TestScene* client = group.clients[0];
    const size_t children = client->GetScene()->GetChildren().size();

    TestHarness& clientHarness = *group.clientHarnesses[0];
    ASSERT_TRUE(clientHarness.Script(std::to_string(clientHarness.GetFrameIndex()) + " key F7\n"));
    ASSERT_TRUE(group.StepUntil([&] { return group.Logged("a client's scene comes from the server"); }));
    EXPECT_EQ(client->GetScene()->GetChildren().size(), children);

    // A decal painted on the floor, looking straight down, stays with the client.
    client->GetCameraNode()->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    client->PaintDecal();
    Node* floor = client->GetScene()->GetChild("Floor");
    ASSERT_TRUE(floor);
    auto* decals = floor->GetComponent<DecalSet>();
    ASSERT_TRUE(decals);
    EXPECT_FALSE(decals->IsReplicated());
    EXPECT_GT(decals->GetNumDecals(), 0u);
    for (int i = 0; i < 30; ++i)
        group.StepAll();
    EXPECT_FALSE(group.server->GetScene()->GetChild("Floor")->GetComponent<DecalSet>());
    EXPECT_TRUE(floor->GetComponent<DecalSet>());
}

TEST(NetworkedTestScene, TheOldestBoxGivesWayAtTheCap)
{
    LoopbackGroup group(1);
    ASSERT_TRUE(group.server);
    SpawnBoxLimiter::Limits limits;
    limits.ratePerSecond = 1000.0f;
    limits.burst = 1000.0f;
    limits.maxLiveBoxes = 3;
    group.server->GetSpawnLimiter().SetLimits(limits);
    ASSERT_TRUE(group.StepUntil([&] { return group.SceneArrived(); }));

    // Five boxes high above the floor, one after the other, each at its own height.
    Connection* toServer = group.ClientNetwork(0)->GetServerConnection();
    for (int i = 0; i < 5; ++i)
    {
        VariantMap data;
        data[SpawnBox::P_POS] = Vector3(0.0f, 100.0f + 10.0f * static_cast<float>(i), 0.0f);
        data[SpawnBox::P_ROT] = Quaternion(-90.0f, 0.0f, 0.0f); // straight up
        toServer->SendRemoteEvent(E_SPAWNBOX, true, data);
    }
    Scene* serverScene = group.server->GetScene();
    ASSERT_TRUE(group.StepUntil([&] { return SpawnedBoxes(serverScene).size() == 3; }));
    for (int i = 0; i < 10; ++i)
        group.StepAll();
    // The last three stay: the lowest two, the first sent, went.
    std::vector<Node*> left = SpawnedBoxes(serverScene);
    ASSERT_EQ(left.size(), 3u);
    for (Node* box : left)
        EXPECT_GT(box->GetPosition().y_, 115.0f);
    // The client sees the same three.
    ASSERT_TRUE(group.StepUntil([&] { return SpawnedBoxes(group.clients[0]->GetScene()).size() == 3; }));
}
