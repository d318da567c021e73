// Scene replication between a server and clients in this process, on loopback, and what a client
// does with replication (and other engine messages) that a hostile server sends it.
#include "NetTestUtils.h"

#include "io/VectorBuffer.h"
#include "network/Connection.h"
#include "network/Controls.h"
#include "network/NetworkProtocol.h"
#include "network/ReplicationReceiver.h"
#include "scene/Component.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"
#include "scene/Serializable.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kelo;
using namespace NetTest;

namespace
{

/// A component with one attribute of each replication mode.
class Gadget : public Component
{
    KELO_OBJECT(Gadget, Component);

public:
    explicit Gadget(Context* context) : Component(context) {}

    // Registers the factory and the attribute list. The order of these lines is the order in a
    // replicated record: one inherited attribute, then Speed, Label and Phase, four in all because
    // Secret is left out. The defaults repeat the member initializers, so a fresh Gadget holds its
    // default values.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Gadget>();
        KELO_COPY_BASE_ATTRIBUTES(Component);
        KELO_ATTRIBUTE("Speed", VAR_FLOAT, speed_, 1.0f, AM_DEFAULT);
        KELO_ATTRIBUTE("Label", VAR_STRING, label_, std::string(), AM_DEFAULT);
        // Saved, never sent.
        KELO_ATTRIBUTE("Secret", VAR_INT, secret_, 0, AM_FILE);
        KELO_ATTRIBUTE("Phase", VAR_FLOAT, phase_, 0.0f, AM_DEFAULT | AM_LATESTDATA);
    }

    // Tests write these fields directly, with no setter and no notice to the engine, so the server
    // has to find changes by looking at the values.
    float speed_{1.0f};
    std::string label_;
    int secret_{};
    float phase_{};
};

/// A peer with a scene and the test component's factory; the scene updates with every frame so
/// that the client's smoothing runs.
struct ScenePeer : Peer
{
    // Peer is built first, so its context exists when the scene is made. Gadget is registered
    // after the scene module because it copies the attributes of Component, which have to be there
    // already.
    ScenePeer() : scene(new Scene(context))
    {
        SceneModule::RegisterTypes(context);
        Gadget::RegisterObject(context);
    }
    SharedPtr<Scene> scene;
};

// Runs the peers until done returns true or the limit passes, and hands on the result of
// PumpUntil. The scene updates sit inside the predicate, so they run whenever PumpUntil asks, just
// before the test's own condition looks at the outcome. The time step is a fixed 1/60 s whatever
// real time has gone by, which keeps the smoothing steps comparable between runs.
bool PumpScenes(const std::vector<ScenePeer*>& peers, const std::function<bool()>& done, int limitMs = 3000)
{
    std::vector<Peer*> plain(peers.begin(), peers.end());
    return PumpUntil(
        plain,
        [&]
        {
            for (ScenePeer* p : peers)
                p->scene->Update(1.0f / 60.0f);
            return done();
        },
        limitMs);
}

void PumpScenesFor(const std::vector<ScenePeer*>& peers, int frames)
{
    // Counts calls of the predicate, so the wait is measured in rounds and not in time: with
    // frames at 20, the twentieth call ends it. This serves where something must not happen and
    // there is no condition to wait for.
    int n = 0;
    PumpScenes(
        peers, [&] { return ++n >= frames; }, 10000);
}

class ReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logContext_ = new Context();
        logContext_->RegisterSubsystem<Log>();
        log_ = new LogLines(logContext_);
        // Port 0 lets the system pick a free port, which is then read back, so that test runs do
        // not clash over a number. A failed ASSERT in SetUp makes the test body be skipped, so
        // tests can rely on a running server.
        ASSERT_TRUE(server_.network->StartServer(0));
        port_ = server_.network->GetServerPort();
        // Every client that connects receives the server's scene, as a game would set it up.
        hook_ = new EventRecorder(server_.context, {});
        hook_->SubscribeToEvent(E_CLIENTCONNECTED,
                                [this](StringHash, VariantMap& data)
                                {
                                    auto* c = static_cast<Connection*>(data[ClientConnected::P_CONNECTION].GetPtr());
                                    c->SetScene(server_.scene);
                                });
    }
    void TearDown() override
    {
        log_.Reset();
        logContext_.Reset();
    }

    // Connects the client and waits until both ends have seen it. True does not mean that the
    // scene has arrived: callers go on pumping until the nodes they need are there.
    bool Connect(ScenePeer& client)
    {
        // The server's count grows with every client, so the wait is for more than before: with
        // one client already in, for a count of 2. The client's own count starts at 0, since the
        // tests pass a fresh peer to each call.
        const int before = server_.events->Count(E_CLIENTCONNECTED);
        if (!client.network->Connect("127.0.0.1", port_, client.scene))
            return false;
        return PumpScenes({&server_, &client},
                          [&] {
                              return client.events->Count(E_SERVERCONNECTED) > 0 &&
                                     server_.events->Count(E_CLIENTCONNECTED) > before;
                          });
    }

    /// A small world: a replicated parent with a child and components, a local node.
    void BuildServerScene()
    {
        Node* parent = server_.scene->CreateChild("Parent");
        parent->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
        auto* gadget = parent->CreateComponent<Gadget>();
        gadget->speed_ = 4.5f;
        gadget->label_ = "first";
        gadget->secret_ = 42;
        Node* child = parent->CreateChild("Child");
        child->SetScale(Vector3(2.0f, 2.0f, 2.0f));
        child->CreateComponent<Gadget>()->label_ = "second";
        server_.scene->CreateComponent<Gadget>()->label_ = "on the scene";
        // This Gadget is not asked to be local itself; it is the local node above it that keeps it
        // on the server.
        server_.scene->CreateChild("ServerOnly", LOCAL)->CreateComponent<Gadget>();
    }

    /// The client's node with the server node's id, checked against it.
    static void ExpectSameNode(Scene* clientScene, Node* serverNode)
    {
        // Call this once the client's smoothing has settled: position is compared with a tolerance
        // of 1e-4, the other values exactly. The ASSERT lines return from this helper alone, so
        // the calling test carries on after a failure.
        SCOPED_TRACE(serverNode->GetName());
        Node* node = clientScene->GetNode(serverNode->GetID());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetName(), serverNode->GetName());
        EXPECT_EQ(node->GetParent()->GetID(), serverNode->GetParent()->GetID());
        EXPECT_EQ(node->GetScale(), serverNode->GetScale());
        EXPECT_LT((node->GetPosition() - serverNode->GetPosition()).Length(), 1e-4f);
        ASSERT_EQ(node->GetNumComponents(), serverNode->GetNumComponents());
        for (unsigned i = 0; i < node->GetNumComponents(); ++i)
        {
            // The casts take for granted that every component of the node is a Gadget, as in the
            // scenes built here. Matching by index also checks that the client has them in the
            // server's order.
            auto* mine = static_cast<Gadget*>(node->GetComponents()[i].Get());
            auto* theirs = static_cast<Gadget*>(serverNode->GetComponents()[i].Get());
            EXPECT_EQ(mine->GetID(), theirs->GetID());
            EXPECT_EQ(mine->GetType(), theirs->GetType());
            EXPECT_EQ(mine->label_, theirs->label_);
            EXPECT_EQ(mine->speed_, theirs->speed_);
            EXPECT_EQ(mine->secret_, 0) << "an AM_FILE attribute is never sent";
        }
    }

    SharedPtr<Context> logContext_;
    SharedPtr<LogLines> log_;
    ScenePeer server_;
    unsigned short port_{};
    // Members are released in reverse order of declaration, so this subscriber goes before the
    // server whose event it handles.
    SharedPtr<EventRecorder> hook_;
};

TEST_F(ReplicationTest, AClientJoiningLateGetsTheWholeSceneWithTheServersIds)
{
    BuildServerScene();
    ScenePeer early;
    ASSERT_TRUE(Connect(early));
    // These frames give the early client time to receive the first state, so that what follows
    // reaches it as updates, while the late one gets everything in its initial load.
    PumpScenesFor({&server_, &early}, 20);
    // The scene changes before the second client comes: it must get the state of now.
    Node* parent = server_.scene->GetChild("Parent");
    parent->SetPosition(Vector3(-5.0f, 0.5f, 7.0f));
    parent->GetComponent<Gadget>()->label_ = "renamed";
    Node* added = parent->CreateChild("Added");
    added->CreateComponent<Gadget>()->speed_ = -2.0f;
    server_.scene->SetTimeScale(0.5f);

    ScenePeer late;
    ASSERT_TRUE(Connect(late));
    // Smoothing moves a position towards its target over several frames, so the wait is for
    // positions to come within 1e-4, not just for the nodes to exist.
    ASSERT_TRUE(PumpScenes({&server_, &early, &late},
                           [&]
                           {
                               Node* a = late.scene->GetNode(added->GetID());
                               Node* p = late.scene->GetNode(parent->GetID());
                               Node* e = early.scene->GetNode(parent->GetID());
                               return a && p && e && (p->GetPosition() - parent->GetPosition()).Length() < 1e-4f &&
                                      (e->GetPosition() - parent->GetPosition()).Length() < 1e-4f &&
                                      e->GetComponent<Gadget>()->label_ == "renamed";
                           }));
    for (ScenePeer* client : {&early, &late})
    {
        for (Node* node : server_.scene->GetChildren(true))
            if (node->IsReplicated())
                ExpectSameNode(client->scene, node);
        EXPECT_EQ(client->scene->GetChild("ServerOnly"), nullptr) << "a local node is never sent";
        ASSERT_EQ(client->scene->GetNumComponents(), 1u);
        EXPECT_EQ(static_cast<Gadget*>(client->scene->GetComponents()[0].Get())->label_, "on the scene");
        EXPECT_EQ(client->scene->GetTimeScale(), 0.5f);
        ASSERT_TRUE(client->network->GetServerConnection());
    }
    // Index 1 is the late client, the second to connect; this checks the server's own view of the
    // finished load.
    EXPECT_TRUE(server_.network->GetClientConnections()[1]->IsSceneLoaded());
}

TEST_F(ReplicationTest, RemovalsReachEveryClient)
{
    BuildServerScene();
    ScenePeer a, b;
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(Connect(b));
    Node* parent = server_.scene->GetChild("Parent");
    Node* child = parent->GetChild("Child");
    // Ids are saved now, because the pointers to these nodes and to the component must not be used
    // once the objects are removed.
    const unsigned parentID = parent->GetID(), childID = child->GetID();
    const unsigned componentID = parent->GetComponent<Gadget>()->GetID();
    ASSERT_TRUE(PumpScenes({&server_, &a, &b}, [&] { return a.scene->GetNode(childID) && b.scene->GetNode(childID); }));

    parent->RemoveComponent<Gadget>();
    ASSERT_TRUE(PumpScenes({&server_, &a, &b},
                           [&] { return !a.scene->GetComponent(componentID) && !b.scene->GetComponent(componentID); }));
    EXPECT_TRUE(a.scene->GetNode(parentID) && b.scene->GetNode(parentID)) << "only the component went";

    parent->Remove();
    ASSERT_TRUE(
        PumpScenes({&server_, &a, &b}, [&] { return !a.scene->GetNode(parentID) && !b.scene->GetNode(parentID); }));
    // The server removed the parent alone and the child went with it; the same has to happen on
    // the clients.
    EXPECT_FALSE(a.scene->GetNode(childID));
    EXPECT_FALSE(b.scene->GetNode(childID));
    EXPECT_EQ(a.network->GetServerConnection()->IsConnected(), true);
}

// Under a local node a replicated node stays on the server; moved out to the top of the scene it
// reaches the client, and moved back under the local node it goes again.
TEST_F(ReplicationTest, ReplicatedNodesMovedOutOfAndBackUnderALocalNodeComeAndGo)
{
    BuildServerScene();
    Node* shelf = server_.scene->CreateChild("Shelf", LOCAL);
    Node* parcel = shelf->CreateChild("Parcel");
    parcel->CreateComponent<Gadget>()->label_ = "parcel";
    const unsigned parcelID = parcel->GetID();
    ScenePeer client;
    ASSERT_TRUE(Connect(client));
    ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetChild("Parent") != nullptr; }));
    // The client has its scene already, and these extra frames give a wrongly sent parcel time to
    // arrive before its absence is checked.
    PumpScenesFor({&server_, &client}, 10);
    EXPECT_EQ(client.scene->GetNode(parcelID), nullptr);

    // The second round matters because the client has by then created and removed this id once; it
    // must accept the same id again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        server_.scene->AddChild(parcel);
        ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetNode(parcelID) != nullptr; }));
        ExpectSameNode(client.scene, parcel);
        shelf->AddChild(parcel);
        ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetNode(parcelID) == nullptr; }));
        EXPECT_NE(client.scene->GetChild("Parent"), nullptr) << "only the parcel went";
    }
}

TEST_F(ReplicationTest, LocalContentOfTheClientIsNeverTouched)
{
    BuildServerScene();
    ScenePeer client;
    // Local ids of the client may be equal to nothing the server has or to local ids the server
    // uses for its own local nodes: neither is replaced.
    Node* mine = client.scene->CreateChild("Mine", LOCAL);
    mine->SetPosition(Vector3(9.0f, 9.0f, 9.0f));
    auto* myGadget = mine->CreateComponent<Gadget>(LOCAL);
    myGadget->label_ = "mine";
    Node* myChild = mine->CreateChild("MyChild", LOCAL);
    // Replicated leftovers could clash with ids the server hands out, so connecting has to clear
    // them while the local nodes stay.
    client.scene->CreateChild("Stale", REPLICATED);
    const unsigned mineID = mine->GetID();
    ASSERT_TRUE(Connect(client));
    ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetChild("Parent") != nullptr; }));
    PumpScenesFor({&server_, &client}, 20);

    EXPECT_EQ(client.scene->GetChild("Stale"), nullptr) << "replicated content goes when connecting";
    // Comparing the pointer first proves that the node is still the same object, so the reads
    // through mine below are valid.
    ASSERT_EQ(client.scene->GetNode(mineID), mine);
    EXPECT_EQ(mine->GetPosition(), Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(mine->GetName(), "Mine");
    ASSERT_EQ(mine->GetNumComponents(), 1u);
    EXPECT_EQ(myGadget->label_, "mine");
    EXPECT_EQ(mine->GetChild("MyChild"), myChild);
    EXPECT_GE(mine->GetID(), FIRST_LOCAL_ID);
}

TEST_F(ReplicationTest, ChangesGoFromServerToClientAndNeverBack)
{
    BuildServerScene();
    ScenePeer client;
    ASSERT_TRUE(Connect(client));
    Node* parent = server_.scene->GetChild("Parent");
    auto* gadget = parent->GetComponent<Gadget>();
    ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetNode(parent->GetID()); }));
    // A node arrives together with its components in one record, so the Gadget can be fetched as
    // soon as the node is there.
    Node* copy = client.scene->GetNode(parent->GetID());
    auto* copyGadget = copy->GetComponent<Gadget>();

    // Reliable attribute, latest-data component attribute and the node's transform.
    gadget->speed_ = 9.0f;
    gadget->phase_ = 0.25f;
    gadget->secret_ = 7;
    parent->SetPosition(Vector3(10.0f, 0.0f, -4.0f));
    parent->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));
    ASSERT_TRUE(PumpScenes({&server_, &client},
                           [&]
                           {
                               return copyGadget->speed_ == 9.0f && copyGadget->phase_ == 0.25f &&
                                      (copy->GetPosition() - parent->GetPosition()).Length() < 1e-4f &&
                                      copy->GetRotation().Equals(parent->GetRotation());
                           }));
    EXPECT_EQ(copyGadget->secret_, 0);

    // The client's own edits of replicated things stay with it.
    copyGadget->label_ = "client edit";
    copy->SetName("Renamed by client");
    // Half a second of scene time, 30 frames of 1/60 s, lets an edit travelling back reach the
    // server before its values are checked.
    PumpScenesFor({&server_, &client}, 30);
    EXPECT_EQ(gadget->label_, "first");
    EXPECT_EQ(parent->GetName(), "Parent");
    EXPECT_EQ(log_->Count("bad message"), 0);
}

TEST_F(ReplicationTest, MovementArrivesSmoothly)
{
    Node* ball = server_.scene->CreateChild("Ball");
    ScenePeer client;
    ASSERT_TRUE(Connect(client));
    ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return client.scene->GetNode(ball->GetID()); }));
    Node* copy = client.scene->GetNode(ball->GetID());

    // The server moves the ball at 6 units per second; the client's copy must move every frame,
    // by steps no larger than the motion of a few frames (no jumps from one update to the next).
    float largestStep = 0.0f;
    int framesStill = 0;
    Vector3 last = copy->GetPosition();
    // The ball moves 0.1 per frame. Frames 0 to 20 are left out while smoothing gets going, so 69
    // of the 90 are counted. The limits relate to that: a step of 0.25 is two and a half frames of
    // motion, fewer than 10 of the 69 may stand still, and at the end the copy may trail by less
    // than 1.0, ten frames of motion.
    for (int frame = 0; frame < 90; ++frame)
    {
        ball->SetPosition(Vector3(0.1f * static_cast<float>(frame), 0.0f, 0.0f));
        PumpScenesFor({&server_, &client}, 1);
        const float step = (copy->GetPosition() - last).Length();
        if (frame > 20)
        {
            largestStep = std::max(largestStep, step);
            framesStill += step == 0.0f;
        }
        last = copy->GetPosition();
    }
    EXPECT_LT(largestStep, 0.25f);
    EXPECT_LT(framesStill, 10);
    EXPECT_LT((copy->GetPosition() - ball->GetPosition()).Length(), 1.0f);
}

TEST_F(ReplicationTest, AClientNeverReplicatesToTheServer)
{
    BuildServerScene();
    const unsigned nodesBefore = server_.scene->GetNumChildren(true);
    RawClient raw(port_);
    // The raw client is no Peer, so PumpUntil does not run it; the predicate has to service it on
    // each round for the handshake to finish.
    ASSERT_TRUE(PumpUntil({&server_},
                          [&]
                          {
                              raw.Service();
                              return raw.connected_;
                          }));
    // A create message in the server's own layout: one node, id 500, parent 0, an empty attribute
    // record and no components. The checks at the end look for that id and for a changed node
    // count, so a node made before the refusal would show.
    VectorBuffer create;
    create.WriteVLE(1);
    create.WriteUInt(500);
    create.WriteUInt(0);
    create.WriteUInt(0);
    create.WriteVLE(0);
    raw.Send(NetworkProtocol::Encode(MSG_CREATENODE, create.GetData(), create.GetSize()));
    // Waiting for the disconnect shows that the server drops such a sender rather than just
    // ignoring the message.
    ASSERT_TRUE(PumpUntil({&server_},
                          [&]
                          {
                              raw.Service();
                              return raw.disconnected_;
                          }));
    EXPECT_EQ(log_->Count("scene replication from a client"), 1);
    EXPECT_EQ(server_.scene->GetNumChildren(true), nodesBefore);
    EXPECT_EQ(server_.scene->GetNode(500), nullptr);
}

TEST_F(ReplicationTest, ServerOnlyRemoteEventsAreIgnoredFromClients)
{
    const StringHash objectID("ClientObjectID");
    server_.network->RegisterRemoteEvent(objectID, REMOTE_FROM_SERVER);
    ScenePeer client;
    client.network->RegisterRemoteEvent(objectID, REMOTE_FROM_SERVER);
    SharedPtr<EventRecorder> onServer(new EventRecorder(server_.context, {objectID}));
    SharedPtr<EventRecorder> onClient(new EventRecorder(client.context, {objectID}));
    ASSERT_TRUE(Connect(client));

    VariantMap data;
    data[StringHash("ID")] = 5;
    // Both directions are tried with the same event. The client's is sent first, and after the
    // server's has arrived another 20 frames pass, so a count of 0 on the server means a refusal
    // and not a delay.
    client.network->GetServerConnection()->SendRemoteEvent(objectID, true, data);
    server_.network->GetClientConnections()[0]->SendRemoteEvent(objectID, true, data);
    ASSERT_TRUE(PumpScenes({&server_, &client}, [&] { return onClient->Count(objectID) == 1; }));
    PumpScenesFor({&server_, &client}, 20);
    EXPECT_EQ(onServer->Count(objectID), 0);
    EXPECT_EQ(log_->Count("accepted only from the server"), 1);
    EXPECT_TRUE(client.network->GetServerConnection()) << "ignored, not an offence";
}

/// A bare ENet server that speaks no Kelo protocol, to send a client arbitrary messages.
class RawServer
{
public:
    RawServer()
    {
        // Port 0 asks the system for a free one, which is read back from the socket. If that
        // fails, port_ stays 0, and the test checks for this before it connects.
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = 0;
        host_ = enet_host_create(&address, 4, NUM_NETWORK_CHANNELS, 0, 0);
        ENetAddress bound{};
        if (host_ && enet_socket_get_address(host_->socket, &bound) == 0)
            port_ = bound.port;
    }
    ~RawServer()
    {
        if (host_)
            enet_host_destroy(host_);
    }
    void Service()
    {
        ENetEvent event;
        // A timeout of 0 returns at once, so the loop drains what has arrived without holding up
        // the test that polls it.
        while (host_ && enet_host_service(host_, &event, 0) > 0)
        {
            // Send uses this peer, so it may be called only after Service has seen a connection.
            // Received packets belong to the receiver, which is why they are destroyed here
            // although nobody reads them.
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                peer_ = event.peer;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    void Send(unsigned id, const VectorBuffer& payload, bool reliable = true)
    {
        std::vector<unsigned char> bytes = NetworkProtocol::Encode(id, payload.GetData(), payload.GetSize());
        // ENet copies the bytes into the packet here, so the local vector may go away afterwards;
        // once queued, the packet belongs to ENet.
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer_, reliable ? 0 : 2, packet);
        enet_host_flush(host_);
    }

    ENetHost* host_{};
    ENetPeer* peer_{};
    unsigned short port_{};
};

/// The records the engine would send for a scene, written by hand so that each case can break one
/// thing.
VectorBuffer LoadScene(Scene* scene)
{
    // The payload of the load message is the scene's attribute record alone; nodes follow in
    // create messages.
    VectorBuffer b;
    NetworkProtocol::WriteNetAttributes(b, *scene);
    return b;
}

/// One node (optionally with one Gadget) with the attributes of a fresh node.
VectorBuffer CreateNode(Context* context, unsigned id, unsigned parent, unsigned componentID = 0,
                        StringHash type = Gadget::GetTypeStatic(), float speed = 1.0f)
{
    // A componentID of 0 means no component. The attributes written are a Gadget's even when type
    // names something else, so a case with a wrong type has that as its one fault.
    SharedPtr<Node> node(new Node(context));
    node->SetName("Made");
    VectorBuffer b;
    // A create message holds a list: the count of nodes, then for each node its id, parent id,
    // attribute record and a count of components, each with type, id and attribute record.
    b.WriteVLE(1);
    b.WriteUInt(id);
    b.WriteUInt(parent);
    NetworkProtocol::WriteNetAttributes(b, *node);
    b.WriteVLE(componentID ? 1 : 0);
    if (componentID)
    {
        SharedPtr<Gadget> gadget(new Gadget(context));
        gadget->speed_ = speed;
        b.WriteStringHash(type);
        b.WriteUInt(componentID);
        NetworkProtocol::WriteNetAttributes(b, *gadget);
    }
    return b;
}

struct Offence
{
    const char* name;
    unsigned id;
    /// Builds the payload; the client's scene already holds node 2 (made by the server) and a
    /// local node.
    std::function<VectorBuffer(Context*, unsigned localID)> payload;
    // Text that has to appear in exactly one log line, so a refusal for the wrong reason fails the
    // case.
    const char* reason;
};

TEST(ReplicationReceiving, MalformedReplicationFromTheServerIsRefused)
{
    SharedPtr<Context> logContext(new Context());
    logContext->RegisterSubsystem<Log>();
    SharedPtr<LogLines> log(new LogLines(logContext));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The client already holds node 2 with component 8 when a case is sent. Id 3 is free and
    // serves for nodes that would be new, 9 is a free component id, and 77 is a parent that does
    // not exist.
    const Offence cases[] = {
        {"node id outside the replicated range", MSG_CREATENODE,
         [](Context* c, unsigned) { return CreateNode(c, FIRST_LOCAL_ID + 5, 0); }, "outside the replicated range"},
        {"node id 0", MSG_CREATENODE, [](Context* c, unsigned) { return CreateNode(c, 0, 0); },
         "outside the replicated range"},
        {"parent is a local node", MSG_CREATENODE, [](Context* c, unsigned local) { return CreateNode(c, 3, local); },
         "outside the replicated range"},
        {"parent does not exist", MSG_CREATENODE, [](Context* c, unsigned) { return CreateNode(c, 3, 77); },
         "unknown node 77"},
        {"node created twice", MSG_CREATENODE, [](Context* c, unsigned) { return CreateNode(c, 2, 0); },
         "created twice"},
        {"unregistered component type", MSG_CREATENODE,
         [](Context* c, unsigned) { return CreateNode(c, 3, 0, 9, StringHash("NoSuchThing")); },
         "not a registered component type"},
        {"a registered type that is not a component", MSG_CREATENODE,
         [](Context* c, unsigned) { return CreateNode(c, 3, 0, 9, Node::GetTypeStatic()); },
         "not a registered component type"},
        {"component id outside the range", MSG_CREATENODE,
         [](Context* c, unsigned) { return CreateNode(c, 3, 0, FIRST_LOCAL_ID); }, "outside the replicated range"},
        {"NaN in an attribute", MSG_CREATENODE,
         [nan](Context* c, unsigned) { return CreateNode(c, 3, 0, 9, Gadget::GetTypeStatic(), nan); },
         "bad value for Gadget attribute \"Speed\""},
        {"infinity in an attribute", MSG_CREATENODE,
         [](Context* c, unsigned)
         { return CreateNode(c, 3, 0, 9, Gadget::GetTypeStatic(), std::numeric_limits<float>::infinity()); },
         "bad value"},
        {"record of the wrong size", MSG_CREATECOMPONENT,
         [](Context*, unsigned)
         {
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(2);
             b.WriteStringHash(Gadget::GetTypeStatic());
             b.WriteUInt(9);
             b.WriteUInt(2); // Gadget replicates 4 attributes
             b.WriteVariant(Variant(true));
             b.WriteVariant(Variant(1.0f));
             return b;
         },
         "a record of 2 attributes"},
        {"value of the wrong type", MSG_NODEDELTAUPDATE,
         [](Context*, unsigned)
         {
             // The body is a mask of changed attributes followed by their values: 0x02 sets bit 1,
             // the second attribute of Node. That attribute holds a string, and here it gets the
             // integer 5.
             VectorBuffer body;
             body.WriteUByte(0x02); // "Name"
             body.WriteVariant(Variant(5));
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(2);
             b.WriteUInt(0);
             b.WriteVLE(body.GetSize());
             b.Write(body.GetData(), body.GetSize());
             return b;
         },
         "bad value for Node attribute \"Name\""},
        {"delta bit past the attributes", MSG_NODEDELTAUPDATE,
         [](Context*, unsigned)
         {
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(2);
             b.WriteUInt(0);
             b.WriteVLE(1);
             // 0x80 sets bit 7, while the five attributes of Node use bits 0 to 4.
             b.WriteUByte(0x80);
             return b;
         },
         "does not have"},
        {"latest data for a local id", MSG_NODELATESTDATA,
         [](Context*, unsigned local)
         {
             VectorBuffer b;
             b.WriteUInt(100);
             b.WriteVLE(1);
             // The local node does exist in the client's scene, so a lookup by id would find it;
             // the range of the id has to be checked as well.
             b.WriteVLE(local);
             b.WriteVLE(0);
             return b;
         },
         "outside the replicated range"},
        {"NaN position", MSG_NODELATESTDATA,
         [nan](Context*, unsigned)
         {
             // Latest data carries no mask: position and rotation follow one another as a full
             // set. The rotation is valid, so the NaN in the position is what must be caught.
             VectorBuffer body;
             body.WriteVariant(Variant(Vector3(nan, 0.0f, 0.0f)));
             body.WriteVariant(Variant(Quaternion::IDENTITY));
             VectorBuffer b;
             b.WriteUInt(100);
             b.WriteVLE(1);
             b.WriteVLE(2);
             b.WriteVLE(body.GetSize());
             b.Write(body.GetData(), body.GetSize());
             return b;
         },
         "bad latest data for Node attribute \"Position\""},
        {"removal of a local node", MSG_REMOVENODE,
         [](Context*, unsigned local)
         {
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(local);
             return b;
         },
         "outside the replicated range"},
        {"trailing bytes", MSG_REMOVENODE,
         [](Context*, unsigned)
         {
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(2);
             b.WriteUByte(0);
             return b;
         },
         "trailing bytes"},
        {"cut short", MSG_CREATENODE,
         [](Context* c, unsigned)
         {
             // Scale is the last attribute, followed by one byte for the component count of 0.
             // Dropping 3 bytes takes that count and two bytes of Scale, which is why the reason
             // names Scale.
             VectorBuffer whole = CreateNode(c, 3, 0);
             return VectorBuffer(whole.GetData(), whole.GetSize() - 3);
         },
         "bad value for Node attribute \"Scale\""},
        {"a container that would decode far larger than it is", MSG_CREATENODE,
         [](Context* c, unsigned)
         {
             // Node "Name" is a string: replace it by nothing valid; a huge variant vector
             // inside the scene's record is the simplest container the node list can carry.
             (void)c;
             VectorBuffer b;
             b.WriteVLE(1);
             b.WriteUInt(3);
             b.WriteUInt(0);
             b.WriteUInt(5); // Node replicates 5 attributes
             b.WriteVariant(Variant(true));
             b.WriteUByte(VAR_STRING);
             // Nothing follows the claimed 64 MiB, so the length has to be compared with the bytes
             // left before memory is set aside for it.
             b.WriteUInt(64u * 1024u * 1024u); // a length far past the message
             return b;
         },
         "bad value for Node attribute \"Name\""},
        {"scene-loaded message from the server", MSG_SCENELOADED, [](Context*, unsigned) { return VectorBuffer(); },
         "scene-loaded message from the server"},
        // Messages that only a client may send (from the wrong side).
        {"controls from the server", MSG_CONTROLS,
         [](Context*, unsigned)
         {
             // The payload itself is well formed, so the refusal has to come from the direction of
             // the message and not from its content.
             VectorBuffer b;
             NetworkProtocol::WriteControls(b, 1, Controls(), Vector3::ZERO, Quaternion::IDENTITY);
             return b;
         },
         "controls message from the server"},
        {"identity from the server", MSG_IDENTITY,
         [](Context*, unsigned)
         {
             VectorBuffer b;
             b.WriteVariantMap(VariantMap());
             return b;
         },
         "identity message from the server"},
    };

    // A refusal ends the connection, so each case gets its own server and client. The log lines
    // are cleared too, as the counts below are per case.
    for (const Offence& offence : cases)
    {
        SCOPED_TRACE(offence.name);
        log->lines_.clear();
        RawServer server;
        ASSERT_NE(server.port_, 0);
        ScenePeer client;
        Node* local = client.scene->CreateChild("Local", LOCAL);
        local->CreateComponent<Gadget>(LOCAL)->label_ = "local";
        ASSERT_TRUE(client.network->Connect("127.0.0.1", server.port_, client.scene));
        ASSERT_TRUE(PumpUntil({&client},
                              [&]
                              {
                                  server.Service();
                                  return server.peer_ && client.events->Count(E_SERVERCONNECTED);
                              }));

        // A well-formed start: the scene and node 2 with a component.
        server.Send(MSG_LOADSCENE, LoadScene(client.scene));
        server.Send(MSG_CREATENODE, CreateNode(client.context, 2, 0, 8));
        // Seeing node 2 arrive proves that the connection works, so the later disconnect is the
        // answer to the bad message.
        ASSERT_TRUE(PumpUntil({&client},
                              [&]
                              {
                                  server.Service();
                                  return client.scene->GetNode(2) != nullptr;
                              }));
        ASSERT_TRUE(client.scene->GetComponent(8));

        // Sent with the default reliable flag, the latest-data cases included, so a lost packet is
        // sent again and the case does not hang on chance.
        server.Send(offence.id, offence.payload(client.context, local->GetID()));
        ASSERT_TRUE(PumpUntil({&client},
                              [&]
                              {
                                  server.Service();
                                  return client.events->Count(E_SERVERDISCONNECTED) > 0;
                              }));
        EXPECT_EQ(log->Count("it sent a bad message"), 1);
        EXPECT_EQ(log->Count(offence.reason), 1) << (log->lines_.empty() ? "" : log->lines_.back());
        EXPECT_EQ(client.scene->GetChild("Local"), local) << "local content survives a hostile server";
        EXPECT_EQ(local->GetComponent<Gadget>()->label_, "local");
        // Several cases would create node 3 but fail partway, at a component or an attribute;
        // nothing half made may remain.
        EXPECT_EQ(client.scene->GetNode(3), nullptr);
    }
}

} // namespace
