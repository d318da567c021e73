// Chat load on loopback: one server process relaying the lines of 32 clients (another process),
// each sending 10 lines a second for 10 seconds, plus the cost of framing one message.

#include "core/Context.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "network/NetworkProtocol.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Kelo;

namespace
{

// The load benchmark forks: the child runs the relay server, while the parent drives all the
// clients from a single thread. Two pipes join them. One carries the start and stop marks to the
// server, the other brings back first its port and then its measurements. The order matters: the
// port must arrive before the clients connect, the start mark follows only once all are connected,
// and the stop mark waits for the last deliveries or a deadline. Each chat line carries its sender
// and sequence number as text, from which the receiving clients detect gaps and reordering. A
// second benchmark times encoding and decoding one message without a network.
constexpr int MSG_CHAT = 32;
constexpr int NUM_CLIENTS = 32;
constexpr int LINES_PER_SECOND = 10;
constexpr int SEND_SECONDS = 10;
// 10 lines a second for 10 seconds make 100 lines per client, so 3,200 lines reach the server in a
// full run.
constexpr int LINES_PER_CLIENT = LINES_PER_SECOND * SEND_SECONDS;
constexpr double FRAME_SECONDS = 1.0 / 60.0;

using Clock = std::chrono::steady_clock;

// Adds user and system time of the whole process, all threads included. Only differences between
// two calls are used. Example: 1 s 600,000 us of user time and 0 s 500,000 us of system time give
// 1 + 1,100,000 / 1e6 = 2.1.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Sleeps to the next 60 Hz frame boundary, as the engine's headless frame cap does.
void WaitFrame(Clock::time_point& next)
{
    // The deadline advances from the previous deadline, not from the current time, so small delays
    // do not add up. After a long frame the sleeps return at once until the schedule is caught up.
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FRAME_SECONDS));
    std::this_thread::sleep_until(next);
}

// Crosses the result pipe as raw bytes. That works because both ends are the same program after a
// fork, and it requires the members to stay plain values without pointers.
struct ServerResult
{
    double cpuSeconds;
    double wallSeconds;
    // Counts each line once when it is broadcast, not once per receiving client.
    long long relayed;
};

/// The chat server: prefix each line with the sender's address and broadcast it. Runs until told
/// to stop on the control pipe; measures its own CPU between the start and stop marks.
[[noreturn]] void RunServer(int controlFd, int resultFd)
{
    Log::SetQuiet(true);
    SharedPtr<Context> context(new Context());
    auto* network = context->RegisterSubsystem<Network>();
    // Port 0 leaves the choice of a free port to the system, which is why the port is read back
    // and reported to the parent. Failures leave through _exit, which skips the exit handlers and
    // unflushed stdio buffers inherited from the parent.
    if (!network->StartServer(0))
        _exit(1);
    const unsigned short port = network->GetServerPort();
    if (write(resultFd, &port, sizeof port) != sizeof port)
        _exit(1);

    long long relayed = 0;
    auto relay = MakeShared<Object>(context);
    // The handler captures locals by reference. They outlive it because this function never
    // returns: it ends only through _exit.
    relay->SubscribeToEvent(E_NETWORKMESSAGE,
                            [&](StringHash, VariantMap& data)
                            {
                                if (data[NetworkMessage::P_MESSAGEID].GetInt() != MSG_CHAT)
                                    return;
                                auto* sender = static_cast<Connection*>(data[NetworkMessage::P_CONNECTION].GetPtr());
                                const VariantBuffer& bytes = data[NetworkMessage::P_DATA].GetBuffer();
                                MemoryBuffer in(bytes.data(), static_cast<unsigned>(bytes.size()));
                                std::string text;
                                if (!NetworkProtocol::ReadString(in, text))
                                    return;
                                VectorBuffer out;
                                // The clients' parser relies on this layout: the first space
                                // separates the address from the "sender/seq" text.
                                out.WriteString(sender->ToString() + " " + text);
                                network->BroadcastMessage(MSG_CHAT, true, true, out);
                                ++relayed;
                            });

    // Without this the read in the loop would block until a mark came, and the network would not
    // be updated meanwhile.
    fcntl(controlFd, F_SETFL, O_NONBLOCK);
    double cpuStart = 0, cpuEnd = 0;
    Clock::time_point wallStart{}, wallEnd{};
    Clock::time_point next = Clock::now();
    for (;;)
    {
        // The marks are read before the frame's traffic so that no line falls outside the window.
        char mark = 0;
        if (read(controlFd, &mark, 1) == 1)
        {
            if (mark == 'S')
            {
                cpuStart = CpuSeconds();
                wallStart = Clock::now();
                // Restarts the count so that it covers the same window as the two clocks.
                relayed = 0;
            }
            else if (mark == 'E')
            {
                cpuEnd = CpuSeconds();
                wallEnd = Clock::now();
                break;
            }
        }
        network->Update(static_cast<float>(FRAME_SECONDS));
        network->PostUpdate(static_cast<float>(FRAME_SECONDS));
        WaitFrame(next);
    }
    ServerResult result{cpuEnd - cpuStart, std::chrono::duration<double>(wallEnd - wallStart).count(), relayed};
    if (write(resultFd, &result, sizeof result) != sizeof result)
        _exit(1);
    network->StopServer();
    _exit(0);
}

// One simulated chat user with its own context and network. The context is declared first because
// the other two members are built from it. The handler keeps the object's address, so a Client
// must not move; the benchmark therefore holds each through a unique_ptr.
struct Client
{
    Client() : context(new Context()), network(context->RegisterSubsystem<Network>()), receiver(new Object(context))
    {
        receiver->SubscribeToEvent(E_NETWORKMESSAGE,
                                   [this](StringHash, VariantMap& data)
                                   {
                                       if (data[NetworkMessage::P_MESSAGEID].GetInt() != MSG_CHAT)
                                           return;
                                       const VariantBuffer& bytes = data[NetworkMessage::P_DATA].GetBuffer();
                                       MemoryBuffer in(bytes.data(), static_cast<unsigned>(bytes.size()));
                                       std::string text;
                                       if (!NetworkProtocol::ReadString(in, text))
                                           return;
                                       // "address:port sender/seq": check that every sender's lines arrive complete and
                                       // in order.
                                       const std::size_t space = text.find(' ');
                                       const std::size_t slash = text.find('/', space);
                                       if (space == std::string::npos || slash == std::string::npos)
                                           return;
                                       const int sender = std::stoi(text.substr(space + 1, slash - space - 1));
                                       const int seq = std::stoi(text.substr(slash + 1));
                                       if (sender >= 0 && sender < NUM_CLIENTS)
                                       {
                                           // The expectation is reset to follow whatever arrived,
                                           // so a gap counts once: after 4, receiving 6 and 7 adds
                                           // one. A swap counts more: 4, 6, 5, 7 adds three.
                                           if (seq != nextSeq[sender])
                                               ++outOfOrder;
                                           nextSeq[sender] = seq + 1;
                                       }
                                       ++received;
                                   });
    }

    SharedPtr<Context> context;
    Network* network;
    SharedPtr<Object> receiver;
    // Next sequence number expected from each sender, starting at 0 as the send loop's counters
    // do.
    int nextSeq[NUM_CLIENTS]{};
    long long received{};
    long long outOfOrder{};
};

void BM_ChatLoad32Clients(benchmark::State& state)
{
    for (auto _ : state)
    {
        int control[2], result[2];
        if (pipe(control) != 0 || pipe(result) != 0)
        {
            state.SkipWithError("pipe failed");
            return;
        }
        // Forking comes before the parent creates this run's clients, so the server process
        // inherits none of their state.
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(control[1]);
            close(result[0]);
            RunServer(control[0], result[1]);
        }
        close(control[0]);
        // With the parent's copy of the write end closed, a server that exits early ends the read
        // below instead of leaving it blocked.
        close(result[1]);
        unsigned short port = 0;
        if (read(result[0], &port, sizeof port) != sizeof port)
        {
            state.SkipWithError("server did not start");
            return;
        }

        Log::SetQuiet(true);
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < NUM_CLIENTS; ++i)
        {
            clients.push_back(std::make_unique<Client>());
            // The server takes at most 8 connections from one address: each client speaks from
            // its own, as the players of a real chat would.
            clients.back()->network->SetClientBindAddress("127.0.0." + std::to_string(10 + i));
            clients.back()->network->Connect("127.0.0.1", port, nullptr);
        }
        auto pumpClients = [&]
        {
            for (auto& c : clients)
            {
                c->network->Update(static_cast<float>(FRAME_SECONDS));
                c->network->PostUpdate(static_cast<float>(FRAME_SECONDS));
            }
        };
        Clock::time_point next = Clock::now();
        const Clock::time_point connectDeadline = next + std::chrono::seconds(5);
        auto allConnected = [&]
        {
            for (auto& c : clients)
                if (!c->network->GetServerConnection() || !c->network->GetServerConnection()->IsConnected())
                    return false;
            return true;
        };
        while (!allConnected() && Clock::now() < connectDeadline)
        {
            pumpClients();
            WaitFrame(next);
        }
        if (!allConnected())
        {
            state.SkipWithError("not every client connected");
            // The server has had no stop mark and would keep looping, so it is killed and then
            // reaped.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }

        // Sent only now, so that setting up the connections stays out of the measurement.
        if (write(control[1], "S", 1) != 1)
            return;
        // Each client sends every 100 ms, the clients spread evenly across that period.
        const Clock::time_point sendStart = Clock::now();
        int sent[NUM_CLIENTS]{};
        long long totalSent = 0;
        while (totalSent < static_cast<long long>(NUM_CLIENTS) * LINES_PER_CLIENT)
        {
            const double t = std::chrono::duration<double>(Clock::now() - sendStart).count();
            for (int i = 0; i < NUM_CLIENTS; ++i)
            {
                const double due =
                    (static_cast<double>(sent[i]) + static_cast<double>(i) / NUM_CLIENTS) / LINES_PER_SECOND;
                // A client sends at most one line per frame, so after a stall it catches up over
                // several frames.
                if (sent[i] < LINES_PER_CLIENT && t >= due)
                {
                    VectorBuffer line;
                    line.WriteString(std::to_string(i) + "/" + std::to_string(sent[i]));
                    clients[i]->network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, line);
                    ++sent[i];
                    ++totalSent;
                }
            }
            pumpClients();
            WaitFrame(next);
        }
        // Each client expects every line, its own included, since the broadcast goes back to the
        // sender too: 32 * 100 = 3,200.
        const long long expected = static_cast<long long>(NUM_CLIENTS) * LINES_PER_CLIENT;
        // Bounds the wait, so a missing line ends up in the "lost" counter instead of hanging the
        // run.
        const Clock::time_point drainDeadline = Clock::now() + std::chrono::seconds(5);
        auto allReceived = [&]
        {
            for (auto& c : clients)
                if (c->received < expected)
                    return false;
            return true;
        };
        while (!allReceived() && Clock::now() < drainDeadline)
        {
            pumpClients();
            WaitFrame(next);
        }
        if (write(control[1], "E", 1) != 1)
            return;
        ServerResult server{};
        const bool gotResult = read(result[0], &server, sizeof server) == sizeof server;
        waitpid(pid, nullptr, 0);
        close(control[1]);
        close(result[0]);
        if (!gotResult)
        {
            state.SkipWithError("server gave no result");
            return;
        }

        long long lost = 0, outOfOrder = 0;
        for (auto& c : clients)
        {
            lost += expected - c->received;
            outOfOrder += c->outOfOrder;
        }
        // Relative to one core: 0.5 s of CPU over 10 s of wall time gives 5.
        state.counters["server_cpu_pct_of_core"] = 100.0 * server.cpuSeconds / server.wallSeconds;
        state.counters["server_wall_s"] = server.wallSeconds;
        state.counters["lines_relayed"] = static_cast<double>(server.relayed);
        // 3,200 lines to 32 clients make 102,400 deliveries.
        state.counters["deliveries_expected"] = static_cast<double>(expected * NUM_CLIENTS);
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["out_of_order"] = static_cast<double>(outOfOrder);
        for (auto& c : clients)
            c->network->Disconnect();
    }
}
// One iteration already lasts about ten seconds. Real time is reported because the parent sleeps
// between frames.
BENCHMARK(BM_ChatLoad32Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FrameAndValidateChatMessage(benchmark::State& state)
{
    // Built once outside the loop, so only the encoding, decoding and string reading are timed.
    VectorBuffer line;
    line.WriteString("127.0.0.1:54321 a typical chat line of moderate length");
    for (auto _ : state)
    {
        std::vector<unsigned char> packet = NetworkProtocol::Encode(MSG_CHAT, line.GetData(), line.GetSize());
        NetworkProtocol::DecodedMessage message;
        NetworkProtocol::Decode(packet.data(), packet.size(), message);
        MemoryBuffer in(message.data_, message.size_);
        std::string text;
        NetworkProtocol::ReadString(in, text);
        // Keeps the compiler from discarding the decoded text as unused.
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FrameAndValidateChatMessage);

} // namespace
