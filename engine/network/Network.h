#pragma once

#include "core/Object.h"
#include "core/Timer.h"
#include "network/Connection.h"
#include "network/NetworkProtocol.h"
#include "network/ReplicationSender.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct _ENetEvent;
struct _ENetHost;

namespace Kelo
{

class Scene;
class SceneSnapshot;
class VectorBuffer;

/// Which side a registered remote event is accepted from.
enum RemoteEventSource
{
    /// From the server and from clients.
    REMOTE_FROM_ANY = 0,
    /// Only from the server this client connected to: what a server says about a client (its
    /// object, its identity) must not be something another client can claim.
    REMOTE_FROM_SERVER,
    /// Only from clients, on the server.
    REMOTE_FROM_CLIENTS,
};

/// Networking over UDP (ENet) (subsystem). One Network can run a server, be a client of one
/// server, or both. Incoming traffic is handled in Update (at frame begin); the network update
/// (controls, later replication) goes out in PostUpdate at the update rate, and queued messages
/// are flushed every frame. All events are raised on the calling thread.
class Network : public Object
{
    KELO_OBJECT(Network, Object);

public:
    explicit Network(Context* context);
    /// Stops the server and drops the server connection.
    ~Network() override;

    // --- client ---
    /// Start connecting to a server. The host name is resolved now ("localhost" works). The
    /// scene, when given, receives replication: its replicated content is removed on connecting.
    /// E_SERVERCONNECTED or E_CONNECTFAILED follows; a name that does not resolve fails at once
    /// (the event is raised before returning false). An existing server connection is closed first.
    bool Connect(const std::string& address, unsigned short port, Scene* scene,
                 const VariantMap& identity = VariantMap());
    /// Close the server connection (raises E_SERVERDISCONNECTED when there was one).
    void Disconnect();
    /// The connection to the server, also while the attempt is in progress; null when there is none.
    Connection* GetServerConnection() const { return serverConnection_; }
    /// Local IPv4 address the client's socket binds to (empty, the default: any). For hosts with
    /// several addresses, and for load runs that speak from many loopback addresses.
    void SetClientBindAddress(const std::string& address) { clientBindAddress_ = address; }
    const std::string& GetClientBindAddress() const { return clientBindAddress_; }
    /// How long a connection attempt may take before it fails. Default 5000 ms.
    void SetConnectTimeout(unsigned milliseconds) { connectTimeoutMs_ = milliseconds; }
    unsigned GetConnectTimeout() const { return connectTimeoutMs_; }

    // --- server ---
    /// Listen on the port on every interface (port 0 picks a free one; see GetServerPort). False
    /// and a log line when the port cannot be bound. A running server is stopped first.
    bool StartServer(unsigned short port, unsigned maxConnections = 128);
    /// Disconnect every client (each raises E_CLIENTDISCONNECTED) and stop listening.
    void StopServer();
    bool IsServerRunning() const { return serverHost_ != nullptr; }
    /// The port the server listens on; 0 when it does not run.
    unsigned short GetServerPort() const { return serverPort_; }
    /// Connected clients (and those whose disconnection is in progress), in the order they came.
    const std::vector<SharedPtr<Connection>>& GetClientConnections() const { return clientConnections_; }
    /// The client connection whose ENet peer has this address and port, or null.
    Connection* GetClientConnection(const std::string& address, unsigned short port) const;

    /// Server: send a custom message to every connected client.
    void BroadcastMessage(int msgID, bool reliable, bool inOrder, const VectorBuffer& msg);
    void BroadcastMessage(int msgID, bool reliable, bool inOrder, const unsigned char* data, unsigned numBytes);
    /// Server: send a remote event to every connected client.
    void BroadcastRemoteEvent(StringHash eventType, bool inOrder, const VariantMap& eventData = VariantMap());
    /// Server: send a remote event to the clients whose connection carries the scene.
    void BroadcastRemoteEvent(Scene* scene, StringHash eventType, bool inOrder,
                              const VariantMap& eventData = VariantMap());

    // --- remote events ---
    /// Accept incoming remote events of this type, from the given side; others are dropped with a
    /// log line.
    void RegisterRemoteEvent(StringHash eventType, RemoteEventSource source = REMOTE_FROM_ANY);
    void UnregisterRemoteEvent(StringHash eventType);
    void UnregisterAllRemoteEvents();
    /// Whether the type is registered (from any side).
    bool CheckRemoteEvent(StringHash eventType) const { return allowedRemoteEvents_.count(eventType) != 0; }
    /// Whether the type is accepted from the server (fromServer) or from a client.
    bool CheckRemoteEvent(StringHash eventType, bool fromServer) const;

    // --- scene replication ---
    /// How the server spends each connection's bandwidth on replication.
    void SetReplicationSettings(const ReplicationSettings& settings) { replicationSettings_ = settings; }
    const ReplicationSettings& GetReplicationSettings() const { return replicationSettings_; }

    // --- limits: what one peer may cost the others ---
    /// What each client may send to the server per second; beyond it its messages are dropped and
    /// counted (Connection::GetDroppedMessages). Default 200 messages and 1 MiB per second.
    void SetIncomingBudget(const IncomingBudget& budget) { incomingBudget_ = budget; }
    const IncomingBudget& GetIncomingBudget() const { return incomingBudget_; }
    /// A client that stays over its budget this long is disconnected. Default 2000 ms. One that
    /// sends ten seconds' worth of its message budget over it goes sooner.
    void SetOverBudgetTimeout(unsigned milliseconds) { overBudgetTimeoutMs_ = milliseconds; }
    unsigned GetOverBudgetTimeout() const { return overBudgetTimeoutMs_; }
    /// Most incoming events handled in one Update, and the time they may take; what is left waits
    /// for the next frame, so that a backlog can not freeze the frame loop. Default 65536 and 8 ms.
    /// ENet reads the socket only once what it read before has been handled, so the bound is mostly
    /// one of time: a message dropped over budget costs far less than one handled. 0 for no limit.
    void SetMaxIncomingPerFrame(unsigned events, unsigned milliseconds);
    unsigned GetMaxIncomingEventsPerFrame() const { return maxIncomingEvents_; }
    unsigned GetMaxIncomingTimePerFrame() const { return maxIncomingMs_; }
    /// Most bytes of reliable messages that may wait to go to one client for longer than the
    /// slow-reader timeout: a client that reads slower than the server sends is disconnected. Past
    /// twice the largest message (8 MiB) it is disconnected at once. Default 1 MiB, 0 for no limit.
    /// (Every message waiting costs the server time on each send, not only memory.)
    void SetMaxOutgoingReliableBytes(unsigned long long bytes) { maxOutgoingReliableBytes_ = bytes; }
    unsigned long long GetMaxOutgoingReliableBytes() const { return maxOutgoingReliableBytes_; }
    /// How long a client's queue may stay over that limit (a large message on its way). Default 2000 ms.
    void SetSlowReaderTimeout(unsigned milliseconds) { slowReaderTimeoutMs_ = milliseconds; }
    unsigned GetSlowReaderTimeout() const { return slowReaderTimeoutMs_; }
    /// Connections the server accepts from one IP address; more attempts from it get no answer and
    /// time out. Default 8, 0 for no limit. Applies to a running server too.
    void SetMaxConnectionsPerAddress(unsigned connections);
    unsigned GetMaxConnectionsPerAddress() const { return maxConnectionsPerAddress_; }
    /// Largest identity a client may send (the identity is kept for the life of the connection);
    /// a larger one disconnects the client. Default 64 KiB.
    void SetMaxIdentitySize(unsigned bytes) { maxIdentitySize_ = bytes; }
    unsigned GetMaxIdentitySize() const { return maxIdentitySize_; }

    // --- timing ---
    /// Network updates per second (controls, replication). Default 30.
    void SetUpdateFps(int fps);
    int GetUpdateFps() const { return updateFps_; }
    /// How often connections with SetLogStatistics(true) log their figures. Default 5000 ms.
    void SetStatisticsInterval(unsigned milliseconds) { statisticsIntervalMs_ = milliseconds; }
    unsigned GetStatisticsInterval() const { return statisticsIntervalMs_; }

    /// Receive and handle everything that arrived; raise the events. Called at frame begin.
    void Update(float timeStep);
    /// Send the network update when it is due and flush every queued message. Called each frame
    /// after the scenes have updated.
    void PostUpdate(float timeStep);

private:
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    void ServiceServer();
    void ServiceClient();
    void CheckConnectTimeout();
    void OnServerConnected();
    /// Ends the server connection: destroys the client host and raises E_SERVERDISCONNECTED
    /// (or E_CONNECTFAILED when it never connected).
    void CloseServerConnection(const std::string& logLine);
    void OnClientConnected(_ENetPeer* peer);
    void OnClientDisconnected(Connection* connection);
    void DropClient(Connection* connection, const std::string& reason);
    /// Resets the client's peer at once and reports its disconnection, with one log line.
    void DisconnectClient(Connection* connection, const std::string& logLine);
    /// One enet_host_service without waiting; 1 with an event, 0 when there is nothing more to read.
    int ServiceHost(_ENetHost* host, _ENetEvent& event, HiresTimer& timer) const;
    /// Whether incoming work for this frame is used up (events counted by the caller).
    bool IncomingWorkDone(unsigned events, HiresTimer& timer) const;
    void DropSlowReaders();
    void ApplyConnectionsPerAddress();
    void SendConnectionEvent(StringHash eventType, Connection* connection);
    void FlushHosts();
    /// Server: send every client what it lacks of its scene.
    void SendReplication();

    bool enetReady_{};
    _ENetHost* serverHost_{};
    unsigned short serverPort_{};
    std::vector<SharedPtr<Connection>> clientConnections_;

    _ENetHost* clientHost_{};
    SharedPtr<Connection> serverConnection_;
    std::string serverName_;
    unsigned short serverNamePort_{};
    unsigned connectTimeoutMs_{5000};
    std::string clientBindAddress_;

    std::unordered_map<StringHash, RemoteEventSource> allowedRemoteEvents_;
    ReplicationSettings replicationSettings_;
    /// One snapshot per replicated scene, shared by its connections.
    std::vector<std::unique_ptr<SceneSnapshot>> snapshots_;
    /// Seconds of network updates, the clock that latest data carries.
    double networkTime_{};
    int updateFps_{30};
    float updateInterval_{1.0f / 30.0f};
    float updateAcc_{};
    unsigned statisticsIntervalMs_{5000};

    IncomingBudget incomingBudget_;
    unsigned overBudgetTimeoutMs_{2000};
    unsigned maxIncomingEvents_{65536};
    unsigned maxIncomingMs_{8};
    unsigned long long maxOutgoingReliableBytes_{1024ull * 1024ull};
    unsigned slowReaderTimeoutMs_{2000};
    unsigned maxConnectionsPerAddress_{8};
    unsigned maxIdentitySize_{64u * 1024u};
};

} // namespace Kelo
