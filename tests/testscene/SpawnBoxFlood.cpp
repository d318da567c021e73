// kelo-testscene-flood PORT COUNT: connects to a test scene server on 127.0.0.1:PORT as a client
// and sends COUNT "SpawnBox" remote events within one second, one in five of them malformed (wrong
// types, a zero rotation, a position far outside; values that are not numbers are refused by the
// network layer itself, which drops the sender), then stays a second and leaves. The abusive client of
// tests/testscene/loadtest.py. Exit 0 when it got connected and sent everything, 1 otherwise.
#include "io/VectorBuffer.h"
#include "network/Connection.h"
#include "network/NetworkProtocol.h"
#include "testscene/TestSceneEvents.h"

#include <enet/enet.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace Kelo;

namespace
{
using Clock = std::chrono::steady_clock;

VariantMap Request(unsigned i)
{
    VariantMap data;
    switch (i % 10)
    {
    case 1:
        data[SpawnBox::P_POS] = std::string("everywhere");
        data[SpawnBox::P_ROT] = Quaternion::IDENTITY;
        break;
    case 3:
        data[SpawnBox::P_POS] = Vector3(0.0f, 5.0f, 0.0f);
        data[SpawnBox::P_ROT] = Vector3(0.0f, 1.0f, 0.0f);
        break;
    case 5:
        data[SpawnBox::P_POS] = Vector3(0.0f, 5.0f, 0.0f);
        data[SpawnBox::P_ROT] = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        break;
    case 7:
        data[SpawnBox::P_POS] = Vector3(0.0f, 5.0f, 1e7f);
        data[SpawnBox::P_ROT] = Quaternion::IDENTITY;
        break;
    default:
        // Away from the other clients' piles, so that its boxes can be told apart.
        data[SpawnBox::P_POS] = Vector3(-60.0f, 3.0f, -60.0f);
        data[SpawnBox::P_ROT] = Quaternion::IDENTITY;
        break;
    }
    return data;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: kelo-testscene-flood PORT COUNT\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const unsigned count = static_cast<unsigned>(std::atoi(argv[2]));
    if (enet_initialize() != 0)
        return 1;

    // A loopback address of its own: the server takes only so many connections from one address,
    // and the eight well-behaved clients already use 127.0.0.1.
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.9");
    ENetHost* host = enet_host_create(&local, 1, NUM_NETWORK_CHANNELS, 0, 0);
    ENetAddress serverAddress{};
    enet_address_set_host_ip(&serverAddress, "127.0.0.1");
    serverAddress.port = port;
    ENetPeer* peer = host ? enet_host_connect(host, &serverAddress, NUM_NETWORK_CHANNELS, 0) : nullptr;
    bool connected = false;
    ENetEvent event;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (peer && !connected && Clock::now() < deadline)
        if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
    if (!connected)
    {
        std::fprintf(stderr, "kelo-testscene-flood: could not connect\n");
        return 1;
    }
    auto send = [&](unsigned id, const VectorBuffer& payload)
    {
        const std::vector<unsigned char> packet =
            NetworkProtocol::Encode(id, payload.GetData(), static_cast<unsigned>(payload.GetSize()));
        return enet_peer_send(peer, CHANNEL_RELIABLE_ORDERED,
                              enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE)) == 0;
    };
    VectorBuffer identity;
    VariantMap identityMap;
    identityMap[StringHash("UserName")] = std::string("Flood");
    identity.WriteVariantMap(identityMap);
    send(MSG_IDENTITY, identity);

    const auto start = Clock::now();
    unsigned sent = 0;
    bool dropped = false;
    auto service = [&]
    {
        while (enet_host_service(host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                dropped = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    };
    for (unsigned i = 0; i < count && !dropped; ++i)
    {
        VectorBuffer payload;
        NetworkProtocol::WriteRemoteEvent(payload, E_SPAWNBOX, Request(i));
        sent += send(MSG_REMOTEEVENT, payload) ? 1u : 0u;
        // Spread over the second, with the connection serviced as it goes.
        if (i % 50 == 49)
        {
            service();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(900 * (i + 1) / count));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int i = 0; i < 60 && !dropped; ++i)
    {
        service();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("sent %u of %u SpawnBox events in %.2f s; %s\n", sent, count, seconds,
                dropped ? "disconnected by the server" : "still connected");
    if (!dropped)
    {
        enet_peer_disconnect(peer, 0);
        for (int i = 0; i < 20; ++i)
            service();
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return sent == count ? 0 : 1;
}
