#pragma once

#include "core/Object.h"
#include "network/Connection.h"

#include <string>
#include <unordered_set>
#include <vector>

struct _ENetHost;

namespace Kelo
{

class Scene;
class VectorBuffer;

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
    /// Accept incoming remote events of this type; others are dropped with a log line.
    void RegisterRemoteEvent(StringHash eventType);
    void UnregisterRemoteEvent(StringHash eventType);
    void UnregisterAllRemoteEvents();
    bool CheckRemoteEvent(StringHash eventType) const { return allowedRemoteEvents_.count(eventType) != 0; }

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
    void SendConnectionEvent(StringHash eventType, Connection* connection);
    void FlushHosts();

    bool enetReady_{};
    _ENetHost* serverHost_{};
    unsigned short serverPort_{};
    std::vector<SharedPtr<Connection>> clientConnections_;

    _ENetHost* clientHost_{};
    SharedPtr<Connection> serverConnection_;
    std::string serverName_;
    unsigned short serverNamePort_{};
    unsigned connectTimeoutMs_{5000};

    std::unordered_set<StringHash> allowedRemoteEvents_;
    int updateFps_{30};
    float updateInterval_{1.0f / 30.0f};
    float updateAcc_{};
    unsigned statisticsIntervalMs_{5000};
};

} // namespace Kelo
