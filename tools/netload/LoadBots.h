#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NetLoad
{

using Clock = std::chrono::steady_clock;

/// The chat's message id (one string, u32 length then the bytes).
constexpr unsigned MSG_CHAT = 32;

/// A chat message payload: the string in the message buffer's encoding.
std::vector<unsigned char> ChatPayload(const std::string& text);
/// A whole packet (header and payload) as the network layer frames it.
std::vector<unsigned char> Frame(unsigned id, const std::vector<unsigned char>& payload);

/// One client of the chat server: its own ENet host bound to a loopback address, so that tests of
/// the per-address limit can tell clients apart.
class Bot
{
public:
    explicit Bot(const std::string& bindAddress);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    bool Connect(const ENetAddress& server);
    /// Handles everything that arrived; chat lines go to onChat when given.
    void Service(unsigned timeoutMs, const std::function<void(const std::string&)>& onChat = {});
    /// Queue one framed packet; false once the connection is gone.
    bool Send(const std::vector<unsigned char>& packet, enet_uint32 flags, enet_uint8 channel);
    void Flush();

    bool IsConnected() const { return connected_; }
    bool WasDisconnected() const { return disconnected_; }
    std::size_t GetReceived() const { return received_; }
    ENetHost* GetHost() const { return host_; }

private:
    ENetHost* host_{};
    ENetPeer* peer_{};
    bool connected_{};
    bool disconnected_{};
    std::size_t received_{};
};

/// What one bot does in each pass of its thread: send what is due. `now` is the pass's time.
using Behaviour = std::function<void(Bot& bot, Clock::time_point now)>;

struct BotSpec
{
    std::string bindAddress;
    Behaviour behaviour;
    /// 0: the bot reads all the time; otherwise it services its host only this often.
    unsigned readIntervalMs{};
    /// Full-speed floods do not sleep between passes.
    bool fullSpeed{};
};

struct BotGroup
{
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<BotSpec> specs;
    /// Connects every bot and waits up to waitMs for the handshakes; returns how many connected.
    std::size_t ConnectAll(const ENetAddress& server, unsigned waitMs);
    /// Runs every bot's behaviour on a few threads until the deadline.
    void Run(Clock::time_point until, unsigned threads);
    std::size_t CountDisconnected() const;
};

/// The legitimate client: sends "probe N" lines at a steady rate and times their relayed copies.
class Probe
{
public:
    explicit Probe(const ENetAddress& server);
    bool Connect(unsigned waitMs);
    /// Runs on its own thread until Stop; then keeps listening for late copies for drainMs.
    void Start(unsigned intervalMs);
    void Stop(unsigned drainMs);

    std::size_t GetSent() const { return sent_; }
    /// Round trips in milliseconds of the probes that came back.
    const std::vector<double>& GetRoundTrips() const { return roundTrips_; }
    bool WasDisconnected() const { return bot_.WasDisconnected(); }

private:
    void Loop(unsigned intervalMs);

    ENetAddress server_;
    Bot bot_;
    std::atomic<bool> stopSending_{};
    std::atomic<bool> exit_{};
    std::vector<Clock::time_point> sentAt_;
    std::vector<double> roundTrips_;
    std::size_t sent_{};
    std::unique_ptr<std::thread> thread_;
};

} // namespace NetLoad
