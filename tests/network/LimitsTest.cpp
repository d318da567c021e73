// What one peer may cost the server and the others: budgets, queues, slots, sizes and log lines.
#include "NetTestUtils.h"

#include "io/VectorBuffer.h"
#include "network/NetworkProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kelo;
using namespace NetTest;

namespace
{

// The tests in NetworkTest.cpp show 31 being refused for sending and 32 accepted, so this cannot
// be lowered to 31.
constexpr int MSG_CHAT = 32;

// Runs a server in this process; the tests press on its limits with Peer or RawClient connections
// and read the outcome from the recorded events and the log. The log needs a context of its own
// because a Peer registers only Network.
class LimitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logContext_ = new Context();
        logContext_->RegisterSubsystem<Log>();
        log_ = new LogLines(logContext_);
        ASSERT_TRUE(server_.network->StartServer(0));
        port_ = server_.network->GetServerPort();
    }

    bool ConnectClient(Peer& client, const VariantMap& identity = {})
    {
        // The server's count carries over from earlier clients, so only its growth tells that this
        // one arrived; the client's own count is compared with 1, so it has to be a fresh Peer.
        const int before = server_.events->Count(E_CLIENTCONNECTED);
        if (!client.network->Connect("127.0.0.1", port_, nullptr, identity))
            return false;
        return PumpUntil({&server_, &client},
                         [&] {
                             return client.events->Count(E_SERVERCONNECTED) == 1 &&
                                    server_.events->Count(E_CLIENTCONNECTED) > before;
                         });
    }

    bool ConnectRaw(RawClient& raw)
    {
        // PumpUntil drives only Peers, so the condition itself services the raw host; without that
        // its side of the handshake would stand still.
        return PumpUntil({&server_},
                         [&]
                         {
                             raw.Service();
                             return raw.connected_;
                         });
    }

    static VectorBuffer Line(std::size_t length)
    {
        VectorBuffer msg;
        msg.WriteString(std::string(length, 'x'));
        return msg;
    }

    SharedPtr<Context> logContext_;
    SharedPtr<LogLines> log_;
    Peer server_;
    unsigned short port_{};
};

/// An engine message carrying a VariantMap of `entries` empty values (5 bytes each on the wire).
std::vector<unsigned char> EmptyValuesMessage(unsigned id, unsigned prefixBytes, unsigned entries)
{
    // Layout: zeroed prefix, 4-byte count, then a 4-byte key and a zero byte per entry. 800000
    // entries make 4 + 4000000 bytes after the prefix; the cast keeps the product in size_t.
    std::vector<unsigned char> payload(prefixBytes + 4 + static_cast<std::size_t>(entries) * 5, 0);
    std::memcpy(payload.data() + prefixBytes, &entries, 4);
    for (unsigned i = 0; i < entries; ++i)
    {
        // Keys run from 1 and differ, so the decoder cannot fold the entries into fewer and the
        // map really has the size claimed.
        const unsigned key = i + 1;
        std::memcpy(payload.data() + prefixBytes + 4 + static_cast<std::size_t>(i) * 5, &key, 4);
    }
    return NetworkProtocol::Encode(id, payload.data(), static_cast<unsigned>(payload.size()));
}

} // namespace

TEST_F(LimitsTest, MessagesOverTheBudgetAreDroppedAndCounted)
{
    struct Case
    {
        const char* what;
        IncomingBudget budget;
        int messages;
        std::size_t length;
        // The identity takes one of the 10 messages, leaving 9; with bytes, 1990 falls to 1480,
        // 970, 460 and then -50, so the fifth line is the first one dropped.
        int delivered;
    };
    // A budget starts full: a second's worth passes at once; the identity message took one of it
    // (10 bytes). A message larger than what is left of the byte budget still passes while
    // anything is left (it leaves a debt): 1990 - 3 x 510 > 0, the fourth goes through too.
    const Case cases[] = {
        {"10 messages per second", {10, 0}, 30, 8, 9},
        {"2000 bytes per second", {0, 2000}, 10, 500, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        server_.network->SetIncomingBudget(c.budget);
        Peer client;
        client.network->SetUpdateFps(1); // no controls records in the count
        ASSERT_TRUE(ConnectClient(client));
        const int before = server_.events->Count(E_NETWORKMESSAGE);
        const int logBefore = log_->Count("is over its budget");
        for (int i = 0; i < c.messages; ++i)
            client.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, Line(c.length));
        Connection* onServer = server_.network->GetClientConnections().back();
        // Each line sent is either raised as an event or counted as dropped; once the two add up
        // to the number sent, the burst has been dealt with in full.
        ASSERT_TRUE(PumpUntil({&server_, &client},
                              [&]
                              {
                                  return server_.events->Count(E_NETWORKMESSAGE) - before +
                                             static_cast<int>(onServer->GetDroppedMessages()) ==
                                         c.messages;
                              }));
        Pump({&server_, &client}, 10);
        // The budget refills as time passes: one more may pass if the burst came late.
        const int delivered = server_.events->Count(E_NETWORKMESSAGE) - before;
        EXPECT_GE(delivered, c.delivered);
        EXPECT_LE(delivered, c.delivered + 1);
        EXPECT_EQ(onServer->GetDroppedMessages(), static_cast<unsigned long long>(c.messages - delivered));
        // One burst is no reason to disconnect; it is logged once.
        EXPECT_TRUE(client.network->GetServerConnection()->IsConnected());
        EXPECT_EQ(log_->Count("is over its budget") - logBefore, 1);
        client.network->Disconnect();
        Pump({&server_, &client}, 5);
    }
}

TEST_F(LimitsTest, AClientThatStaysOverItsBudgetIsDisconnected)
{
    struct Case
    {
        const char* what;
        // 300 ms at about one message per millisecond is some 300 messages, short of the 1000 that
        // make ten seconds' worth, so the first case ends by the timeout. The second has a timeout
        // of 60 s but only 3 s to finish, so the flood rule has to end it.
        unsigned timeoutMs;
        int perFrame;
        int atLeastMs; // it is not disconnected before
        int atMostMs;  // and is by then
    };
    // A budget of 100 messages per second; frames come about every millisecond.
    const Case cases[] = {
        {"a few times over: after the timeout", 300, 1, 300, 3000},
        {"a flood: once ten seconds' worth is over", 60000, 50, 0, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        server_.network->SetIncomingBudget({100, 0});
        server_.network->SetOverBudgetTimeout(c.timeoutMs);
        Peer flooder, quiet;
        ASSERT_TRUE(ConnectClient(flooder));
        ASSERT_TRUE(ConnectClient(quiet));
        const int logBefore = log_->Count("stayed over its budget");
        // Taken before the first line is sent, so the measured time cannot come out shorter than
        // the server's timeout.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil(
            {&server_, &flooder, &quiet},
            [&]
            {
                // The connection is gone after the disconnect, so it is fetched and checked on
                // each round.
                if (Connection* connection = flooder.network->GetServerConnection())
                    for (int i = 0; i < c.perFrame; ++i)
                        connection->SendMessage(MSG_CHAT, false, false, Line(8));
                return flooder.events->Count(E_SERVERDISCONNECTED) == 1;
            },
            c.atMostMs));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
        EXPECT_EQ(log_->Count("stayed over its budget") - logBefore, 1);
        EXPECT_EQ(quiet.events->Count(E_SERVERDISCONNECTED), 0);
        ASSERT_EQ(server_.network->GetClientConnections().size(), 1u);
        quiet.network->Disconnect();
        // The next case expects exactly one connection at its end, so the server must be empty
        // first.
        ASSERT_TRUE(PumpUntil({&server_}, [&] { return server_.network->GetClientConnections().empty(); }));
    }
}

TEST_F(LimitsTest, IncomingWorkIsBoundedPerFrame)
{
    server_.network->SetMaxIncomingPerFrame(10, 0);
    Peer client;
    client.network->SetUpdateFps(1);
    ASSERT_TRUE(ConnectClient(client));
    // The identity is incoming work too; left waiting, it could take one of the ten places in the
    // measured frame.
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return server_.events->Count(E_CLIENTIDENTITY) == 1; }));
    const int before = server_.events->Count(E_NETWORKMESSAGE);
    for (int i = 0; i < 40; ++i)
        client.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, Line(8));
    // The halves of a frame are called by hand so that the server runs exactly one Update after
    // the burst; the sleep gives the loopback time to bring in at least the ten it may handle.
    client.network->PostUpdate(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_.network->Update(1.0f / 60.0f);
    EXPECT_EQ(server_.events->Count(E_NETWORKMESSAGE) - before, 10);
    // The rest waits, and nothing is lost.
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return server_.events->Count(E_NETWORKMESSAGE) - before == 40; }));
}

TEST_F(LimitsTest, ASlowReaderIsDisconnected)
{
    // Four lines of 1000 characters per frame are about 4040 bytes with their framing, so a queue
    // that is not read passes 32768 bytes in the ninth frame, well inside the 5 s limit.
    server_.network->SetMaxOutgoingReliableBytes(32 * 1024);
    server_.network->SetSlowReaderTimeout(200);
    RawClient slow(port_);
    ASSERT_TRUE(ConnectRaw(slow)); // and it never reads again
    Peer reader;
    ASSERT_TRUE(ConnectClient(reader));
    VectorBuffer line = Line(1000);
    ASSERT_TRUE(PumpUntil(
        {&server_, &reader},
        [&]
        {
            // Broadcasts only while both clients are there, so the traffic ends when the slow one
            // is dropped.
            if (server_.network->GetClientConnections().size() == 2)
                for (int i = 0; i < 4; ++i)
                    server_.network->BroadcastMessage(MSG_CHAT, true, true, line);
            return server_.events->Count(E_CLIENTDISCONNECTED) == 1;
        },
        5000));
    EXPECT_EQ(log_->Count("reads too slowly"), 1);
    // The client that reads stays and has what was sent to it.
    ASSERT_EQ(server_.network->GetClientConnections().size(), 1u);
    EXPECT_TRUE(reader.network->GetServerConnection()->IsConnected());
    EXPECT_GT(reader.events->Count(E_NETWORKMESSAGE), 0);
}

TEST_F(LimitsTest, ConnectionsPerAddressAreLimited)
{
    server_.network->SetMaxConnectionsPerAddress(2);
    RawClient first(port_), second(port_), third(port_);
    // Another loopback address makes this client count separately, although it runs on the same
    // machine.
    RawClient elsewhere(port_, "127.0.0.2");
    ASSERT_TRUE(PumpUntil({&server_},
                          [&]
                          {
                              // Serviced in this order, the first two ask before the third and
                              // take the two places of 127.0.0.1.
                              for (RawClient* c : {&first, &second, &third, &elsewhere})
                                  c->Service();
                              return first.connected_ && second.connected_ && elsewhere.connected_;
                          }));
    Pump({&server_}, 100); // the third keeps trying meanwhile
    third.Service();
    EXPECT_FALSE(third.connected_);
    EXPECT_EQ(server_.network->GetClientConnections().size(), 3u);
}

TEST_F(LimitsTest, OversizedIdentitiesAndCostlyMessagesAreRefused)
{
    // The identity's size bound holds on the wire; the decoded bound for what a message expands to.
    Peer large;
    VariantMap identity;
    // 71680 characters; the log check below matches only the leading 71, so the few bytes of
    // framing do not matter.
    identity[StringHash("Name")] = std::string(70 * 1024, 'n');
    ASSERT_TRUE(large.network->Connect("127.0.0.1", port_, nullptr, identity));
    // The connection itself is made; the server ends it when the identity comes in, without
    // raising E_CLIENTIDENTITY.
    ASSERT_TRUE(PumpUntil({&server_, &large}, [&] { return server_.events->Count(E_CLIENTDISCONNECTED) == 1; }));
    EXPECT_EQ(log_->Count("identity of 71"), 1);
    EXPECT_EQ(server_.events->Count(E_CLIENTIDENTITY), 0);

    Peer fits;
    identity[StringHash("Name")] = std::string(60 * 1024, 'n');
    ASSERT_TRUE(ConnectClient(fits, identity));
    ASSERT_TRUE(PumpUntil({&server_, &fits}, [&] { return server_.events->Count(E_CLIENTIDENTITY) == 1; }));

    // 4 MiB of empty values would take about 100 MB once decoded.
    RawClient costly(port_);
    ASSERT_TRUE(ConnectRaw(costly));
    costly.Send(EmptyValuesMessage(MSG_REMOTEEVENT, NetworkProtocol::REMOTEEVENT_MAP_OFFSET, 800000));
    ASSERT_TRUE(PumpUntil(
        {&server_},
        [&]
        {
            costly.Service();
            // The first disconnect was the oversized identity; a count of 2 means costly went and
            // fits stayed.
            return server_.events->Count(E_CLIENTDISCONNECTED) == 2;
        },
        5000));
    EXPECT_EQ(log_->Count("remote event too large once decoded"), 1);
    EXPECT_TRUE(fits.network->GetServerConnection()->IsConnected());
}

TEST_F(LimitsTest, RepeatedWarningsAboutOnePeerAreRateLimited)
{
    Peer client;
    ASSERT_TRUE(ConnectClient(client));
    for (int i = 0; i < 50; ++i)
        client.network->GetServerConnection()->SendRemoteEvent(StringHash("NotRegistered"), true);
    ASSERT_TRUE(PumpUntil({&server_, &client}, [&] { return log_->Count("Dropped remote event") > 0; }));
    Pump({&server_, &client}, 20);
    EXPECT_EQ(log_->Count("Dropped remote event"), static_cast<int>(Connection::LOG_BURST));
    // The rest are summed up once the window ends, or at the latest when the peer goes.
    client.network->Disconnect();
    ASSERT_TRUE(PumpUntil({&server_}, [&] { return server_.events->Count(E_CLIENTDISCONNECTED) == 1; }));
    // 50 events less the LOG_BURST lines already written leave 45, so this text has to follow a
    // change of either number. The port is left out because it differs from run to run.
    EXPECT_EQ(log_->Count("Suppressed 45 more warnings about 127.0.0.1:"), 1);
}

TEST_F(LimitsTest, IPv6AddressesGetAPlainMessage)
{
    for (const char* address : {"::1", "[::1]", "fe80::1"})
    {
        SCOPED_TRACE(address);
        Peer client;
        // Refused inside Connect: no frame is pumped, yet the event has to be there already.
        EXPECT_FALSE(client.network->Connect(address, port_, nullptr));
        EXPECT_EQ(client.events->Count(E_CONNECTFAILED), 1);
    }
    EXPECT_EQ(log_->Count("IPv6 addresses are not supported by the transport"), 3);
    EXPECT_EQ(log_->Count("does not resolve"), 0);
}
