/*
 * Runs the ENet server and client hosts and turns their events into Connection calls and engine
 * events. At the start of a frame Update reads both sockets, then applies timeouts and limits;
 * later PostUpdate sends controls and scene replication at the update rate and flushes the hosts.
 * A peer's data pointer leads the server loop to its Connection. Event handlers may close or
 * replace a host or connection in the middle of these loops, so closing clears the members before
 * it sends events, and the loops test the host on every turn.
 */
#include "network/Network.h"

#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Time.h"
#include "io/VectorBuffer.h"
#include "network/NetworkEvents.h"
#include "network/NetworkProtocol.h"
#include "network/SceneSnapshot.h"
#include "scene/Scene.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Kelo
{

namespace
{

// enet_initialize / enet_deinitialize are process-wide; several contexts may each hold a Network.
std::mutex enetMutex;
// Number of Network objects that hold ENet, guarded by the mutex above.
int enetUsers = 0;

bool AcquireENet()
{
    std::lock_guard lock(enetMutex);
    // Only the first user initialises. A failure leaves the count at 0, so the next Network tries
    // again.
    if (enetUsers == 0 && enet_initialize() != 0)
        return false;
    ++enetUsers;
    return true;
}

void ReleaseENet()
{
    std::lock_guard lock(enetMutex);
    if (enetUsers > 0 && --enetUsers == 0)
        enet_deinitialize();
}

void LimitHost(ENetHost* host)
{
    // ENet's own default allows 32 MB packets; nothing we accept is bigger than one message.
    host->maximumPacketSize = NetworkProtocol::HEADER_SIZE + NetworkProtocol::MAX_PAYLOAD_SIZE;
    // Room for four of the largest messages; StartServer replaces this with a tighter figure for
    // its host.
    host->maximumWaitingData = 4 * host->maximumPacketSize;
}

/// The server reads its socket once per frame: between two reads a flood from one client must not
/// fill the socket's buffer, or the kernel drops the other clients' packets too. The system may
/// grant less than asked.
constexpr int SERVER_RECEIVE_BUFFER = 4 * 1024 * 1024;

/// Received bytes ENet holds for one client before the handler has taken them. ENet dispatches
/// what it holds before it reads the socket again, so this bounds how long one client's backlog
/// can keep the others' packets waiting.
constexpr std::size_t SERVER_WAITING_DATA = 32 * 1024;

bool IsIPv6Literal(const std::string& address)
{
    // Neither a dotted IPv4 address nor a host name contains a colon, so finding one is enough.
    return address.find(':') != std::string::npos;
}

} // namespace

Network::Network(Context* context) : Object(context)
{
    if (!AcquireENet())
        KELO_LOGERROR("Could not initialise ENet: networking is unavailable");
    else
        enetReady_ = true;
    // Subscribed even when ENet is unavailable: the service loops end at once without a host, and
    // the network update events still go out.
    SubscribeToEvent(E_BEGINFRAME, &Network::HandleBeginFrame);
    SubscribeToEvent(E_RENDERUPDATE, &Network::HandleRenderUpdate);
}

Network::~Network()
{
    // No events from here: the receivers may already be gone.
    if (clientHost_)
    {
        if (serverConnection_ && serverConnection_->GetPeer() && serverConnection_->IsConnected())
        {
            // Disconnecting empties the peer's outgoing queues, so waiting messages are flushed
            // first; the second flush sends the disconnect command itself.
            enet_host_flush(clientHost_);
            enet_peer_disconnect(serverConnection_->GetPeer(), 0);
            enet_host_flush(clientHost_);
        }
        // The peer lies in memory owned by the host, so the Connection has to let go of it before
        // the host is destroyed.
        if (serverConnection_)
            serverConnection_->OnDisconnected();
        enet_host_destroy(clientHost_);
        clientHost_ = nullptr;
    }
    serverConnection_.Reset();
    if (serverHost_)
    {
        enet_host_flush(serverHost_);
        for (const SharedPtr<Connection>& c : clientConnections_)
        {
            if (c->GetPeer())
                enet_peer_disconnect(c->GetPeer(), 0);
        }
        enet_host_flush(serverHost_);
        for (const SharedPtr<Connection>& c : clientConnections_)
            c->OnDisconnected();
        enet_host_destroy(serverHost_);
        serverHost_ = nullptr;
    }
    clientConnections_.clear();
    // Comes last, after both hosts are destroyed, and only if the constructor took its share of
    // the count.
    if (enetReady_)
        ReleaseENet();
}

// Each caller here holds a SharedPtr across this call, because a handler may make the Network give
// up its own reference.
void Network::SendConnectionEvent(StringHash eventType, Connection* connection)
{
    VariantMap& eventData = GetEventDataMap();
    // Every connection event has the same parameter name.
    eventData[ServerConnected::P_CONNECTION] = connection;
    SendEvent(eventType, eventData);
}

// --- client ---

bool Network::Connect(const std::string& address, unsigned short port, Scene* scene, const VariantMap& identity)
{
    // The old connection's closing event is sent from inside this call, before the new attempt
    // starts.
    if (serverConnection_)
        Disconnect();

    const std::string target = address + ":" + std::to_string(port);
    // Failures before the handshake are reported like later ones: the event carries a fresh
    // Connection without a peer, and it is sent before Connect returns.
    auto fail = [&](const std::string& why)
    {
        KELO_LOGERROR("Failed to connect to server " + target + ": " + why);
        SharedPtr<Connection> failed(new Connection(context_, false, nullptr));
        failed->OnDisconnected();
        SendConnectionEvent(E_CONNECTFAILED, failed);
        return false;
    };
    if (!enetReady_)
        return fail("networking is unavailable");

    ENetAddress enetAddress{};
    if (IsIPv6Literal(address))
        return fail("IPv6 addresses are not supported by the transport (use an IPv4 address or a host name)");
    // A host name lookup blocks the calling thread until the resolver answers.
    if (address.empty() || enet_address_set_host(&enetAddress, address.c_str()) != 0)
        return fail("the host name does not resolve");
    enetAddress.port = port;

    ENetAddress local{};
    if (!clientBindAddress_.empty() && enet_address_set_host_ip(&local, clientBindAddress_.c_str()) != 0)
        return fail("the local address " + clientBindAddress_ + " is not an IPv4 address");
    // One peer is enough for a client. The zeros leave bandwidth unlimited in both directions, and
    // a local port of 0 lets the system choose one.
    clientHost_ = enet_host_create(clientBindAddress_.empty() ? nullptr : &local, 1, NUM_NETWORK_CHANNELS, 0, 0);
    if (!clientHost_)
        return fail("could not open a socket");
    LimitHost(clientHost_);
    // This only queues the handshake; the outcome arrives later as an event in ServiceClient or
    // through CheckConnectTimeout.
    ENetPeer* peer = enet_host_connect(clientHost_, &enetAddress, NUM_NETWORK_CHANNELS, 0);
    if (!peer)
    {
        enet_host_destroy(clientHost_);
        // Cleared before the failure event, so a handler finds no host left over and may try
        // again.
        clientHost_ = nullptr;
        return fail("could not start the connection");
    }

    serverConnection_ = new Connection(context_, false, peer);
    peer->data = serverConnection_.Get();
    // Scene and identity have to be in place before the handshake ends, since OnConnected uses
    // both.
    serverConnection_->SetScene(scene);
    serverConnection_->SetIdentity(identity);
    serverName_ = address;
    serverNamePort_ = port;
    KELO_LOGINFO("Connecting to server " + target);
    // Send the handshake now rather than on the next frame.
    enet_host_flush(clientHost_);
    // True means that the attempt has started, not that the server has answered.
    return true;
}

void Network::Disconnect()
{
    if (!serverConnection_)
        return;
    Connection* connection = serverConnection_;
    const std::string name = connection->ToString();
    // Unlike a close that waits for the peer's answer, this one sends the notice and destroys the
    // host at once, so the disconnected event is sent before Disconnect returns.
    if (connection->IsConnected() && connection->GetPeer())
    {
        enet_host_flush(clientHost_);
        enet_peer_disconnect(connection->GetPeer(), 0);
        enet_host_flush(clientHost_);
        CloseServerConnection("Disconnected from server " + name);
    }
    else
        CloseServerConnection("Cancelled the connection attempt to server " + serverName_ + ":" +
                              std::to_string(serverNamePort_));
}

void Network::OnServerConnected()
{
    // The local reference keeps the object alive if a handler of the connected event disconnects.
    SharedPtr<Connection> connection = serverConnection_;
    connection->OnConnected();
    // Done before the connected event and before the loop takes another packet, so neither
    // handlers nor incoming replication work on the earlier content.
    if (Scene* scene = connection->GetScene())
        scene->RemoveReplicated();
    KELO_LOGINFO("Connected to server " + connection->ToString());
    SendConnectionEvent(E_SERVERCONNECTED, connection);
}

void Network::CloseServerConnection(const std::string& logLine)
{
    SharedPtr<Connection> connection = serverConnection_;
    if (!connection)
        return;
    // Read before OnDisconnected changes the state. It decides which event is sent: a connection
    // that never finished its handshake reports a failed attempt, not a disconnection.
    const bool failed = connection->IsConnectPending();
    // Both members are cleared before anything else happens, so a handler of the event below can
    // call Connect again without its new connection being torn down here.
    serverConnection_.Reset();
    ENetHost* host = clientHost_;
    clientHost_ = nullptr;
    connection->OnDisconnected();
    if (host)
        enet_host_destroy(host);
    if (failed)
        KELO_LOGWARNING(logLine);
    else
        KELO_LOGINFO(logLine);
    SendConnectionEvent(failed ? E_CONNECTFAILED : E_SERVERDISCONNECTED, connection);
}

void Network::ServiceClient()
{
    ENetEvent event;
    HiresTimer timer;
    // The host is tested again on each turn because a handler run by the previous event may have
    // closed it.
    for (unsigned events = 0; clientHost_ && !IncomingWorkDone(events, timer); ++events)
    {
        // Remembered so that a host replaced by a handler can be told from the one that delivered
        // this event.
        ENetHost* host = clientHost_;
        const int result = ServiceHost(host, event, timer);
        if (result <= 0)
            break;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            // Comparing peers ignores an event that does not belong to the current connection.
            if (serverConnection_ && event.peer == serverConnection_->GetPeer())
                OnServerConnected();
            break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            SharedPtr<Connection> connection = serverConnection_;
            std::string reason;
            bool ok = true;
            if (connection && event.peer == connection->GetPeer())
                ok = connection->ProcessPacket(event.packet->data, event.packet->dataLength, reason);
            // The handler reads straight from the packet's memory, so it is freed only afterwards.
            // A received packet belongs to the caller and outlives even a destroyed host.
            enet_packet_destroy(event.packet);
            // A handler may have closed or replaced the connection meanwhile.
            if (!ok && connection == serverConnection_ && clientHost_ == host && connection->GetPeer())
            {
                const std::string name = connection->ToString();
                // This variant sends a single notice and resets the peer without raising an ENet
                // event, so the closing is done directly on the next line.
                enet_peer_disconnect_now(connection->GetPeer(), 0);
                CloseServerConnection("Disconnected from server " + name + ": it sent a bad message (" + reason + ")");
            }
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            // ENet reports an unanswered handshake as a disconnection too; the pending state tells
            // the two apart.
            if (serverConnection_ && event.peer == serverConnection_->GetPeer())
            {
                if (serverConnection_->IsConnectPending())
                    CloseServerConnection("Failed to connect to server " + serverName_ + ":" +
                                          std::to_string(serverNamePort_));
                else
                    CloseServerConnection("Disconnected from server " + serverConnection_->ToString());
            }
            break;
        default:
            break;
        }
    }
}

void Network::CheckConnectTimeout()
{
    // Runs after ServiceClient in the frame, so a handshake that completes in the same frame wins
    // over the timeout.
    if (!serverConnection_ || !serverConnection_->IsConnectPending())
        return;
    if (serverConnection_->GetAge(Time::GetSystemTime()) < connectTimeoutMs_)
        return;
    // A reset is silent on both sides: nothing is sent and no event follows.
    if (ENetPeer* peer = serverConnection_->GetPeer())
        enet_peer_reset(peer);
    CloseServerConnection("Failed to connect to server " + serverName_ + ":" + std::to_string(serverNamePort_) +
                          ": timed out");
}

// --- server ---

bool Network::StartServer(unsigned short port, unsigned maxConnections)
{
    // Restarting closes the running server first, with a disconnected event for each of its
    // clients.
    if (serverHost_)
        StopServer();
    if (!enetReady_)
    {
        KELO_LOGERROR("Could not start the server: networking is unavailable");
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // Zero becomes 1, and the upper end is the highest peer count ENet can number.
    maxConnections = std::clamp(maxConnections, 1u, static_cast<unsigned>(ENET_PROTOCOL_MAXIMUM_PEER_ID));
    serverHost_ = enet_host_create(&address, maxConnections, NUM_NETWORK_CHANNELS, 0, 0);
    if (!serverHost_)
    {
        KELO_LOGERROR("Could not start the server on port " + std::to_string(port) +
                      ": the port is in use or can not be bound");
        return false;
    }
    LimitHost(serverHost_);
    // What ENet holds for one client, received and not yet handled: a client whose messages
    // pile up (a flood outrunning the frame's work) loses the excess, and the others wait for at
    // most that much. ENet takes one message past the limit, so the largest still gets through.
    serverHost_->maximumWaitingData = SERVER_WAITING_DATA;
    enet_socket_set_option(serverHost_->socket, ENET_SOCKOPT_RCVBUF, SERVER_RECEIVE_BUFFER);
    // A new host starts with ENet's own setting, so a limit chosen before the start has to be
    // applied here.
    ApplyConnectionsPerAddress();
    ENetAddress bound{};
    // With port 0 the system picks a free one, and reading the socket's address finds out which.
    // If that query fails, the requested number is kept.
    serverPort_ = enet_socket_get_address(serverHost_->socket, &bound) == 0 ? bound.port : port;
    KELO_LOGINFO("Started server on port " + std::to_string(serverPort_));
    return true;
}

void Network::StopServer()
{
    if (!serverHost_)
        return;
    ENetHost* host = serverHost_;
    // Disconnecting drops ENet's unsent queues, so what was sent this frame goes out first.
    enet_host_flush(host);
    std::vector<SharedPtr<Connection>> clients;
    // Emptying the member list first means that handlers see no clients, and that a late
    // OnClientDisconnected finds nothing to report twice.
    clients.swap(clientConnections_);
    for (const SharedPtr<Connection>& c : clients)
    {
        if (c->GetPeer())
            enet_peer_disconnect(c->GetPeer(), 0);
    }
    enet_host_flush(host);
    // Cleared before the events, so a handler may start a new server while this function still
    // holds the old host in its local variable.
    serverHost_ = nullptr;
    serverPort_ = 0;
    for (const SharedPtr<Connection>& c : clients)
        c->OnDisconnected();
    enet_host_destroy(host);
    KELO_LOGINFO("Stopped server");
    // Sent last, when the old host is gone and each Connection knows it is closed.
    for (const SharedPtr<Connection>& c : clients)
        SendConnectionEvent(E_CLIENTDISCONNECTED, c);
}

// The address is compared as text, so it has to be given in the dotted form, not as a host name.
// Null when no client matches.
Connection* Network::GetClientConnection(const std::string& address, unsigned short port) const
{
    for (const SharedPtr<Connection>& c : clientConnections_)
        if (c->GetPort() == port && c->GetAddress() == address)
            return c;
    return nullptr;
}

void Network::OnClientConnected(ENetPeer* peer)
{
    SharedPtr<Connection> connection(new Connection(context_, true, peer));
    peer->data = connection.Get();
    // Listed before the event is sent, so a handler that goes through the clients or broadcasts
    // already finds the new one.
    clientConnections_.push_back(connection);
    KELO_LOGINFO("Client " + connection->ToString() + " connected");
    SendConnectionEvent(E_CLIENTCONNECTED, connection);
}

void Network::OnClientDisconnected(Connection* connection)
{
    // The list may hold the last reference, and the log line and event below still need the object
    // after the erase.
    SharedPtr<Connection> keep(connection);
    connection->OnDisconnected();
    auto it = std::find(clientConnections_.begin(), clientConnections_.end(), keep);
    if (it == clientConnections_.end())
        return; // already reported (the server was stopped)
    clientConnections_.erase(it);
    KELO_LOGINFO("Client " + connection->ToString() + " disconnected");
    SendConnectionEvent(E_CLIENTDISCONNECTED, connection);
}

void Network::DropClient(Connection* connection, const std::string& reason)
{
    DisconnectClient(connection,
                     "Disconnected client " + connection->ToString() + ": it sent a bad message (" + reason + ")");
}

void Network::DisconnectClient(Connection* connection, const std::string& logLine)
{
    KELO_LOGWARNING(logLine);
    if (ENetPeer* peer = connection->GetPeer())
    {
        // No grace for a peer that breaks the rules: reset now, tell it once.
        peer->data = nullptr;
        // No disconnect event comes back from ENet after this, so the bookkeeping is done by the
        // direct call below.
        enet_peer_disconnect_now(peer, 0);
    }
    OnClientDisconnected(connection);
}

int Network::ServiceHost(ENetHost* host, ENetEvent& event, HiresTimer& timer) const
{
    // ENet reads at most 256 datagrams per call and reports nothing when none of them makes an
    // event (traffic from a peer just dropped, or discarded over its backlog). Reading on while it
    // still finds datagrams keeps such a backlog from holding up the others' packets for frames.
    for (;;)
    {
        // Only a change in this counter matters: if it stays the same, the socket had nothing left
        // to read.
        const enet_uint32 before = host->totalReceivedPackets;
        const int result = enet_host_service(host, &event, 0);
        if (result != 0 || host->totalReceivedPackets == before)
            return result;
        // The timer comes from the caller's loop, so reading here uses up the same time allowance
        // as handling events. The wider type keeps the product from wrapping. Zero milliseconds
        // means no time limit.
        if (maxIncomingMs_ && timer.GetUSec(false) >= static_cast<long long>(maxIncomingMs_) * 1000)
            return 0;
    }
}

// The clock is looked at after 63, 127, 191 events and so on, so the time limit may be noticed up
// to 64 events late. Either limit set to zero is off; what is left over waits for the next frame.
bool Network::IncomingWorkDone(unsigned events, HiresTimer& timer) const
{
    if (maxIncomingEvents_ && events >= maxIncomingEvents_)
        return true;
    // Reading the clock for every event would cost more than many events do.
    return maxIncomingMs_ && (events & 63) == 63 &&
           timer.GetUSec(false) >= static_cast<long long>(maxIncomingMs_) * 1000;
}

void Network::SetMaxIncomingPerFrame(unsigned events, unsigned milliseconds)
{
    maxIncomingEvents_ = events;
    maxIncomingMs_ = milliseconds;
}

void Network::SetMaxConnectionsPerAddress(unsigned connections)
{
    maxConnectionsPerAddress_ = connections;
    // Applies to a running server at once. ENet tests the figure when a client connects, so those
    // already connected stay.
    ApplyConnectionsPerAddress();
}

void Network::ApplyConnectionsPerAddress()
{
    // ENet would take 0 literally and refuse every client, so "no limit" is turned into the
    // largest possible peer count.
    if (serverHost_)
        serverHost_->duplicatePeers =
            maxConnectionsPerAddress_ ? maxConnectionsPerAddress_ : static_cast<size_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID);
}

void Network::DropSlowReaders()
{
    if (!maxOutgoingReliableBytes_)
        return;
    const unsigned now = Time::GetSystemTime();
    // Above this a client is dropped without waiting. A limit of half a payload still gives a hard
    // limit of two payloads, so one message of the largest size has time to drain. From two
    // payloads upward both limits are equal and the timeout plays no part.
    const unsigned long long hardLimit = std::max(maxOutgoingReliableBytes_, 2ull * NetworkProtocol::MAX_PAYLOAD_SIZE);
    // Collected first and dropped afterwards, because dropping erases from the list being walked.
    std::vector<std::pair<SharedPtr<Connection>, unsigned long long>> slow;
    for (const SharedPtr<Connection>& c : clientConnections_)
    {
        if (!c->IsConnected())
            continue;
        unsigned long long queued = 0;
        const unsigned overMs = c->TrackOutgoingQueue(maxOutgoingReliableBytes_, now, queued);
        // Zero means not over the limit; testing it separately keeps a timeout of 0 from matching
        // every client.
        if (queued > hardLimit || (overMs && overMs >= slowReaderTimeoutMs_))
            slow.emplace_back(c, queued);
    }
    for (const auto& [c, queued] : slow)
        DisconnectClient(c, Kelo::ToString("Disconnected client %s: it reads too slowly (%llu bytes of reliable "
                                           "messages waiting, the limit is %llu)",
                                           c->ToString().c_str(), queued, maxOutgoingReliableBytes_));
}

void Network::ServiceServer()
{
    ENetEvent event;
    HiresTimer timer;
    // One time stamp serves the whole loop, so all messages read in this frame are charged at the
    // same moment.
    const unsigned now = Time::GetSystemTime();
    for (unsigned events = 0; serverHost_ && !IncomingWorkDone(events, timer); ++events)
    {
        const int result = ServiceHost(serverHost_, event, timer);
        if (result <= 0)
            break;
        // Null after DisconnectClient has cut the link to the peer; the cases below then only free
        // the packet or do nothing.
        auto* connection = event.peer ? static_cast<Connection*>(event.peer->data) : nullptr;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnClientConnected(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            // A remote event or message handler may disconnect this very client, and the object is
            // still used after the packet has been handled.
            SharedPtr<Connection> keep(connection);
            const auto size = static_cast<unsigned>(event.packet->dataLength);
            // Over budget: dropped before any decoding, so that a flood costs as little as can be.
            if (connection && !connection->ChargeIncoming(size, now, incomingBudget_))
            {
                enet_packet_destroy(event.packet);
                // Being over budget alone costs only the message; the client itself goes once the
                // excess has lasted too long or grown too large.
                if (connection->StaysOverBudget(now, overBudgetTimeoutMs_, incomingBudget_) && connection->GetPeer())
                    DisconnectClient(connection,
                                     Kelo::ToString("Disconnected client %s: it stayed over its budget "
                                                    "(%llu messages dropped)",
                                                    connection->ToString().c_str(), connection->GetDroppedMessages()));
                break;
            }
            std::string reason;
            bool ok = true;
            if (connection)
                ok = connection->ProcessPacket(event.packet->data, event.packet->dataLength, reason);
            enet_packet_destroy(event.packet);
            // A false result can only come from ProcessPacket, which ran on a connection that was
            // not null, so no further null test is needed.
            if (!ok && connection->GetPeer())
                DropClient(connection, reason);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (connection)
                OnClientDisconnected(connection);
            break;
        default:
            break;
        }
    }
}

void Network::BroadcastMessage(int msgID, bool reliable, bool inOrder, const VectorBuffer& msg)
{
    BroadcastMessage(msgID, reliable, inOrder, msg.GetData(), msg.GetSize());
}

void Network::BroadcastMessage(int msgID, bool reliable, bool inOrder, const unsigned char* data, unsigned numBytes)
{
    if (!serverHost_)
    {
        KELO_LOGERROR("Can not broadcast: the server is not running");
        return;
    }
    // Results are ignored, so a failed send to one client does not keep the message from the
    // others.
    for (const SharedPtr<Connection>& c : clientConnections_)
        if (c->IsConnected())
            c->SendMessage(msgID, reliable, inOrder, data, numBytes);
}

void Network::BroadcastRemoteEvent(StringHash eventType, bool inOrder, const VariantMap& eventData)
{
    // Without a server the list is empty and nothing happens; unlike BroadcastMessage, no error is
    // logged.
    for (const SharedPtr<Connection>& c : clientConnections_)
        if (c->IsConnected())
            c->SendRemoteEvent(eventType, inOrder, eventData);
}

void Network::BroadcastRemoteEvent(Scene* scene, StringHash eventType, bool inOrder, const VariantMap& eventData)
{
    if (!scene)
        return;
    // Matches on the scene assigned to the client, whether or not the client has finished loading
    // it.
    for (const SharedPtr<Connection>& c : clientConnections_)
        if (c->IsConnected() && c->GetScene() == scene)
            c->SendRemoteEvent(eventType, inOrder, eventData);
}

// --- remote events ---

void Network::RegisterRemoteEvent(StringHash eventType, RemoteEventSource source)
{
    // Registering a type again replaces its allowed source.
    allowedRemoteEvents_[eventType] = source;
}

bool Network::CheckRemoteEvent(StringHash eventType, bool fromServer) const
{
    auto it = allowedRemoteEvents_.find(eventType);
    if (it == allowedRemoteEvents_.end())
        return false;
    // For a source of REMOTE_FROM_SERVER the inner test is true and accepts fromServer == true;
    // for the remaining source it is false and accepts fromServer == false.
    return it->second == REMOTE_FROM_ANY || (it->second == REMOTE_FROM_SERVER) == fromServer;
}

void Network::UnregisterRemoteEvent(StringHash eventType)
{
    allowedRemoteEvents_.erase(eventType);
}

void Network::UnregisterAllRemoteEvents()
{
    allowedRemoteEvents_.clear();
}

// --- frame ---

void Network::SetUpdateFps(int fps)
{
    // Zero and negative rates become 1, which also keeps the division below valid. A partly
    // elapsed interval is discarded.
    updateFps_ = std::max(fps, 1);
    updateInterval_ = 1.0f / static_cast<float>(updateFps_);
    updateAcc_ = 0.0f;
}

void Network::Update(float)
{
    // Sockets are read before the timeouts are judged, so whatever arrived by now still counts in
    // a connection's favour.
    ServiceServer();
    ServiceClient();
    CheckConnectTimeout();
    DropSlowReaders();

    const unsigned now = Time::GetSystemTime();
    for (const SharedPtr<Connection>& c : clientConnections_)
        c->UpdateStatistics(now, statisticsIntervalMs_);
    if (serverConnection_)
        serverConnection_->UpdateStatistics(now, statisticsIntervalMs_);
}

void Network::PostUpdate(float timeStep)
{
    // A negative time step counts as zero, so the accumulator never runs backwards.
    updateAcc_ += std::max(timeStep, 0.0f);
    if (updateAcc_ >= updateInterval_)
    {
        // One update per frame at most: after a stall the next one goes out, not a burst.
        updateAcc_ = std::fmod(updateAcc_, updateInterval_);
        // Advances by one interval per update sent. With an interval of 0.1 and 0.35 accumulated,
        // 0.05 is kept and this clock moves by 0.1, so it falls behind real time after a stall.
        networkTime_ += updateInterval_;
        // Sent ahead of the traffic, so controls and scene changes made by its handlers go out
        // with this same update.
        SendEvent(E_NETWORKUPDATE);
        if (serverConnection_ && serverConnection_->IsConnected())
            serverConnection_->SendClientUpdate();
        if (serverHost_)
            SendReplication();
        SendEvent(E_NETWORKUPDATESENT);
    }
    // Runs every frame, also between updates, so messages sent by the application do not wait for
    // the next network update.
    FlushHosts();
}

void Network::SendReplication()
{
    // Each scene is looked at once per update, however many clients carry it.
    std::vector<SceneSnapshot*> used;
    for (const SharedPtr<Connection>& c : clientConnections_)
    {
        Scene* scene = c->GetScene();
        ReplicationSender* sender = c->GetReplicationSender();
        // Clients that are closing or have no scene are passed over, and their scene does not
        // count as used on their account.
        if (!scene || !sender || !c->IsConnected())
            continue;
        SceneSnapshot* snapshot = nullptr;
        for (const std::unique_ptr<SceneSnapshot>& s : snapshots_)
            if (s->GetScene() == scene)
                snapshot = s.get();
        if (!snapshot)
        {
            // The vector may grow during the loop; since it holds pointers to separate objects,
            // the addresses kept in the used list stay valid.
            snapshots_.push_back(std::make_unique<SceneSnapshot>(scene));
            snapshot = snapshots_.back().get();
        }
        if (std::find(used.begin(), used.end(), snapshot) == used.end())
        {
            // Refreshed for the first client that needs it; later clients with the same scene work
            // from the same state.
            snapshot->Refresh();
            used.push_back(snapshot);
        }
        // The network clock is passed in whole milliseconds: 12.5 seconds becomes 12500.
        sender->Update(*snapshot, replicationSettings_, static_cast<unsigned>(networkTime_ * 1000.0));
    }
    // A scene nobody receives any more (or that is gone) is forgotten.
    snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                    [&](const std::unique_ptr<SceneSnapshot>& s)
                                    { return std::find(used.begin(), used.end(), s.get()) == used.end(); }),
                     snapshots_.end());
}

void Network::FlushHosts()
{
    if (serverHost_)
        enet_host_flush(serverHost_);
    if (clientHost_)
        enet_host_flush(clientHost_);
}

void Network::HandleBeginFrame(StringHash, VariantMap& eventData)
{
    Update(eventData[BeginFrame::P_TIMESTEP].GetFloat());
}

void Network::HandleRenderUpdate(StringHash, VariantMap& eventData)
{
    PostUpdate(eventData[RenderUpdate::P_TIMESTEP].GetFloat());
}

} // namespace Kelo
