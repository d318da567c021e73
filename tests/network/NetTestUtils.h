#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace NetTest
{

using namespace Kelo;

/// Records every event of the given types raised in its context, with a copy of the data.
class EventRecorder : public Object
{
    KELO_OBJECT(EventRecorder, Object);

public:
    EventRecorder(Context* context, std::initializer_list<StringHash> types) : Object(context)
    {
        for (StringHash type : types)
            SubscribeToEvent(type, [this](StringHash t, VariantMap& data) { events_.push_back({t, data}); });
    }

    int Count(StringHash type) const
    {
        int n = 0;
        for (const auto& e : events_)
            n += e.first == type;
        return n;
    }
    /// Data of the i-th event of the type (empty map when there is none).
    VariantMap Get(StringHash type, int index = 0) const
    {
        for (const auto& e : events_)
            if (e.first == type && index-- == 0)
                return e.second;
        return {};
    }
    Connection* GetConnection(StringHash type, int index = 0) const
    {
        VariantMap data = Get(type, index);
        return static_cast<Connection*>(data[ServerConnected::P_CONNECTION].GetPtr());
    }

    std::vector<std::pair<StringHash, VariantMap>> events_;
};

/// One process-side participant: its own context, Network and event record.
struct Peer
{
    Peer()
        : context(new Context()), network(context->RegisterSubsystem<Network>()),
          events(new EventRecorder(context, {E_SERVERCONNECTED, E_SERVERDISCONNECTED, E_CONNECTFAILED,
                                             E_CLIENTCONNECTED, E_CLIENTDISCONNECTED, E_CLIENTIDENTITY,
                                             E_NETWORKMESSAGE, E_NETWORKCONTROLS, E_NETWORKUPDATE}))
    {
    }

    SharedPtr<Context> context;
    Network* network;
    SharedPtr<EventRecorder> events;
};

/// Collects log lines raised by the process's Log subsystem (lines from every context).
class LogLines : public Object
{
    KELO_OBJECT(LogLines, Object);

public:
    explicit LogLines(Context* context) : Object(context)
    {
        SubscribeToEvent(E_LOGMESSAGE, [this](StringHash, VariantMap& data)
                         { lines_.push_back(data[LogMessage::P_MESSAGE].GetString()); });
    }
    int Count(const std::string& needle) const
    {
        int n = 0;
        for (const std::string& line : lines_)
            n += line.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines_;
};

/// Runs frames (1/60 s of network time each) on every peer until the condition holds or the
/// wall-clock limit passes. Returns whether the condition held.
inline bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done, int limitMs = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        for (Peer* p : peers)
        {
            p->network->Update(1.0f / 60.0f);
            p->network->PostUpdate(1.0f / 60.0f);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// Runs a fixed number of frames with a short sleep between them.
inline void Pump(const std::vector<Peer*>& peers, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        for (Peer* p : peers)
        {
            p->network->Update(1.0f / 60.0f);
            p->network->PostUpdate(1.0f / 60.0f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// A bare ENet peer that speaks no Kelo protocol, to send the server arbitrary bytes.
class RawClient
{
public:
    /// Connects to the server on 127.0.0.1; bindAddress picks the client's own loopback address.
    explicit RawClient(unsigned short port, const char* bindAddress = nullptr)
    {
        ENetAddress local{};
        if (bindAddress)
            enet_address_set_host_ip(&local, bindAddress);
        host_ = enet_host_create(bindAddress ? &local : nullptr, 1, NUM_NETWORK_CHANNELS, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        if (host_)
            peer_ = enet_host_connect(host_, &address, NUM_NETWORK_CHANNELS, 0);
    }
    ~RawClient()
    {
        if (host_)
            enet_host_destroy(host_);
    }
    /// Service once; true when a disconnect arrived.
    void Service()
    {
        ENetEvent event;
        while (host_ && enet_host_service(host_, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                connected_ = true;
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                disconnected_ = true;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    void Send(const std::vector<unsigned char>& bytes, bool reliable = true, bool flush = true)
    {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer_, 0, packet);
        if (flush)
            enet_host_flush(host_);
    }

    ENetHost* host_{};
    ENetPeer* peer_{};
    bool connected_{};
    bool disconnected_{};
};

} // namespace NetTest
