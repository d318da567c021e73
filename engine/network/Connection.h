#pragma once

#include "core/Object.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "network/Controls.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct _ENetPeer;

namespace Kelo
{

class ReplicationReceiver;
class ReplicationSender;
class Scene;
class VectorBuffer;

/// ENet channels: ordering holds within a channel only, so reliable messages that need no order
/// go on their own channel and are not held up behind ordered ones.
enum NetworkChannel : unsigned char
{
    CHANNEL_RELIABLE_ORDERED = 0,
    CHANNEL_RELIABLE_UNORDERED = 1,
    CHANNEL_UNRELIABLE = 2,
    NUM_NETWORK_CHANNELS = 3,
};

/// What one client may send to the server per second. Zero means no limit.
struct IncomingBudget
{
    unsigned messagesPerSec_{200};
    unsigned bytesPerSec_{1024u * 1024u};
};

/// One end of a link between a server and a client. On the server there is one per connected
/// client (IsClient() true); on a client there is the one to the server. Made and owned by Network;
/// hold a SharedPtr or WeakPtr to keep one past its disconnection.
class Connection : public Object
{
    KELO_OBJECT(Connection, Object);

public:
    Connection(Context* context, bool isClient, _ENetPeer* peer);
    ~Connection() override;

    /// Send a custom message (id MSG_USER and up). False and a log line when the id is reserved, the
    /// payload too large or the connection closed. Messages sent while connecting are queued.
    bool SendMessage(int msgID, bool reliable, bool inOrder, const VectorBuffer& msg);
    bool SendMessage(int msgID, bool reliable, bool inOrder, const unsigned char* data, unsigned numBytes);
    /// Send a remote event (always reliable). The receiver raises it only if it registered the type.
    bool SendRemoteEvent(StringHash eventType, bool inOrder, const VariantMap& eventData = VariantMap());

    /// Server: the scene replicated to this client (from the next network update on; another scene,
    /// or the same again, starts over with a whole copy). Client: the scene that receives replication.
    void SetScene(Scene* scene);
    Scene* GetScene() const;
    /// Server: whether the client has taken in the scene's own attributes (it answers the first
    /// replication message).
    bool IsSceneLoaded() const { return sceneLoaded_; }
    /// Scene replication traffic (ids MSG_LOADSCENE to MSG_REMOVECOMPONENT); not for applications.
    bool SendReplicationMessage(unsigned msgID, bool reliable, bool inOrder, const VectorBuffer& msg);
    /// Server: what this client has been sent of its scene. Null without a scene.
    ReplicationSender* GetReplicationSender() const { return replicationSender_.get(); }
    /// Client: what applies the server's replication to the scene. Null before connecting or without a scene.
    ReplicationReceiver* GetReplicationReceiver() const { return replicationReceiver_.Get(); }
    /// Client: values sent to the server once connected. Server: what the client sent.
    void SetIdentity(const VariantMap& identity) { identity_ = identity; }
    const VariantMap& GetIdentity() const { return identity_; }
    /// Client: the record sent with every network update. Server: the latest one received.
    void SetControls(const Controls& controls) { controls_ = controls; }
    const Controls& GetControls() const { return controls_; }
    /// Server: the record before the latest one (for IsPressed).
    const Controls& GetPreviousControls() const { return previousControls_; }
    /// Counter of the controls record, one step per update sent (wraps at 255).
    unsigned char GetTimeStamp() const { return timeStamp_; }
    /// Observer position and rotation, sent with the controls (for interest management).
    void SetPosition(const Vector3& position) { position_ = position; }
    const Vector3& GetPosition() const { return position_; }
    void SetRotation(const Quaternion& rotation) { rotation_ = rotation; }
    const Quaternion& GetRotation() const { return rotation_; }
    /// Log this connection's traffic figures periodically (Network::SetStatisticsInterval).
    void SetLogStatistics(bool enable) { logStatistics_ = enable; }
    bool GetLogStatistics() const { return logStatistics_; }

    /// Close the connection gracefully; the disconnection events follow once the peer answers or
    /// times out. Messages sent before are flushed first.
    void Disconnect();

    /// True when this object stands for a client on the server's side.
    bool IsClient() const { return isClient_; }
    bool IsConnected() const { return state_ == State::Connected; }
    bool IsConnectPending() const { return state_ == State::Connecting; }
    /// The other end's IPv4 address in dotted form and its UDP port.
    const std::string& GetAddress() const { return address_; }
    unsigned short GetPort() const { return port_; }
    /// The UDP port of this end's socket (0 once closed).
    unsigned short GetLocalPort() const;
    /// "address:port" of the other end.
    std::string ToString() const;

    /// Mean round trip in milliseconds as ENet measures it.
    float GetRoundTripTime() const;
    /// Traffic over the last whole statistics second (message bytes, headers included).
    float GetBytesInPerSec() const { return bytesInPerSec_; }
    float GetBytesOutPerSec() const { return bytesOutPerSec_; }
    float GetPacketsInPerSec() const { return packetsInPerSec_; }
    float GetPacketsOutPerSec() const { return packetsOutPerSec_; }
    unsigned long long GetBytesInTotal() const { return bytesIn_; }
    unsigned long long GetBytesOutTotal() const { return bytesOut_; }
    unsigned long long GetPacketsInTotal() const { return packetsIn_; }
    unsigned long long GetPacketsOutTotal() const { return packetsOut_; }
    /// One line with the figures above.
    std::string GetStatisticsText() const;
    /// Server: messages from this client that went over its budget and were dropped.
    unsigned long long GetDroppedMessages() const { return droppedMessages_; }
    /// Bytes of reliable messages waiting to be sent to the other end (what a slow reader piles up).
    unsigned long long GetOutgoingReliableBytes() const;
    /// Log a warning about what the other end sent, at most LOG_BURST lines per LOG_WINDOW_MS: a
    /// peer that keeps sending bad data must not flood the log. The rest are counted and summed up
    /// in one line when the window ends.
    void LogPeerWarning(const std::string& line);
    static constexpr unsigned LOG_BURST = 5;
    static constexpr unsigned LOG_WINDOW_MS = 10000;

    // --- for Network ---
    enum class State
    {
        Connecting,
        Connected,
        Disconnecting,
        Disconnected,
    };
    State GetState() const { return state_; }
    _ENetPeer* GetPeer() const { return peer_; }
    /// Client side: the ENet handshake finished; sends the identity and what was queued, and gets
    /// ready to receive replication into the scene.
    void OnConnected();
    /// The peer is gone (reset or destroyed): nothing more is sent.
    void OnDisconnected();
    /// Handle one received packet. False when it is malformed or breaks the protocol; reason says why.
    bool ProcessPacket(const unsigned char* data, std::size_t size, std::string& reason);
    /// Client: send the controls record (the network update).
    void SendClientUpdate();
    /// Recompute the per-second figures; logs them when enabled and the interval has passed.
    void UpdateStatistics(unsigned nowMs, unsigned logIntervalMs);
    /// Server: charge one received message of this size against the budget. False when the client
    /// is over it: the message is to be dropped (it is counted).
    bool ChargeIncoming(unsigned bytes, unsigned nowMs, const IncomingBudget& budget);
    /// Whether the client has been over its budget for timeoutMs without a second's pause, or has
    /// already sent GROSS_EXCESS_SECONDS of its message budget over it (a flood need not be
    /// served for the whole timeout).
    bool StaysOverBudget(unsigned nowMs, unsigned timeoutMs, const IncomingBudget& budget) const;
    static constexpr unsigned GROSS_EXCESS_SECONDS = 10;
    /// Server: measure the reliable queue to the client (queued gets its bytes) and return how
    /// long in ms it has stayed over limit; 0 while it is not over.
    unsigned TrackOutgoingQueue(unsigned long long limit, unsigned nowMs, unsigned long long& queued);
    /// Milliseconds since this connection was made.
    unsigned GetAge(unsigned nowMs) const { return nowMs - createdMs_; }
    void SetCreatedTime(unsigned nowMs);

private:
    struct QueuedPacket
    {
        unsigned char channel_;
        unsigned flags_;
        std::vector<unsigned char> data_;
    };

    bool SendEngineMessage(unsigned msgID, bool reliable, bool inOrder, const void* data, unsigned size);
    bool SendPacket(unsigned msgID, bool reliable, bool inOrder, const void* data, unsigned size);
    bool ProcessIdentity(const unsigned char* data, unsigned size, std::string& reason);
    bool ProcessControls(const unsigned char* data, unsigned size, std::string& reason);
    bool ProcessRemoteEvent(const unsigned char* data, unsigned size, std::string& reason);
    bool ProcessReplication(unsigned msgID, const unsigned char* data, unsigned size, std::string& reason);
    void ReadPeerAddress();
    void FlushSuppressedLog(unsigned nowMs, bool force);

    _ENetPeer* peer_;
    bool isClient_;
    State state_;
    std::string address_;
    unsigned short port_{};
    WeakPtr<Scene> scene_;
    std::unique_ptr<ReplicationSender> replicationSender_;
    SharedPtr<ReplicationReceiver> replicationReceiver_;
    bool sceneLoaded_{};
    VariantMap identity_;
    Controls controls_;
    Controls previousControls_;
    unsigned char timeStamp_{};
    Vector3 position_{Vector3::ZERO};
    Quaternion rotation_{Quaternion::IDENTITY};
    bool logStatistics_{};
    std::vector<QueuedPacket> pending_;

    unsigned long long bytesIn_{}, bytesOut_{}, packetsIn_{}, packetsOut_{};
    unsigned long long windowBytesIn_{}, windowBytesOut_{}, windowPacketsIn_{}, windowPacketsOut_{};
    float bytesInPerSec_{}, bytesOutPerSec_{}, packetsInPerSec_{}, packetsOutPerSec_{};
    unsigned createdMs_{};
    unsigned windowStartMs_{};
    unsigned lastLogMs_{};

    bool budgetStarted_{};
    double messageTokens_{};
    double byteTokens_{};
    unsigned lastRefillMs_{};
    bool overBudget_{};
    unsigned overBudgetSinceMs_{};
    unsigned lastDropMs_{};
    unsigned long long droppedMessages_{};
    unsigned long long droppedSinceOver_{};
    bool queueOver_{};
    unsigned queueOverSinceMs_{};

    unsigned peerLogWindowMs_{};
    unsigned peerLogLines_{};
    unsigned peerLogSuppressed_{};
};

} // namespace Kelo
