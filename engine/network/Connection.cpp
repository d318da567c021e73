/*
 * Wraps one ENet peer, either a client seen by the server or the client's link to its server;
 * isClient_ tells which. Outgoing messages funnel into SendPacket, which queues them while
 * Connecting; OnConnected then sends the identity followed by that queue. Incoming packets enter
 * at ProcessPacket, which decodes them and picks a handler by id; false with a reason marks a
 * malformed packet or one the other side may not send. Times are unsigned milliseconds compared by
 * subtraction, which stays right when the clock wraps.
 */
#include "network/Connection.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Time.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "network/NetworkProtocol.h"
#include "network/ReplicationReceiver.h"
#include "network/ReplicationSender.h"
#include "scene/Scene.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace Kelo
{

// A connection to a client starts out Connected, so its messages go straight to ENet; a link to a
// server starts Connecting and queues them until OnConnected.
Connection::Connection(Context* context, bool isClient, _ENetPeer* peer)
    : Object(context), peer_(peer), isClient_(isClient), state_(isClient ? State::Connected : State::Connecting)
{
    ReadPeerAddress();
    SetCreatedTime(Time::GetSystemTime());
}

Connection::~Connection() = default;

void Connection::SetCreatedTime(unsigned nowMs)
{
    // All three times start together, so the first rates and the first log interval are measured
    // from creation and not from zero.
    createdMs_ = nowMs;
    windowStartMs_ = nowMs;
    lastLogMs_ = nowMs;
}

void Connection::ReadPeerAddress()
{
    if (!peer_)
        return;
    char text[64] = {};
    // ENet returns 0 on success. On failure address_ keeps its earlier text, while the port is
    // still updated.
    if (enet_address_get_host_ip(&peer_->address, text, sizeof text) == 0)
        address_ = text;
    port_ = peer_->address.port;
}

void Connection::SetScene(Scene* scene)
{
    scene_ = scene;
    // For a client, a new scene replaces the sender and clears sceneLoaded_, so the client has to
    // confirm with MSG_SCENELOADED again. On the link to a server the scene is only stored here;
    // OnConnected makes the receiver from it.
    if (isClient_)
    {
        replicationSender_.reset(scene ? new ReplicationSender(this) : nullptr);
        sceneLoaded_ = false;
    }
}

bool Connection::SendReplicationMessage(unsigned msgID, bool reliable, bool inOrder, const VectorBuffer& msg)
{
    // Relies on the replication ids forming one unbroken range between these two.
    if (msgID < MSG_LOADSCENE || msgID > MSG_REMOVECOMPONENT)
        return false;
    return SendEngineMessage(msgID, reliable, inOrder, msg.GetData(), msg.GetSize());
}

Scene* Connection::GetScene() const
{
    return scene_.Get();
}

std::string Connection::ToString() const
{
    return address_ + ":" + std::to_string(port_);
}

unsigned short Connection::GetLocalPort() const
{
    if (!peer_ || !peer_->host)
        return 0;
    // The socket itself is asked, since a host created without an address gets its port from the
    // system.
    ENetAddress local{};
    return enet_socket_get_address(peer_->host->socket, &local) == 0 ? local.port : 0;
}

float Connection::GetRoundTripTime() const
{
    return peer_ ? static_cast<float>(peer_->roundTripTime) : 0.0f;
}

std::string Connection::GetStatisticsText() const
{
    return ToString() +
           Kelo::ToString(": in %.1f KB/s %.0f packets/s, out %.1f KB/s %.0f packets/s, round trip %.0f ms",
                          bytesInPerSec_ / 1024.0f, packetsInPerSec_, bytesOutPerSec_ / 1024.0f, packetsOutPerSec_,
                          GetRoundTripTime());
}

unsigned long long Connection::GetOutgoingReliableBytes() const
{
    if (!peer_)
        return 0;
    unsigned long long bytes = 0;
    for (ENetListIterator it = enet_list_begin(&peer_->outgoingCommands); it != enet_list_end(&peer_->outgoingCommands);
         it = enet_list_next(it))
    {
        // The list node is the first member of ENetOutgoingCommand, so the iterator can be cast to
        // the command. Only commands that want an acknowledgement count, and data already sent but
        // not yet acknowledged is in another list and left out.
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
            bytes += command->fragmentLength;
    }
    return bytes;
}

// Returns for how long the reliable queue has been above the limit, or 0 when it is not, and
// reports the measured size in queued. With a limit of 1000 bytes, a first reading of 1500 at time
// 5000 returns 1, another above the limit at 7000 returns 2000, and one of exactly 1000 returns 0
// and ends the stretch.
unsigned Connection::TrackOutgoingQueue(unsigned long long limit, unsigned nowMs, unsigned long long& queued)
{
    queued = GetOutgoingReliableBytes();
    if (queued <= limit)
    {
        queueOver_ = false;
        return 0;
    }
    if (!queueOver_)
    {
        queueOver_ = true;
        queueOverSinceMs_ = nowMs;
    }
    // At least 1 once over, so that a zero timeout acts at once.
    return std::max(nowMs - queueOverSinceMs_, 1u);
}

// A token bucket with separate counts for messages and bytes, each refilled by elapsed time and
// capped at one second's worth. At 100 messages per second an empty count regains 25 after 250 ms,
// and after ten idle seconds it holds 100, not 1000. A rate of 0 turns that limit off. False means
// the message is to be dropped; it takes no tokens.
bool Connection::ChargeIncoming(unsigned bytes, unsigned nowMs, const IncomingBudget& budget)
{
    const double messageRate = budget.messagesPerSec_;
    const double byteRate = budget.bytesPerSec_;
    if (!budgetStarted_)
    {
        // A full second's worth to start with, so that a burst after connecting passes.
        budgetStarted_ = true;
        messageTokens_ = messageRate;
        byteTokens_ = byteRate;
        lastRefillMs_ = nowMs;
    }
    const unsigned elapsed = nowMs - lastRefillMs_;
    if (elapsed)
    {
        lastRefillMs_ = nowMs;
        messageTokens_ = std::min(messageTokens_ + messageRate * elapsed / 1000.0, messageRate);
        byteTokens_ = std::min(byteTokens_ + byteRate * elapsed / 1000.0, byteRate);
    }
    // A message larger than a second's bytes still passes on a full budget and leaves a debt.
    const bool messagesLeft = budget.messagesPerSec_ == 0 || messageTokens_ >= 1.0;
    const bool bytesLeft = budget.bytesPerSec_ == 0 || byteTokens_ > 0.0;
    if (messagesLeft && bytesLeft)
    {
        messageTokens_ -= 1.0;
        // This may go below zero: at 1000 bytes per second, 3000 bytes on a full budget leave
        // -2000, and the next message passes only after slightly more than two seconds.
        byteTokens_ -= bytes;
        // A single accepted message does not end the stretch. A sender hovering at the limit, with
        // some messages passing between the drops, keeps its original start time.
        if (overBudget_ && nowMs - lastDropMs_ >= 1000)
            overBudget_ = false;
        return true;
    }
    ++droppedMessages_;
    // A drop a second or more after the previous one starts a new stretch, even if nothing passed
    // in between to clear the flag. The warning sits here so that a stretch logs it once, however
    // many messages are lost.
    if (!overBudget_ || nowMs - lastDropMs_ >= 1000)
    {
        overBudget_ = true;
        overBudgetSinceMs_ = nowMs;
        droppedSinceOver_ = 0;
        LogPeerWarning(Kelo::ToString("Client %s is over its budget of %u messages and %u bytes per second: "
                                      "its messages are dropped",
                                      ToString().c_str(), budget.messagesPerSec_, budget.bytesPerSec_));
    }
    ++droppedSinceOver_;
    lastDropMs_ = nowMs;
    return false;
}

// True once the stretch has lasted timeoutMs, or earlier when its drops exceed
// GROSS_EXCESS_SECONDS times the message rate. That early test needs a message limit. After a
// second without drops the answer is false, even while overBudget_ is still set.
bool Connection::StaysOverBudget(unsigned nowMs, unsigned timeoutMs, const IncomingBudget& budget) const
{
    if (!overBudget_ || nowMs - lastDropMs_ >= 1000)
        return false;
    const bool gross =
        budget.messagesPerSec_ &&
        droppedSinceOver_ > static_cast<unsigned long long>(budget.messagesPerSec_) * GROSS_EXCESS_SECONDS;
    return gross || nowMs - overBudgetSinceMs_ >= timeoutMs;
}

void Connection::LogPeerWarning(const std::string& line)
{
    const unsigned now = Time::GetSystemTime();
    // An expired window is closed first, so that this line opens a new one instead of being
    // counted against the old. Within a window LOG_BURST lines are written and the rest only
    // counted.
    FlushSuppressedLog(now, false);
    if (peerLogLines_ == 0)
        peerLogWindowMs_ = now;
    if (peerLogLines_ < LOG_BURST)
    {
        ++peerLogLines_;
        KELO_LOGWARNING(line);
    }
    else
        ++peerLogSuppressed_;
}

void Connection::FlushSuppressedLog(unsigned nowMs, bool force)
{
    if (peerLogLines_ == 0 || (!force && nowMs - peerLogWindowMs_ < LOG_WINDOW_MS))
        return;
    // The time is rounded up to whole seconds: a forced flush after 200 ms gives (200 + 999) /
    // 1000 = 1, not 0.
    if (peerLogSuppressed_)
        KELO_LOGWARNING(Kelo::ToString("Suppressed %u more warnings about %s in the last %u s", peerLogSuppressed_,
                                       ToString().c_str(), (nowMs - peerLogWindowMs_ + 999) / 1000));
    peerLogLines_ = 0;
    peerLogSuppressed_ = 0;
}

void Connection::UpdateStatistics(unsigned nowMs, unsigned logIntervalMs)
{
    FlushSuppressedLog(nowMs, false);
    const unsigned elapsed = nowMs - windowStartMs_;
    if (elapsed >= 1000)
    {
        // Rates use the time that really passed, since calls need not land on whole seconds: 3000
        // bytes in 1500 ms give 2000 per second. Until the next window closes, the getters keep
        // showing these values.
        const float seconds = static_cast<float>(elapsed) / 1000.0f;
        bytesInPerSec_ = static_cast<float>(windowBytesIn_) / seconds;
        bytesOutPerSec_ = static_cast<float>(windowBytesOut_) / seconds;
        packetsInPerSec_ = static_cast<float>(windowPacketsIn_) / seconds;
        packetsOutPerSec_ = static_cast<float>(windowPacketsOut_) / seconds;
        windowBytesIn_ = windowBytesOut_ = windowPacketsIn_ = windowPacketsOut_ = 0;
        windowStartMs_ = nowMs;
    }
    if (logStatistics_ && logIntervalMs && state_ == State::Connected && nowMs - lastLogMs_ >= logIntervalMs)
    {
        lastLogMs_ = nowMs;
        KELO_LOGINFO(GetStatisticsText());
    }
}

bool Connection::SendMessage(int msgID, bool reliable, bool inOrder, const VectorBuffer& msg)
{
    return SendMessage(msgID, reliable, inOrder, msg.GetData(), msg.GetSize());
}

bool Connection::SendMessage(int msgID, bool reliable, bool inOrder, const unsigned char* data, unsigned numBytes)
{
    // The bounds are cast to int so that a negative id compares as negative. The engine's own
    // messages go through SendEngineMessage, which skips this check.
    if (msgID < static_cast<int>(MSG_USER) || msgID > static_cast<int>(MSG_MAX_ID))
    {
        KELO_LOGERROR(Kelo::ToString("Can not send message id %d: ids below %u are reserved and the largest is %u",
                                     msgID, static_cast<unsigned>(MSG_USER), static_cast<unsigned>(MSG_MAX_ID)));
        return false;
    }
    return SendPacket(static_cast<unsigned>(msgID), reliable, inOrder, data, numBytes);
}

bool Connection::SendRemoteEvent(StringHash eventType, bool inOrder, const VariantMap& eventData)
{
    VectorBuffer buffer;
    NetworkProtocol::WriteRemoteEvent(buffer, eventType, eventData);
    return SendEngineMessage(MSG_REMOTEEVENT, true, inOrder, buffer.GetData(), buffer.GetSize());
}

bool Connection::SendEngineMessage(unsigned msgID, bool reliable, bool inOrder, const void* data, unsigned size)
{
    return SendPacket(msgID, reliable, inOrder, data, size);
}

// True means the message was queued here or accepted by ENet, not that it arrived. The size limit
// applies to the payload without its header.
bool Connection::SendPacket(unsigned msgID, bool reliable, bool inOrder, const void* data, unsigned size)
{
    if (size > NetworkProtocol::MAX_PAYLOAD_SIZE)
    {
        KELO_LOGERROR(Kelo::ToString("Can not send a message of %u bytes to %s: the limit is %u", size,
                                     ToString().c_str(), NetworkProtocol::MAX_PAYLOAD_SIZE));
        return false;
    }
    if (!peer_ || state_ == State::Disconnecting || state_ == State::Disconnected)
    {
        KELO_LOGWARNING("Can not send to " + ToString() + ": not connected");
        return false;
    }

    // ENet keeps order within a channel. Reliable messages that need no order get a channel of
    // their own, so that a lost one does not hold up the ordered ones. Unreliable messages share
    // one channel, where the unsequenced flag lets late packets through instead of having them
    // dropped.
    unsigned flags = 0;
    unsigned char channel = CHANNEL_UNRELIABLE;
    if (reliable)
    {
        flags = ENET_PACKET_FLAG_RELIABLE;
        channel = inOrder ? CHANNEL_RELIABLE_ORDERED : CHANNEL_RELIABLE_UNORDERED;
    }
    else if (!inOrder)
        flags = ENET_PACKET_FLAG_UNSEQUENCED;

    if (state_ == State::Connecting)
    {
        // Sent once the handshake completes, in the order they were queued.
        pending_.push_back({channel, flags, NetworkProtocol::Encode(msgID, data, size)});
        return true;
    }

    // Created without data, the packet only reserves room; header and payload are then written
    // straight into it.
    ENetPacket* packet = enet_packet_create(nullptr, NetworkProtocol::HEADER_SIZE + size, flags);
    if (!packet)
        return false;
    NetworkProtocol::WriteHeader(packet->data, msgID, size);
    // An empty message may come with a null pointer, which memcpy must not get even for zero
    // bytes.
    if (size)
        std::memcpy(packet->data + NetworkProtocol::HEADER_SIZE, data, size);
    if (enet_peer_send(peer_, channel, packet) < 0)
    {
        // ENet owns the packet only once the send succeeds; until then it is ours to destroy. The
        // counters below therefore cover accepted packets only.
        enet_packet_destroy(packet);
        KELO_LOGWARNING("Could not send to " + ToString());
        return false;
    }
    const unsigned total = NetworkProtocol::HEADER_SIZE + size;
    bytesOut_ += total;
    windowBytesOut_ += total;
    ++packetsOut_;
    ++windowPacketsOut_;
    return true;
}

void Connection::OnConnected()
{
    // The state has to change first: while Connecting, SendPacket would put the identity into
    // pending_ behind the messages already there.
    state_ = State::Connected;
    ReadPeerAddress();
    if (Scene* scene = scene_.Get())
        replicationReceiver_ = new ReplicationReceiver(context_, this, scene);
    VectorBuffer identity;
    identity.WriteVariantMap(identity_);
    // Sent before the queue on the reliable ordered channel, so the server gets the identity ahead
    // of queued messages on that channel. The other channels give no such promise.
    SendEngineMessage(MSG_IDENTITY, true, true, identity.GetData(), identity.GetSize());
    std::vector<QueuedPacket> queued;
    queued.swap(pending_);
    for (QueuedPacket& p : queued)
    {
        // Queued data already carries its header, so it goes to ENet directly with the channel and
        // flags chosen when it was queued. One that fails is skipped and the rest still go out.
        ENetPacket* packet = enet_packet_create(p.data_.data(), p.data_.size(), p.flags_);
        if (!packet)
            continue;
        if (enet_peer_send(peer_, p.channel_, packet) < 0)
        {
            enet_packet_destroy(packet);
            continue;
        }
        bytesOut_ += p.data_.size();
        windowBytesOut_ += p.data_.size();
        ++packetsOut_;
        ++windowPacketsOut_;
    }
}

void Connection::OnDisconnected()
{
    // Forced, because the current window may still be open and its count of suppressed warnings
    // would otherwise go unreported.
    FlushSuppressedLog(Time::GetSystemTime(), true);
    // The peer belongs to the ENet host, so it is detached here and not freed. Its user pointer is
    // cleared so that it does not keep pointing to this connection.
    if (peer_)
        peer_->data = nullptr;
    peer_ = nullptr;
    state_ = State::Disconnected;
    pending_.clear();
    replicationSender_.reset();
    replicationReceiver_.Reset();
}

void Connection::Disconnect()
{
    // The client's link to its server is torn down by Network, which owns the client host.
    if (!isClient_)
    {
        auto* network = GetSubsystem<Network>();
        if (network && network->GetServerConnection() == this)
        {
            network->Disconnect();
            return;
        }
    }
    if (!peer_ || state_ != State::Connected)
        return;
    // Disconnecting drops ENet's unsent queue, so push out what is already queued first.
    enet_host_flush(peer_->host);
    enet_peer_disconnect(peer_, 0);
    // enet_peer_disconnect only queues its command for a connected peer; this second flush sends
    // it. From here on SendPacket refuses messages and ProcessPacket ignores them, until
    // OnDisconnected lets go of the peer.
    enet_host_flush(peer_->host);
    state_ = State::Disconnecting;
}

void Connection::SendClientUpdate()
{
    if (state_ != State::Connected || isClient_)
        return;
    ++timeStamp_;
    VectorBuffer buffer;
    NetworkProtocol::WriteControls(buffer, timeStamp_, controls_, position_, rotation_);
    // Only the newest record matters: unreliable, and ENet drops ones that arrive out of order.
    SendEngineMessage(MSG_CONTROLS, false, true, buffer.GetData(), buffer.GetSize());
}

bool Connection::ProcessPacket(const unsigned char* data, std::size_t size, std::string& reason)
{
    NetworkProtocol::DecodedMessage message;
    const NetworkProtocol::DecodeError error = NetworkProtocol::Decode(data, size, message);
    if (error != NetworkProtocol::DecodeError::None)
    {
        reason = NetworkProtocol::DescribeError(error);
        return false;
    }
    if (state_ != State::Connected)
        return true; // closing: whatever still arrives is of no interest

    // Only packets that decoded and arrived while connected are counted, at their full size with
    // the header.
    bytesIn_ += size;
    windowBytesIn_ += size;
    ++packetsIn_;
    ++windowPacketsIn_;

    switch (message.id_)
    {
    case MSG_IDENTITY:
        return ProcessIdentity(message.data_, message.size_, reason);
    case MSG_CONTROLS:
        return ProcessControls(message.data_, message.size_, reason);
    case MSG_REMOTEEVENT:
        return ProcessRemoteEvent(message.data_, message.size_, reason);
    case MSG_REMOTENODEEVENT:
        // Remote node events are not built yet: a newer peer may send them; they are skipped.
        KELO_LOGDEBUG(Kelo::ToString("Skipped remote node event from %s", ToString().c_str()));
        return true;
    case MSG_LOADSCENE:
    case MSG_SCENELOADED:
    case MSG_CREATENODE:
    case MSG_NODEDELTAUPDATE:
    case MSG_NODELATESTDATA:
    case MSG_REMOVENODE:
    case MSG_CREATECOMPONENT:
    case MSG_COMPONENTDELTAUPDATE:
    case MSG_COMPONENTLATESTDATA:
    case MSG_REMOVECOMPONENT:
        return ProcessReplication(message.id_, message.data_, message.size_, reason);
    default:
        break;
    }

    // Ids without a case above are raised as an event, with the payload passed on as raw bytes for
    // the handler to interpret.
    VariantMap& eventData = GetEventDataMap();
    eventData[NetworkMessage::P_CONNECTION] = this;
    eventData[NetworkMessage::P_MESSAGEID] = static_cast<int>(message.id_);
    eventData[NetworkMessage::P_DATA] = VariantBuffer(message.data_, message.data_ + message.size_);
    SendEvent(E_NETWORKMESSAGE, eventData);
    return true;
}

bool Connection::ProcessIdentity(const unsigned char* data, unsigned size, std::string& reason)
{
    if (!isClient_)
    {
        reason = "identity message from the server";
        return false;
    }
    auto* network = GetSubsystem<Network>();
    // The identity stays for the life of the connection: its size is bounded on its own.
    const unsigned maxSize = network ? network->GetMaxIdentitySize() : NetworkProtocol::MAX_PAYLOAD_SIZE;
    if (size > maxSize)
    {
        reason = Kelo::ToString("identity of %u bytes, the limit is %u", size, maxSize);
        return false;
    }
    // Checked on the raw bytes before ReadIdentity builds the map, because a short message can
    // describe far more data than it carries.
    if (!NetworkProtocol::FitsDecodedLimit(data, size))
    {
        reason = "identity too large once decoded";
        return false;
    }
    MemoryBuffer buffer(data, size);
    VariantMap identity;
    if (!NetworkProtocol::ReadIdentity(buffer, identity))
    {
        reason = "malformed identity";
        return false;
    }
    identity_ = std::move(identity);

    // A handler may release the last other reference to this connection; self keeps it alive for
    // the code after the event. The identity is stored beforehand so that handlers can read it,
    // and P_ALLOW starts as true, so a client is accepted unless a handler refuses it.
    SharedPtr<Connection> self(this);
    VariantMap& eventData = GetEventDataMap();
    eventData[ClientIdentity::P_CONNECTION] = this;
    eventData[ClientIdentity::P_ALLOW] = true;
    if (network)
        network->SendEvent(E_CLIENTIDENTITY, eventData);
    if (!eventData[ClientIdentity::P_ALLOW].GetBool())
    {
        KELO_LOGINFO("Refused client " + ToString());
        Disconnect();
    }
    // A refusal is no protocol error, so this is true in both cases.
    return true;
}

bool Connection::ProcessControls(const unsigned char* data, unsigned size, std::string& reason)
{
    if (!isClient_)
    {
        reason = "controls message from the server";
        return false;
    }
    // Only the map at the end varies in size, so only that part is measured. A message too short
    // to reach it is left to ReadControls.
    if (size > NetworkProtocol::CONTROLS_MAP_OFFSET &&
        !NetworkProtocol::FitsDecodedLimit(data + NetworkProtocol::CONTROLS_MAP_OFFSET,
                                           size - NetworkProtocol::CONTROLS_MAP_OFFSET))
    {
        reason = "controls too large once decoded";
        return false;
    }
    MemoryBuffer buffer(data, size);
    NetworkProtocol::ControlsUpdate update;
    if (!NetworkProtocol::ReadControls(buffer, update))
    {
        reason = "malformed controls";
        return false;
    }
    // Nothing is changed until the whole record has been read, so a malformed one leaves the
    // earlier state intact. The old controls are kept for comparison, for instance to see which
    // buttons have just gone down.
    previousControls_ = controls_;
    controls_.buttons_ = update.buttons_;
    controls_.yaw_ = update.yaw_;
    controls_.pitch_ = update.pitch_;
    controls_.extraData_ = std::move(update.extraData_);
    timeStamp_ = update.timeStamp_;
    position_ = update.position_;
    rotation_ = update.rotation_;

    VariantMap& eventData = GetEventDataMap();
    eventData[NetworkControls::P_CONNECTION] = this;
    SendEvent(E_NETWORKCONTROLS, eventData);
    return true;
}

bool Connection::ProcessReplication(unsigned msgID, const unsigned char* data, unsigned size, std::string& reason)
{
    if (msgID == MSG_SCENELOADED)
    {
        // The only replication message a client sends: an empty answer to the scene's attributes.
        if (!isClient_)
        {
            reason = "scene-loaded message from the server";
            return false;
        }
        if (size != 0)
        {
            reason = "malformed scene-loaded message";
            return false;
        }
        sceneLoaded_ = true;
        return true;
    }
    // The server owns the scene: a client never replicates anything to it.
    if (isClient_)
    {
        reason = "scene replication from a client";
        return false;
    }
    if (!replicationReceiver_)
        return true; // connected without a scene: replication has nowhere to go
    // The extra reference keeps the receiver alive if processing leads to OnDisconnected, which
    // resets the member.
    SharedPtr<ReplicationReceiver> receiver = replicationReceiver_;
    return receiver->Process(msgID, data, size, reason);
}

bool Connection::ProcessRemoteEvent(const unsigned char* data, unsigned size, std::string& reason)
{
    if (size > NetworkProtocol::REMOTEEVENT_MAP_OFFSET &&
        !NetworkProtocol::FitsDecodedLimit(data + NetworkProtocol::REMOTEEVENT_MAP_OFFSET,
                                           size - NetworkProtocol::REMOTEEVENT_MAP_OFFSET))
    {
        reason = "remote event too large once decoded";
        return false;
    }
    MemoryBuffer buffer(data, size);
    StringHash eventType;
    VariantMap eventData;
    if (!NetworkProtocol::ReadRemoteEvent(buffer, eventType, eventData))
    {
        reason = "malformed remote event";
        return false;
    }
    auto* network = GetSubsystem<Network>();
    if (!network || !network->CheckRemoteEvent(eventType))
    {
        // Not an offence: the peer may just be newer. The event is never raised.
        LogPeerWarning("Dropped remote event " + eventType.ToDebugString() + " from " + ToString() +
                       ": not registered");
        return true;
    }
    // The check above asks whether the event is registered at all, this one whether it may come
    // from that side; !isClient_ is true when the server sent it. A refusal is logged and dropped
    // without being reported as an error.
    if (!network->CheckRemoteEvent(eventType, !isClient_))
    {
        LogPeerWarning("Dropped remote event " + eventType.ToDebugString() + " from " + ToString() +
                       (isClient_ ? ": accepted only from the server" : ": accepted only from clients"));
        return true;
    }
    // Written after decoding, so it replaces anything the peer sent under the same key and
    // handlers see the real sender.
    eventData[RemoteEventData::P_CONNECTION] = this;
    SendEvent(eventType, eventData);
    return true;
}

} // namespace Kelo
