/*
 * Drives ENet clients against a chat server and times how quickly lines come back. A Bot owns one
 * host with one peer, and its connection state changes inside Service, so a caller has to keep
 * servicing after Connect before Send accepts packets. BotGroup deals its bots out to worker
 * threads by index, so one thread alone touches a given bot while Run lasts. Probe runs a bot on
 * its own thread, stamps numbered lines as they leave and matches the copies by number. Its order
 * is Connect, Start, Stop, and its results are ready once Stop has joined the thread.
 */
#include "LoadBots.h"

#include "network/NetworkProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace NetLoad
{

std::vector<unsigned char> ChatPayload(const std::string& text)
{
    // Four length bytes in the machine's own byte order, then the text without a terminator:
    // "probe 7" gives 11 bytes, the first four holding 7.
    std::vector<unsigned char> payload(4 + text.size());
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(payload.data(), &length, 4);
    std::memcpy(payload.data() + 4, text.data(), text.size());
    return payload;
}

std::vector<unsigned char> Frame(unsigned id, const std::vector<unsigned char>& payload)
{
    return Kelo::NetworkProtocol::Encode(id, payload.data(), static_cast<unsigned>(payload.size()));
}

Bot::Bot(const std::string& bindAddress)
{
    ENetAddress local{};
    enet_address_set_host_ip(&local, bindAddress.c_str());
    // Port 0 lets the system choose a free port, so many bots can share one address.
    local.port = 0;
    host_ = enet_host_create(&local, 1, 3, 0, 0);
    if (host_)
    {
        host_->maximumPacketSize = 64u * 1024u * 1024u;
        host_->maximumWaitingData = 64u * 1024u * 1024u;
    }
}

Bot::~Bot()
{
    if (host_)
    {
        // The immediate disconnect tells the server without waiting for an answer, which would
        // never be read because the host is destroyed next.
        if (peer_ && connected_)
            enet_peer_disconnect_now(peer_, 0);
        enet_host_destroy(host_);
    }
}

bool Bot::Connect(const ENetAddress& server)
{
    if (!host_)
        return false;
    peer_ = enet_host_connect(host_, &server, 3, 0);
    if (!peer_)
        return false;
    // Connecting only queues the handshake; the flush sends it. True means the attempt began, and
    // the CONNECT event in Service completes it.
    enet_host_flush(host_);
    return true;
}

void Bot::Service(unsigned timeoutMs, const std::function<void(const std::string&)>& onChat)
{
    if (!host_)
        return;
    ENetEvent event;
    while (enet_host_service(host_, &event, timeoutMs) > 0)
    {
        // Only the first call may wait. Later ones poll, so Service(5) waits up to 5 ms for a
        // first event, then drains what is there and returns.
        timeoutMs = 0;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            connected_ = true;
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            // A handshake that times out also ends here, so disconnected_ can be set on a bot that
            // never connected. It is never cleared again.
            connected_ = false;
            disconnected_ = true;
            peer_ = nullptr;
            break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            ++received_;
            Kelo::NetworkProtocol::DecodedMessage message;
            if (onChat &&
                Kelo::NetworkProtocol::Decode(event.packet->data, event.packet->dataLength, message) ==
                    Kelo::NetworkProtocol::DecodeError::None &&
                message.id_ == MSG_CHAT && message.size_ >= 4)
            {
                std::uint32_t length = 0;
                std::memcpy(&length, message.data_, 4);
                // Subtracting cannot wrap, since size_ is at least 4 here, while adding 4 to a
                // huge length could. A message of 11 bytes allows a length up to 7.
                if (length <= message.size_ - 4)
                    onChat(std::string(reinterpret_cast<const char*>(message.data_) + 4, length));
            }
            enet_packet_destroy(event.packet);
            break;
        }
        default:
            break;
        }
    }
}

bool Bot::Send(const std::vector<unsigned char>& packet, enet_uint32 flags, enet_uint8 channel)
{
    if (!peer_ || !connected_)
        return false;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flags);
    if (!p)
        return false;
    // ENet owns the packet once it is queued; after a failed send it still belongs to this method.
    if (enet_peer_send(peer_, channel, p) < 0)
    {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

void Bot::Flush()
{
    if (host_)
        enet_host_flush(host_);
}

std::size_t BotGroup::ConnectAll(const ENetAddress& server, unsigned waitMs)
{
    for (auto& bot : bots)
        bot->Connect(server);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
    std::size_t connected = 0;
    while (Clock::now() < until)
    {
        connected = 0;
        for (auto& bot : bots)
        {
            bot->Service(0);
            connected += bot->IsConnected();
        }
        // An empty group matches at once with 0 of 0, so it costs no waiting.
        if (connected == bots.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return connected;
}

void BotGroup::Run(Clock::time_point until, unsigned threads)
{
    // At least one worker runs even without bots, so an empty group still lasts until the
    // deadline. With 32 bots and 4 threads, worker 1 takes bots 1, 5, 9 and so on up to 29.
    threads = std::max(1u, std::min(threads, static_cast<unsigned>(bots.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [this, t, threads, until]
            {
                std::vector<Clock::time_point> lastRead(bots.size(), Clock::now());
                bool anyFullSpeed = false;
                for (std::size_t i = t; i < bots.size(); i += threads)
                    anyFullSpeed = anyFullSpeed || specs[i].fullSpeed;
                while (Clock::now() < until)
                {
                    const Clock::time_point now = Clock::now();
                    for (std::size_t i = t; i < bots.size(); i += threads)
                    {
                        Bot& bot = *bots[i];
                        const BotSpec& spec = specs[i];
                        if (spec.behaviour && bot.IsConnected())
                            spec.behaviour(bot, now);
                        // Between reads a slow bot only flushes: its queued packets go out, but
                        // arrived data stays unread until the interval has passed.
                        if (spec.readIntervalMs == 0 ||
                            now - lastRead[i] >= std::chrono::milliseconds(spec.readIntervalMs))
                        {
                            bot.Service(0);
                            lastRead[i] = now;
                        }
                        else
                            bot.Flush();
                    }
                    if (!anyFullSpeed)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    for (std::thread& w : workers)
        w.join();
}

std::size_t BotGroup::CountDisconnected() const
{
    std::size_t n = 0;
    for (const auto& bot : bots)
        n += bot->WasDisconnected();
    return n;
}

Probe::Probe(const ENetAddress& server) : server_(server), bot_("127.0.0.254")
{
}

bool Probe::Connect(unsigned waitMs)
{
    if (!bot_.Connect(server_))
        return false;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!bot_.IsConnected() && !bot_.WasDisconnected() && Clock::now() < until)
        bot_.Service(5);
    return bot_.IsConnected();
}

void Probe::Start(unsigned intervalMs)
{
    thread_ = std::make_unique<std::thread>([this, intervalMs] { Loop(intervalMs); });
}

void Probe::Stop(unsigned drainMs)
{
    // The order matters: new probes stop first, Loop goes on listening for drainMs, and only then
    // is it told to leave.
    stopSending_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(drainMs));
    exit_ = true;
    if (thread_)
        thread_->join();
    thread_.reset();
}

void Probe::Loop(unsigned intervalMs)
{
    const std::string marker = " probe ";
    auto onChat = [&](const std::string& line)
    {
        // The relayed line needs text before the marker. In "x: probe 12" the marker starts at 2,
        // the digits at 2 + 7 = 9, and the index is 12.
        const std::size_t at = line.rfind(marker);
        if (at == std::string::npos)
            return;
        const std::size_t index = std::strtoul(line.c_str() + at + marker.size(), nullptr, 10);
        if (index < sentAt_.size())
        {
            roundTrips_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt_[index]).count());
            if (getenv("NETLOAD_DEBUG") && roundTrips_.back() > 100)
                fprintf(stderr, "probe %zu sent at %.3f took %.1f\n", index,
                        std::chrono::duration<double>(sentAt_[index] - sentAt_[0]).count(), roundTrips_.back());
        }
    };
    Clock::time_point next = Clock::now();
    while (!exit_)
    {
        if (!stopSending_ && Clock::now() >= next && bot_.IsConnected())
        {
            const std::string text = "probe " + std::to_string(sentAt_.size());
            // The number in the text is this entry's index, so it is read before the push.
            sentAt_.push_back(Clock::now());
            ++sent_;
            bot_.Send(Frame(MSG_CHAT, ChatPayload(text)), ENET_PACKET_FLAG_RELIABLE, 0);
            bot_.Flush();
            // Counting from the schedule, not from now, keeps the average rate: after a stall the
            // overdue probes go out on the following passes.
            next += std::chrono::milliseconds(intervalMs);
        }
        bot_.Service(1, onChat);
    }
}

} // namespace NetLoad
