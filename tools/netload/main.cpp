// kelo-netload: a bounded load and abuse run against the Chat sample's server on 127.0.0.1.
//
// Every case starts a fresh headless Chat server (a child process that presses "Start Server"),
// connects a legitimate client that sends a probe line every 20 ms and times its relayed copy,
// then runs the case's clients for a fixed time. It reports the server's CPU and memory and the
// probe's round trips and delivered fraction. Only loopback addresses are used; every loop has a
// deadline, and the server child is stopped by its process id at the end of each case.
//
// For a closer look: NETLOAD_SERVER_LOG=FILE keeps the server's log, NETLOAD_DEBUG=1 prints every
// probe whose round trip took longer than 100 ms with the time it was sent.

#include "LoadBots.h"
#include "ServerProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace NetLoad;

namespace
{

constexpr unsigned short CHAT_PORT = 2345;
constexpr unsigned PROBE_INTERVAL_MS = 20;
constexpr unsigned MSG_CONTROLS = 2;
constexpr unsigned MSG_REMOTEEVENT = 3;
constexpr unsigned MSG_IDENTITY = 1;

std::string Loopback(unsigned last)
{
    return "127.0.0." + std::to_string(last);
}

/// A printable line of exactly `length` bytes that names its sender and number.
std::string ChatterLine(unsigned bot, unsigned index, std::size_t length)
{
    std::string line = "chatter " + std::to_string(bot) + " line " + std::to_string(index) + " ";
    while (line.size() < length)
        line += static_cast<char>('a' + line.size() % 26);
    // Cuts the line when the prefix alone is longer than the wanted length.
    line.resize(length);
    return line;
}

/// Sends `perPass` copies of one packet per pass, at most `perSecond` in each second.
Behaviour Flood(std::vector<unsigned char> packet, enet_uint32 flags, enet_uint8 channel, unsigned perPass,
                unsigned perSecond)
{
    struct State
    {
        Clock::time_point windowStart{Clock::now()};
        unsigned sentInWindow{};
    };
    // The lambda's own captures are const and std::function may copy it, so the counters live
    // behind a shared pointer. No lock is needed, as one worker runs a bot's behaviour.
    auto state = std::make_shared<State>();
    return [=](Bot& bot, Clock::time_point now)
    {
        // Unused allowance is dropped with the old window, so a slow second is not made up for
        // later.
        if (now - state->windowStart >= std::chrono::seconds(1))
        {
            state->windowStart = now;
            state->sentInWindow = 0;
        }
        // With 50 per pass and 20000 per second, 400 passes use up the window and the rest send
        // nothing. A refused packet leaves the loop before it is counted.
        for (unsigned i = 0; i < perPass && state->sentInWindow < perSecond; ++i, ++state->sentInWindow)
            if (!bot.Send(packet, flags, channel))
                break;
        bot.Flush();
    };
}

/// Sends one reliable chat line every intervalMs.
Behaviour Chatter(unsigned botIndex, std::size_t lineLength, unsigned intervalMs)
{
    struct State
    {
        Clock::time_point next{Clock::now()};
        unsigned index{};
    };
    auto state = std::make_shared<State>();
    return [=](Bot& bot, Clock::time_point now)
    {
        bool sent = false;
        // Catches up on lines that fell due since the last pass: at 1 ms intervals, a pass that
        // comes 5 ms later sends about five. The schedule starts when the case is built, so time
        // spent connecting is caught up as well.
        while (now >= state->next)
        {
            bot.Send(Frame(MSG_CHAT, ChatPayload(ChatterLine(botIndex, state->index++, lineLength))),
                     ENET_PACKET_FLAG_RELIABLE, 0);
            state->next += std::chrono::milliseconds(intervalMs);
            sent = true;
        }
        if (sent)
            bot.Flush();
    };
}

/// Sends the packet once, reliably, as soon as the bot is connected.
Behaviour Once(std::vector<unsigned char> packet)
{
    auto done = std::make_shared<bool>(false);
    return [=](Bot& bot, Clock::time_point)
    {
        // The flag takes the result of Send, so a refused packet is tried again on the next pass.
        if (*done)
            return;
        *done = bot.Send(packet, ENET_PACKET_FLAG_RELIABLE, 0);
        bot.Flush();
    };
}

std::vector<unsigned char> ControlsPayload()
{
    std::vector<unsigned char> p(45, 0);
    const float one = 1.0f;
    // Bytes 29 to 32 are the only ones set. With the other components zero, this makes the
    // rotation the identity.
    std::memcpy(p.data() + 29, &one, 4); // quaternion w
    return p;
}

std::vector<unsigned char> RemoteEventPayload()
{
    std::vector<unsigned char> p(8, 0);
    const std::uint32_t type = 0x1234567u;
    std::memcpy(p.data(), &type, 4);
    return p;
}

/// A chat payload whose string length runs past the message.
std::vector<unsigned char> MalformedChatPayload()
{
    std::vector<unsigned char> p(6, 'x');
    // The prefix claims 1000 bytes while only two follow it in the 6-byte payload.
    const std::uint32_t length = 1000;
    std::memcpy(p.data(), &length, 4);
    return p;
}

/// An identity VariantMap of the largest payload made of the smallest entries (key, empty value).
std::vector<unsigned char> HugeIdentityPayload()
{
    // 4 MiB less the 4-byte count, in entries of 5 bytes, gives 838860 entries, and 4 + 838860 * 5
    // is exactly 4194304 bytes.
    const std::uint32_t count = (4u * 1024u * 1024u - 4u) / 5u;
    std::vector<unsigned char> p(4 + static_cast<std::size_t>(count) * 5, 0);
    std::memcpy(p.data(), &count, 4);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Multiplying by an odd number modulo 2^32 maps different indices to different keys, so no
        // two entries share one. The fifth byte of an entry stays zero.
        const std::uint32_t key = i * 2654435761u + 1u;
        std::memcpy(p.data() + 4 + static_cast<std::size_t>(i) * 5, &key, 4);
    }
    return p;
}

// What a case's build function fills in and RunCase then uses. It owns the bots, so they live
// until RunCase returns and are still there when the extra check runs.
struct CaseSetup
{
    BotGroup group;
    unsigned threads{1};
    /// Extra check after the run; returns a note for the table.
    std::function<std::string(BotGroup&, const ENetAddress&)> after;
};

// Holds a recipe rather than bots: build is called when the case's turn comes, so listing the
// cases opens no sockets.
struct Case
{
    const char* name;
    unsigned seconds;
    std::function<void(CaseSetup&)> build;
};

void AddBot(CaseSetup& setup, const std::string& address, Behaviour behaviour, bool fullSpeed = false,
            unsigned readIntervalMs = 0)
{
    // Bots and specs are appended together because BotGroup::Run pairs them by index; adding to
    // one alone would give bots the wrong behaviour.
    setup.group.bots.push_back(std::make_unique<Bot>(address));
    setup.group.specs.push_back({address, std::move(behaviour), readIntervalMs, fullSpeed});
}

std::vector<Case> MakeCases()
{
    std::vector<Case> cases;
    // Without clients, Run merely waits out the four seconds, which gives the figures to compare
    // the other cases with.
    cases.push_back({"baseline (probe alone)", 4, [](CaseSetup&) {}});
    cases.push_back(
        {"flood: unsequenced lines", 6,
         [](CaseSetup& s)
         {
             // Full speed keeps the worker from sleeping between passes, so 100 packets a pass can
             // approach the cap of 400000 a second.
             AddBot(s, Loopback(1),
                    Flood(Frame(MSG_CHAT, ChatPayload("flood")), ENET_PACKET_FLAG_UNSEQUENCED, 2, 100, 400000), true);
         }});
    cases.push_back({"flood: reliable lines", 6,
                     [](CaseSetup& s)
                     {
                         // ENet keeps reliable packets until they are acknowledged, so this lower
                         // cap also limits what can pile up in the bot itself.
                         AddBot(s, Loopback(1),
                                Flood(Frame(MSG_CHAT, ChatPayload("flood")), ENET_PACKET_FLAG_RELIABLE, 0, 50, 20000),
                                true);
                     }});
    // The worker sleeps at least 1 ms between passes, so the rate of 1000 lines depends on Chatter
    // catching up on overdue ones.
    cases.push_back({"over budget: 1000 lines/s", 6, [](CaseSetup& s) { AddBot(s, Loopback(1), Chatter(0, 40, 1)); }});
    cases.push_back(
        {"flood: controls", 6,
         [](CaseSetup& s)
         {
             AddBot(s, Loopback(1),
                    Flood(Frame(MSG_CONTROLS, ControlsPayload()), ENET_PACKET_FLAG_UNSEQUENCED, 2, 100, 400000), true);
         }});
    cases.push_back(
        {"flood: unregistered remote events", 6,
         [](CaseSetup& s)
         {
             AddBot(s, Loopback(1),
                    Flood(Frame(MSG_REMOTEEVENT, RemoteEventPayload()), ENET_PACKET_FLAG_UNSEQUENCED, 2, 100, 400000),
                    true);
         }});
    cases.push_back(
        {"flood: malformed lines", 6,
         [](CaseSetup& s)
         {
             AddBot(s, Loopback(1),
                    Flood(Frame(MSG_CHAT, MalformedChatPayload()), ENET_PACKET_FLAG_UNSEQUENCED, 2, 100, 400000), true);
         }});
    cases.push_back({"huge lines: 1 MiB each second", 6,
                     [](CaseSetup& s)
                     {
                         std::string line(1024 * 1024, 'w');
                         // A space at every eighth byte splits the 1 MiB line into 131072 words of
                         // seven letters instead of one unbroken run.
                         for (std::size_t i = 0; i < line.size(); i += 8)
                             line[i] = ' ';
                         AddBot(s, Loopback(1),
                                Flood(Frame(MSG_CHAT, ChatPayload(line)), ENET_PACKET_FLAG_RELIABLE, 0, 1, 1));
                     }});
    cases.push_back({"huge identities: 8 x 4 MiB", 6,
                     [](CaseSetup& s)
                     {
                         // Framed once and copied into the eight behaviours, so the large map is
                         // not built again for each bot.
                         const std::vector<unsigned char> identity = Frame(MSG_IDENTITY, HugeIdentityPayload());
                         for (int i = 0; i < 8; ++i)
                             AddBot(s, Loopback(1), Once(identity));
                     }});
    cases.push_back({"slow readers: 4 reading every 3 s, 16 chatting", 16,
                     [](CaseSetup& s)
                     {
                         // These bots have no behaviour and leave arrived data unread for 3
                         // seconds at a time, while the 16 others offer 16 * 50 = 800 lines of
                         // 1000 bytes a second. The 16-second run covers five such intervals.
                         for (unsigned i = 0; i < 4; ++i)
                             AddBot(s, Loopback(1), {}, false, 3000);
                         for (unsigned i = 0; i < 16; ++i)
                             AddBot(s, Loopback(2 + i), Chatter(i, 1000, 20));
                         s.threads = 2;
                     }});
    cases.push_back({"slot exhaustion: 130 from one address", 4,
                     [](CaseSetup& s)
                     {
                         // Idle bots that just hold their connections, all from the same address.
                         for (unsigned i = 0; i < 130; ++i)
                             AddBot(s, Loopback(1), {});
                         s.after = [](BotGroup&, const ENetAddress& server)
                         {
                             Bot late(Loopback(3));
                             late.Connect(server);
                             const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
                             while (!late.IsConnected() && Clock::now() < until)
                                 late.Service(5);
                             return std::string("client from another address ") +
                                    (late.IsConnected() ? "connected" : "could not connect");
                         };
                     }});
    cases.push_back({"32 clients x 50 lines/s of 1 KB", 8,
                     [](CaseSetup& s)
                     {
                         for (unsigned i = 0; i < 32; ++i)
                             AddBot(s, Loopback(2 + i), Chatter(i, 1000, 20));
                         s.threads = 4;
                     }});
    return cases;
}

// The figures for one table row. RunCase sets ok as its last step, so an early return leaves it
// false and main prints the note with dashes for the figures.
struct Result
{
    double cpuPercent{};
    double peakMiB{};
    double endMiB{};
    double p50{}, p99{}, max{};
    double delivered{};
    bool probeDropped{};
    std::size_t connected{}, total{}, dropped{};
    std::string note;
    bool ok{};
};

double Percentile(std::vector<double> values, double p)
{
    // Needed before size() - 1, which would wrap around on an empty list.
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest position: for five values, 0.5 gives 0.5 * 4 + 0.5 = 2.5, so index 2,
    // the middle one, and 0.99 gives index 4, the largest.
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

Result RunCase(const Case& c, const std::string& samples, const std::string& workDir)
{
    Result r;
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = CHAT_PORT;

    // Declared before the probe and the bots, so on an early return the clients are destroyed
    // first, and then the destructor stops the child.
    ServerProcess process(samples, workDir);
    // The 30 extra seconds cover the waits around the run: up to 8 for the probe, 0.5 to settle, 3
    // to connect, 1.5 to drain and 3 for an extra check make 16.
    if (!process.Start(static_cast<int>(c.seconds) + 30))
    {
        r.note = "could not start the server";
        return r;
    }
    Probe probe(server);
    // The child may still be starting up; ENet repeats the handshake meanwhile, hence the long
    // wait.
    if (!probe.Connect(8000))
    {
        r.note = "the probe could not connect (is port 2345 free?)";
        return r;
    }
    // Let the server settle after start-up before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    CaseSetup setup;
    // The bots are made only now, with the probe already connected, so a case that fills the
    // server cannot keep the probe out.
    c.build(setup);
    r.total = setup.group.bots.size();
    r.connected = setup.group.ConnectAll(server, 3000);

    probe.Start(PROBE_INTERVAL_MS);
    // Taken after start-up and connecting, so their CPU time is left out of the result.
    const double cpu0 = process.GetCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    setup.group.Run(t0 + std::chrono::seconds(c.seconds), setup.threads);
    probe.Stop(1500);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // The span includes the 1.5 s drain. 100 means one core fully busy: 3 CPU seconds over 7.5 s
    // give 40, and several busy threads can go beyond 100.
    r.cpuPercent = 100.0 * (process.GetCpuSeconds() - cpu0) / wall;
    r.peakMiB = process.GetPeakRssMiB();
    r.endMiB = process.GetRssMiB();
    r.dropped = setup.group.CountDisconnected();
    // Comes after the readings because IsRunning reaps a child that has exited, and they would
    // return 0 from then on. It also comes before the extra check, so the answer describes the
    // state at the end of the load.
    const bool serverAlive = process.IsRunning();
    if (setup.after)
        r.note = setup.after(setup.group, server);
    if (!serverAlive)
        r.note += (r.note.empty() ? "" : "; ") + std::string("the server exited");
    process.Stop();

    const std::vector<double>& trips = probe.GetRoundTrips();
    r.p50 = Percentile(trips, 0.5);
    r.p99 = Percentile(trips, 0.99);
    r.max = trips.empty() ? 0.0 : *std::max_element(trips.begin(), trips.end());
    r.delivered =
        probe.GetSent() ? 100.0 * static_cast<double>(trips.size()) / static_cast<double>(probe.GetSent()) : 0.0;
    r.probeDropped = probe.WasDisconnected();
    r.ok = true;
    return r;
}

std::string DefaultSamplesPath(const char* argv0)
{
    std::string self = argv0;
    char buffer[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminator, so the length comes from n. If it fails, argv[0] stays in
    // use, and a name without a slash leads to "./kelo-samples".
    if (n > 0)
        self.assign(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/kelo-samples";
}

void PrintUsage()
{
    std::printf("usage: kelo-netload [--samples PATH] [--case TEXT] [--list]\n"
                "Runs load and abuse cases against a headless Chat server on 127.0.0.1:%u.\n",
                CHAT_PORT);
}

} // namespace

int main(int argc, char** argv)
{
    std::string samples = DefaultSamplesPath(argv[0]);
    std::string only;
    bool list = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option that lacks its value matches no branch and ends in the usage text with status
        // 2; only --help returns 0.
        if (arg == "--samples" && i + 1 < argc)
            samples = argv[++i];
        else if (arg == "--case" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--list")
            list = true;
        else
        {
            PrintUsage();
            return arg == "--help" ? 0 : 2;
        }
    }
    const std::vector<Case> cases = MakeCases();
    // Handled before the executable check, so the names can be listed without a built sample.
    if (list)
    {
        for (const Case& c : cases)
            std::printf("%s\n", c.name);
        return 0;
    }
    if (access(samples.c_str(), X_OK) != 0)
    {
        std::fprintf(stderr, "kelo-netload: %s is not an executable (use --samples)\n", samples.c_str());
        return 2;
    }
    // Has to come before the first Bot or Probe creates a host. The matching call at the end runs
    // after RunCase has destroyed them all.
    if (enet_initialize() != 0)
    {
        std::fprintf(stderr, "kelo-netload: could not initialise ENet\n");
        return 1;
    }
    // mkdtemp replaces the X's in place, so this must be a writable array; workDir points into it.
    char dirTemplate[] = "/tmp/kelo-netload-XXXXXX";
    const char* workDir = mkdtemp(dirTemplate);
    if (!workDir)
    {
        std::fprintf(stderr, "kelo-netload: could not make a work folder\n");
        return 1;
    }

    std::printf("| case | server CPU %% | server peak RSS MiB | probe p50 ms | probe p99 ms | probe max ms | "
                "delivered %% | probe kept | clients connected | clients dropped | note |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    int failures = 0;
    for (const Case& c : cases)
    {
        // Matches part of a name: "--case flood" runs the five cases whose names contain it.
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
            continue;
        const Result r = RunCase(c, samples, workDir);
        if (!r.ok)
        {
            std::printf("| %s | - | - | - | - | - | - | - | - | - | %s |\n", c.name, r.note.c_str());
            // Counts cases that could not be measured. A dropped probe or an exited server shows
            // in its row but leaves the exit status at 0.
            ++failures;
            continue;
        }
        std::printf("| %s | %.0f | %.0f | %.1f | %.1f | %.1f | %.1f | %s | %zu/%zu | %zu | %s |\n", c.name,
                    r.cpuPercent, r.peakMiB, r.p50, r.p99, r.max, r.delivered, r.probeDropped ? "no" : "yes",
                    r.connected, r.total, r.dropped, r.note.c_str());
        std::fflush(stdout);
    }
    // The name ServerProcess::Start builds for the default sample, "Chat" in lower case. The file
    // has to go first, as rmdir removes only an empty folder.
    const std::string script = std::string(workDir) + "/chat-server.txt";
    unlink(script.c_str());
    rmdir(workDir);
    enet_deinitialize();
    return failures ? 1 : 0;
}
