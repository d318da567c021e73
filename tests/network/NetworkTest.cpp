/*
 * Runs a server and its clients in one process over real loopback sockets and checks what each
 * side sees when connections open, carry data, break or fail. The fixture starts the server on a
 * free port; tests connect Peers to it, pump frames until the recorded events show the expected
 * state, and then compare connections, events and log lines. Chat tests add a relay on the server
 * that sends each line back to all clients with its sender in front. A Peer handles what has
 * arrived only while frames are pumped, so checks placed directly after a call test its immediate
 * effect.
 */
#include "NetTestUtils.h"

#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/NetworkProtocol.h"
#include "scene/Scene.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <map>

using namespace Kelo;
using namespace NetTest;

namespace
{

constexpr int MSG_CHAT = 32;

// The log lives in a third context because a Peer registers only Network, and it is up before the
// server starts so that its lines are caught from the beginning. The relay is tied to the server's
// context; it is declared after server_ and so destroyed before it.
class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logContext_ = new Context();
        logContext_->RegisterSubsystem<Log>();
        log_ = new LogLines(logContext_);
        // Port 0 lets the system pick a free port; the real number is read back because the
        // clients need it to connect.
        ASSERT_TRUE(server_.network->StartServer(0));
        port_ = server_.network->GetServerPort();
        ASSERT_NE(port_, 0);
    }

    void TearDown() override
    {
        // The recorder goes before the context it listens in. server_ is a member and outlives
        // this call, so lines it logs while being destroyed are not recorded.
        log_.Reset();
        logContext_.Reset();
    }

    /// Connect a client to the test server and wait for both sides to see it.
    bool ConnectClient(Peer& client, const std::string& host = "127.0.0.1", const VariantMap& identity = {})
    {
        // Both counts are compared with their values before the attempt, so the same Peer can
        // connect a second time, as ServerStopIsSeenByEveryClient does.
        const int before = server_.events->Count(E_CLIENTCONNECTED);
        const int clientBefore = client.events->Count(E_SERVERCONNECTED);
        if (!client.network->Connect(host, port_, nullptr, identity))
            return false;
        return PumpUntil({&server_, &client},
                         [&]
                         {
                             return client.events->Count(E_SERVERCONNECTED) > clientBefore &&
                                    server_.events->Count(E_CLIENTCONNECTED) > before;
                         });
    }

    static VectorBuffer ChatLine(const std::string& text)
    {
        VectorBuffer msg;
        msg.WriteString(text);
        return msg;
    }

    static std::string ReadChat(const VariantMap& eventData)
    {
        // A copy, because operator[] needs a map that is not const; bytes refers into it and stays
        // valid until the return.
        VariantMap data = eventData;
        const VariantBuffer& bytes = data[NetworkMessage::P_DATA].GetBuffer();
        MemoryBuffer in(bytes.data(), static_cast<unsigned>(bytes.size()));
        std::string text;
        // A broken string becomes a visible marker, so a comparison in the test fails instead of
        // reading rubbish.
        return NetworkProtocol::ReadString(in, text) ? text : std::string("<bad>");
    }

    /// The chat server's relay: prefix with the sender's address and port, send to everyone.
    void InstallRelay()
    {
        // The empty type list makes this recorder store nothing; it only owns the subscription
        // below.
        relay_ = new EventRecorder(server_.context, {});
        relay_->SubscribeToEvent(E_NETWORKMESSAGE,
                                 [this](StringHash, VariantMap& data)
                                 {
                                     if (data[NetworkMessage::P_MESSAGEID].GetInt() != MSG_CHAT)
                                         return;
                                     auto* sender =
                                         static_cast<Connection*>(data[NetworkMessage::P_CONNECTION].GetPtr());
                                     const std::string line = sender->ToString() + " " + ReadChat(data);
                                     relayed_.push_back(line);
                                     // The sender is a client too and gets its own line back,
                                     // which is why each client counts the lines of everyone.
                                     server_.network->BroadcastMessage(MSG_CHAT, true, true, ChatLine(line));
                                 });
    }

    // Decodes the peer's chat messages anew from its event record, in order of arrival; other
    // events and ids are skipped before their data is read as a string.
    static std::vector<std::string> ChatLines(const Peer& peer)
    {
        std::vector<std::string> lines;
        for (const auto& [type, data] : peer.events->events_)
        {
            VariantMap d = data;
            if (type == E_NETWORKMESSAGE && d[NetworkMessage::P_MESSAGEID].GetInt() == MSG_CHAT)
                lines.push_back(ReadChat(data));
        }
        return lines;
    }

    SharedPtr<Context> logContext_;
    SharedPtr<LogLines> log_;
    Peer server_;
    unsigned short port_{};
    SharedPtr<EventRecorder> relay_;
    std::vector<std::string> relayed_;
};

} // namespace

TEST_F(NetworkTest, ConnectRaisesEventsOnBothSidesAndDeliversIdentity)
{
    Peer client;
    // A scene handed to Connect loses its replicated content on connecting; local content stays.
    SharedPtr<Scene> scene(new Scene(client.context));
    scene->CreateChild("Replicated", REPLICATED);
    scene->CreateChild("Local", LOCAL);

    VariantMap identity;
    identity[StringHash("UserName")] = std::string("alice");
    // A host name instead of an address, so name lookup is covered; the connection later reports
    // the numeric address.
    ASSERT_TRUE(client.network->Connect("localhost", port_, scene, identity));
    // The connection object exists at once, in the pending state, before the server has answered.
    Connection* pending = client.network->GetServerConnection();
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(pending->IsConnectPending());

    // The server gets the identity only after it has seen the connection, so waiting for that
    // event also covers E_CLIENTCONNECTED.
    ASSERT_TRUE(PumpUntil(
        {&server_, &client},
        [&] { return client.events->Count(E_SERVERCONNECTED) == 1 && server_.events->Count(E_CLIENTIDENTITY) == 1; }));
    Connection* toServer = client.network->GetServerConnection();
    ASSERT_NE(toServer, nullptr);
    EXPECT_TRUE(toServer->IsConnected());
    // The flag describes the far end: false for the client's link to the server, true for the
    // server's link to the client.
    EXPECT_FALSE(toServer->IsClient());
    EXPECT_EQ(client.events->GetConnection(E_SERVERCONNECTED), toServer);
    EXPECT_EQ(toServer->ToString(), "127.0.0.1:" + std::to_string(port_));

    ASSERT_EQ(server_.events->Count(E_CLIENTCONNECTED), 1);
    Connection* toClient = server_.events->GetConnection(E_CLIENTCONNECTED);
    ASSERT_NE(toClient, nullptr);
    EXPECT_TRUE(toClient->IsClient());
    ASSERT_EQ(server_.network->GetClientConnections().size(), 1u);
    EXPECT_EQ(server_.network->GetClientConnections()[0].Get(), toClient);
    // The port the server sees is the one the client's socket is bound to, so the pair of address
    // and port finds this client again.
    EXPECT_EQ(toClient->GetPort(), toServer->GetLocalPort());
    EXPECT_EQ(server_.network->GetClientConnection("127.0.0.1", toServer->GetLocalPort()), toClient);
    VariantMap received = toClient->GetIdentity();
    EXPECT_EQ(received[StringHash("UserName")].GetString(), "alice");

    EXPECT_EQ(scene->GetChild("Replicated"), nullptr);
    EXPECT_NE(scene->GetChild("Local"), nullptr);
    EXPECT_EQ(client.events->Count(E_CONNECTFAILED), 0);
}

TEST_F(NetworkTest, RefusedIdentityDisconnectsTheClient)
{
    // The handler answers through the event data: it writes P_ALLOW into the map passed by
    // reference, and the server acts on it after the event returns.
    auto gate = MakeShared<EventRecorder>(server_.context, std::initializer_list<StringHash>{});
    gate->SubscribeToEvent(E_CLIENTIDENTITY,
                           [](StringHash, VariantMap& data)
                           {
                               VariantMap identity =
                                   static_cast<Connection*>(data[ClientIdentity::P_CONNECTION].GetPtr())->GetIdentity();
                               data[ClientIdentity::P_ALLOW] =
                                   identity[StringHash("Password")].GetString() == "letmein";
                           });
    Peer client;
    VariantMap identity;
    identity[StringHash("Password")] = std::string("wrong");
    // Starting the attempt succeeds; the refusal comes later, over a connection already made, so
    // the client is told with E_SERVERDISCONNECTED.
    ASSERT_TRUE(client.network->Connect("127.0.0.1", port_, nullptr, identity));
    ASSERT_TRUE(PumpUntil({&server_, &client},
                          [&] {
                              return client.events->Count(E_SERVERDISCONNECTED) == 1 &&
                                     server_.events->Count(E_CLIENTDISCONNECTED) == 1;
                          }));
    EXPECT_EQ(client.network->GetServerConnection(), nullptr);
    EXPECT_TRUE(server_.network->GetClientConnections().empty());
}

TEST_F(NetworkTest, ChatRelayPrefixesSenderAddressAndReachesEveryClientOnce)
{
    InstallRelay();
    Peer alice, bob;
    ASSERT_TRUE(ConnectClient(alice));
    ASSERT_TRUE(ConnectClient(bob));

    Connection* aliceLink = alice.network->GetServerConnection();
    ASSERT_TRUE(aliceLink->SendMessage(MSG_CHAT, true, true, ChatLine("hi")));
    ASSERT_TRUE(aliceLink->SendMessage(MSG_CHAT, true, true, ChatLine("second line")));
    ASSERT_TRUE(bob.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, ChatLine("hello")));

    // Two lines from alice and one from bob, relayed to both.
    ASSERT_TRUE(PumpUntil({&server_, &alice, &bob},
                          [&] { return ChatLines(alice).size() == 3 && ChatLines(bob).size() == 3; }));
    Pump({&server_, &alice, &bob}, 20); // nothing more may arrive

    // The closing space keeps one port from matching the start of a longer one, such as 5000 and
    // 50001.
    const std::string alicePrefix = "127.0.0.1:" + std::to_string(aliceLink->GetLocalPort()) + " ";
    const std::string bobPrefix =
        "127.0.0.1:" + std::to_string(bob.network->GetServerConnection()->GetLocalPort()) + " ";
    ASSERT_EQ(relayed_.size(), 3u);
    for (const Peer* p : {&alice, &bob})
    {
        const std::vector<std::string> lines = ChatLines(*p);
        ASSERT_EQ(lines.size(), 3u);
        // Lines from one sender keep their order; the server saw the same rows it sent.
        std::vector<std::string> fromAlice;
        for (const std::string& line : lines)
        {
            EXPECT_TRUE(std::find(relayed_.begin(), relayed_.end(), line) != relayed_.end()) << line;
            if (line.rfind(alicePrefix, 0) == 0)
                fromAlice.push_back(line);
        }
        // Where bob's line falls among alice's is not fixed, so it is only looked for, while hers
        // must be in order.
        EXPECT_EQ(fromAlice, (std::vector<std::string>{alicePrefix + "hi", alicePrefix + "second line"}));
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), bobPrefix + "hello") != lines.end());
    }
}

TEST_F(NetworkTest, ManyClientsBurstLosesNoReliableMessage)
{
    InstallRelay();
    // 8 clients with 40 lines each make 320 lines, and the relay sends every one to all 8: 2560
    // deliveries.
    constexpr int CLIENTS = 8;
    constexpr int LINES = 40;
    // Held by pointer so that the addresses stored in all stay valid when the vector grows.
    std::vector<std::unique_ptr<Peer>> clients;
    std::vector<Peer*> all{&server_};
    for (int i = 0; i < CLIENTS; ++i)
    {
        clients.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(ConnectClient(*clients.back()));
        all.push_back(clients.back().get());
    }
    // No frame runs between the sends, so the 320 lines go out as one burst.
    for (int line = 0; line < LINES; ++line)
        for (int i = 0; i < CLIENTS; ++i)
            clients[i]->network->GetServerConnection()->SendMessage(
                MSG_CHAT, true, true, ChatLine(std::to_string(i) + "/" + std::to_string(line)));
    ASSERT_TRUE(PumpUntil(
        all,
        [&]
        {
            for (const auto& c : clients)
                if (ChatLines(*c).size() < CLIENTS * LINES)
                    return false;
            return true;
        },
        10000));
    for (const auto& c : clients)
    {
        const std::vector<std::string> lines = ChatLines(*c);
        EXPECT_EQ(lines.size(), static_cast<size_t>(CLIENTS * LINES));
        // Per sender the sequence numbers arrive complete and in order.
        std::map<std::string, int> next;
        for (const std::string& line : lines)
        {
            const std::string body = line.substr(line.find(' ') + 1);
            const std::string sender = body.substr(0, body.find('/'));
            const int seq = std::stoi(body.substr(body.find('/') + 1));
            // A new sender starts at 0 in the map, so a gap, a repeat or a swap shows as a
            // mismatch.
            EXPECT_EQ(seq, next[sender]) << line;
            next[sender] = seq + 1;
        }
    }
}

TEST_F(NetworkTest, ClientDisconnectIsSeenByTheServer)
{
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    WeakPtr<Connection> serverSide(server_.events->GetConnection(E_CLIENTCONNECTED));

    // The client's side is complete when the call returns; the server hears of it only through
    // pumped frames.
    client.network->Disconnect();
    EXPECT_EQ(client.network->GetServerConnection(), nullptr);
    EXPECT_EQ(client.events->Count(E_SERVERDISCONNECTED), 1);
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return server_.events->Count(E_CLIENTDISCONNECTED) == 1; }));
    EXPECT_EQ(server_.events->GetConnection(E_CLIENTDISCONNECTED), serverSide.Get());
    EXPECT_TRUE(server_.network->GetClientConnections().empty());
    EXPECT_EQ(log_->Count("Client 127.0.0.1:"), 2); // connected, disconnected
}

TEST_F(NetworkTest, ServerStopIsSeenByEveryClient)
{
    Peer a, b;
    ASSERT_TRUE(ConnectClient(a));
    ASSERT_TRUE(ConnectClient(b));
    // The server drops its clients and raises both events inside the call; the clients find out
    // while pumping.
    server_.network->StopServer();
    EXPECT_FALSE(server_.network->IsServerRunning());
    EXPECT_EQ(server_.events->Count(E_CLIENTDISCONNECTED), 2);
    EXPECT_TRUE(server_.network->GetClientConnections().empty());

    ASSERT_TRUE(PumpUntil(
        {&server_, &a, &b},
        [&] { return a.events->Count(E_SERVERDISCONNECTED) == 1 && b.events->Count(E_SERVERDISCONNECTED) == 1; }));
    EXPECT_EQ(a.network->GetServerConnection(), nullptr);
    EXPECT_EQ(a.events->Count(E_CONNECTFAILED), 0);

    // The port is free again and a new session starts clean.
    ASSERT_TRUE(server_.network->StartServer(port_));
    ASSERT_TRUE(ConnectClient(a));
    EXPECT_EQ(server_.network->GetClientConnections().size(), 1u);
}

TEST_F(NetworkTest, ConnectionAttemptsFail)
{
    // Nothing listens on the port of a stopped server: the attempt times out.
    server_.network->StopServer();
    Peer client;
    // Well below the 3000 ms that PumpUntil waits, so the attempt gives up first.
    client.network->SetConnectTimeout(300);
    // UDP gives no answer at this point, so starting succeeds even with nobody listening.
    ASSERT_TRUE(client.network->Connect("127.0.0.1", port_, nullptr));
    ASSERT_TRUE(PumpUntil({&client}, [&] { return client.events->Count(E_CONNECTFAILED) == 1; }));
    EXPECT_EQ(client.network->GetServerConnection(), nullptr);
    EXPECT_EQ(client.events->Count(E_SERVERCONNECTED), 0);
    EXPECT_EQ(client.events->Count(E_SERVERDISCONNECTED), 0);
    EXPECT_EQ(log_->Count("timed out"), 1);

    // An empty host name fails at once, still with the event.
    EXPECT_FALSE(client.network->Connect("", port_, nullptr));
    // Raised inside Connect: the count goes from 1 to 2 without a frame.
    EXPECT_EQ(client.events->Count(E_CONNECTFAILED), 2);
    EXPECT_EQ(client.network->GetServerConnection(), nullptr);
}

TEST_F(NetworkTest, MessagesSentWhileConnectingAreDeliveredAfterTheHandshake)
{
    InstallRelay();
    Peer client;
    // Connect is called directly, since ConnectClient would return only after the handshake, and
    // the message has to be handed over before it.
    ASSERT_TRUE(client.network->Connect("127.0.0.1", port_, nullptr));
    ASSERT_TRUE(client.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, ChatLine("early")));
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return ChatLines(client).size() == 1; }));
    EXPECT_EQ(ChatLines(client)[0].substr(ChatLines(client)[0].find(' ') + 1), "early");
}

TEST_F(NetworkTest, ReservedIdsAreRefusedWhenSending)
{
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    Connection* link = client.network->GetServerConnection();
    // 31 lies directly below MSG_CHAT; 65536 does not fit the two id bytes of the header and would
    // wrap to 0.
    for (int id : {0, 1, 3, 31, 65536, -1})
        EXPECT_FALSE(link->SendMessage(id, true, true, ChatLine("x"))) << id;
    EXPECT_TRUE(link->SendMessage(MSG_CHAT, false, false, ChatLine("unreliable is fine")));
}

TEST_F(NetworkTest, RemoteEventsAreRaisedOnlyWhenRegistered)
{
    const StringHash E_ACCEPTED = StringHash::Register("AcceptedEvent");
    const StringHash E_UNLISTED = StringHash::Register("UnlistedEvent");
    EventRecorder serverEvents(server_.context, {E_ACCEPTED, E_UNLISTED});
    // Each Network keeps its own list; the client registers the event again below to receive it
    // from the server.
    server_.network->RegisterRemoteEvent(E_ACCEPTED);

    Peer client;
    EventRecorder clientEvents(client.context, {E_ACCEPTED});
    client.network->RegisterRemoteEvent(E_ACCEPTED);
    ASSERT_TRUE(ConnectClient(client));
    Connection* link = client.network->GetServerConnection();

    VariantMap data;
    data[StringHash("Pos")] = Vector3(1, 2, 3);
    // Sent first and reliably, so it has been handled by the time E_ACCEPTED arrives; that is why
    // its absence can be checked without a further wait.
    link->SendRemoteEvent(E_UNLISTED, true, data);
    link->SendRemoteEvent(E_ACCEPTED, true, data);
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return serverEvents.Count(E_ACCEPTED) == 1; }));
    EXPECT_EQ(serverEvents.Count(E_UNLISTED), 0);
    EXPECT_EQ(log_->Count("Dropped remote event UnlistedEvent"), 1);
    VariantMap got = serverEvents.Get(E_ACCEPTED);
    EXPECT_EQ(got[StringHash("Pos")].GetVector3(), Vector3(1, 2, 3));
    // The receiver adds the connection to the data; the sender did not put it in.
    EXPECT_EQ(got[RemoteEventData::P_CONNECTION].GetPtr(), server_.network->GetClientConnections()[0].Get());
    // Dropping an unregistered event is not a protocol fault: the client stays.
    EXPECT_TRUE(link->IsConnected());

    server_.network->RegisterRemoteEvent(E_UNLISTED);
    link->SendRemoteEvent(E_UNLISTED, false, data);
    server_.network->BroadcastRemoteEvent(E_ACCEPTED, true, data);
    ASSERT_TRUE(PumpUntil({&server_, &client},
                          [&] { return serverEvents.Count(E_UNLISTED) == 1 && clientEvents.Count(E_ACCEPTED) == 1; }));
    server_.network->UnregisterRemoteEvent(E_UNLISTED);
    EXPECT_FALSE(server_.network->CheckRemoteEvent(E_UNLISTED));
}

TEST_F(NetworkTest, MalformedPacketsDisconnectOnlyTheSender)
{
    InstallRelay();
    Peer good;
    ASSERT_TRUE(ConnectClient(good));

    // Puts a correct header on the payload, so that the decoder for that id is reached and only
    // the content is at fault.
    auto message = [](unsigned id, const VectorBuffer& payload)
    { return NetworkProtocol::Encode(id, payload.GetData(), payload.GetSize()); };
    VectorBuffer badIdentity;
    badIdentity.WriteUInt(3); // claims three entries, has none
    Controls nanControls;
    nanControls.yaw_ = std::numeric_limits<float>::quiet_NaN();
    VectorBuffer nanPayload;
    NetworkProtocol::WriteControls(nanPayload, 1, nanControls, Vector3::ZERO, Quaternion::IDENTITY);
    VariantMap badText;
    // An overlong encoding of '/', which UTF-8 forbids.
    badText[StringHash("Text")] = std::string("\xc0\xaf");
    VectorBuffer badEvent;
    NetworkProtocol::WriteRemoteEvent(badEvent, StringHash("Anything"), badText);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> packet;
        // Differs between the cases: the log runs on through the loop, and each text must be found
        // exactly once.
        const char* reason;
    };
    // In the second packet, two bytes hold the id and four the length, lowest byte first: it
    // claims 50 bytes and brings one.
    const Case cases[] = {
        {"three bytes", {1, 2, 3}, "shorter than a message header"},
        {"length past the end", {MSG_CHAT, 0, 50, 0, 0, 0, 'x'}, "length does not match"},
        {"unknown engine id", NetworkProtocol::Encode(7, nullptr, 0), "unknown message id"},
        {"broken identity", message(MSG_IDENTITY, badIdentity), "malformed identity"},
        {"NaN controls", message(MSG_CONTROLS, nanPayload), "malformed controls"},
        {"invalid UTF-8 in a remote event", message(MSG_REMOTEEVENT, badEvent), "malformed remote event"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int disconnectsBefore = server_.events->Count(E_CLIENTDISCONNECTED);
        // Each case ends with its connection closed, so it needs a client of its own.
        RawClient raw(port_);
        ASSERT_NE(raw.peer_, nullptr);
        ASSERT_TRUE(PumpUntil({&server_},
                              [&]
                              {
                                  raw.Service();
                                  return raw.connected_;
                              }));
        raw.Send(c.packet);
        ASSERT_TRUE(PumpUntil({&server_, &good},
                              [&]
                              {
                                  raw.Service();
                                  return raw.disconnected_ &&
                                         server_.events->Count(E_CLIENTDISCONNECTED) == disconnectsBefore + 1;
                              }));
        EXPECT_EQ(log_->Count(c.reason), 1) << "the drop is logged with its reason";
    }
    EXPECT_EQ(log_->Count("Disconnected client 127.0.0.1:"), static_cast<int>(std::size(cases)));

    // The well-behaved client never noticed.
    EXPECT_EQ(good.events->Count(E_SERVERDISCONNECTED), 0);
    ASSERT_EQ(server_.network->GetClientConnections().size(), 1u);
    good.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, ChatLine("still here"));
    ASSERT_TRUE(PumpUntil({&server_, &good}, [&] { return ChatLines(good).size() == 1; }));
}

TEST_F(NetworkTest, JunkDatagramsAreIgnored)
{
    // Bytes that are not ENet at all never reach the message layer.
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<unsigned char> junk(64);
    // Lengths run from 1 to 64 and start over: i = 63 sends 64 bytes, i = 64 sends one. The bytes
    // come from a fixed formula, so a failure can be repeated.
    for (unsigned i = 0; i < 200; ++i)
    {
        for (unsigned k = 0; k < junk.size(); ++k)
            junk[k] = static_cast<unsigned char>(i * 31 + k * 7);
        sendto(fd, junk.data(), (i % junk.size()) + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    Pump({&server_, &client}, 30);
    EXPECT_TRUE(server_.network->IsServerRunning());
    EXPECT_TRUE(client.network->GetServerConnection()->IsConnected());
    EXPECT_EQ(server_.network->GetClientConnections().size(), 1u);
}

TEST_F(NetworkTest, ControlsTravelAtTheUpdateRate)
{
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    Connection* link = client.network->GetServerConnection();
    Connection* onServer = server_.network->GetClientConnections()[0];

    Controls controls;
    // Button 2 is left up so that it can be pressed later.
    controls.Set(1 | 4);
    controls.yaw_ = 45.0f;
    controls.extraData_[StringHash("Boost")] = 2;
    link->SetControls(controls);
    link->SetPosition(Vector3(5, 6, 7));

    // 32 updates a second with 1/64 s frames: exactly every second frame (both values exact in binary).
    client.network->SetUpdateFps(32);
    const int updatesBefore = client.events->Count(E_NETWORKUPDATE);
    // Only the client's PostUpdate runs here, so no time from pumped frames mixes into the count.
    for (int frame = 0; frame < 64; ++frame)
        client.network->PostUpdate(1.0f / 64.0f);
    EXPECT_EQ(client.events->Count(E_NETWORKUPDATE) - updatesBefore, 32);

    ASSERT_TRUE(
        PumpUntil({&server_, &client},
                  [&] { return server_.events->Count(E_NETWORKCONTROLS) > 0 && onServer->GetControls() == controls; }));
    EXPECT_EQ(onServer->GetPosition(), Vector3(5, 6, 7));
    EXPECT_TRUE(onServer->GetControls().IsDown(4));
    EXPECT_FALSE(onServer->GetControls().IsDown(2));

    // A change shows up as a press against the previous record.
    controls.Set(2);
    link->SetControls(controls);
    // The checks below follow the first frame that brings the change; a further record would move
    // it into the previous controls too, and IsPressed would be false.
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return onServer->GetControls().IsDown(2); }));
    EXPECT_TRUE(onServer->GetControls().IsPressed(2, onServer->GetPreviousControls()));
    EXPECT_FALSE(onServer->GetControls().IsPressed(1, onServer->GetPreviousControls()));
}

TEST_F(NetworkTest, StatisticsAreCountedAndLogged)
{
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    Connection* onServer = server_.network->GetClientConnections()[0];
    server_.network->SetStatisticsInterval(100);
    onServer->SetLogStatistics(true);
    // Controls at 30 per second for a little over a second fill one statistics window.
    ASSERT_TRUE(PumpUntil(
        {&server_, &client}, [&] { return onServer->GetPacketsInPerSec() > 0.0f; }, 3000));
    EXPECT_GT(onServer->GetPacketsInTotal(), 10u);
    // A packet is at least one header long, and those with a payload push the total above that.
    EXPECT_GT(onServer->GetBytesInTotal(), onServer->GetPacketsInTotal() * NetworkProtocol::HEADER_SIZE);
    EXPECT_GE(log_->Count(onServer->ToString() + ": in "), 1);
    EXPECT_NE(onServer->GetStatisticsText().find("round trip"), std::string::npos);
}
