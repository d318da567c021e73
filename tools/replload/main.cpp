// kelo-replload: a headless SceneReplication server (kelo-samples, its own process) and N clients
// in this process, each steering its ball in a circle for a fixed time, all on 127.0.0.1. Prints
// the server's CPU share, what each client received per second, whether every client saw every
// ball move, and how far the clients' picture was from the newest server state they had.
// Bounded: the server child has a frame limit and is stopped by its pid; the run has a fixed length.
#include "ServerProcess.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "math/MathDefs.h"
#include "network/Connection.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "network/ReplicationReceiver.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderModule.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace Kelo;

namespace
{

constexpr unsigned short SERVER_PORT = 2345;
constexpr unsigned CTRL_FORWARD = 1;
const StringHash E_CLIENTOBJECTID("ClientObjectID");

/// One steering client: its own context, network and scene (with a local physics world, as the
/// sample's clients have).
class Bot : public Object
{
    KELO_OBJECT(Bot, Object);

public:
    // Each bot registers a Network in the Context it is given, so many clients can share one
    // process without sharing a connection. The types are registered before the scene is made,
    // because the scene and its components are created through that context.
    Bot(Context* context, int index) : Object(context), index_(index)
    {
        network_ = context->RegisterSubsystem<Network>();
        SceneModule::RegisterTypes(context);
        RenderModule::RegisterTypes(context);
        PhysicsModule::RegisterTypes(context);
        scene_ = new Scene(context);
        scene_->CreateComponent<PhysicsWorld>(LOCAL);
        network_->RegisterRemoteEvent(E_CLIENTOBJECTID, REMOTE_FROM_SERVER);
        // The server takes at most 8 connections from one address: each bot speaks from its own.
        network_->SetClientBindAddress("127.0.0." + std::to_string(10 + index));
        // ballID_ stays 0 until the server's event arrives, and the rest of the class reads 0 as
        // "no ball yet".
        SubscribeToEvent(E_CLIENTOBJECTID,
                         [this](StringHash, VariantMap& data) { ballID_ = data[StringHash("ID")].GetUInt(); });
    }

    // Starts the attempt only. The handshake advances inside Frame, so the caller has to keep
    // running frames and poll IsConnected.
    bool Connect() { return network_->Connect("127.0.0.1", SERVER_PORT, scene_); }
    bool IsConnected() const
    {
        Connection* c = network_->GetServerConnection();
        return c && c->IsConnected();
    }

    /// One frame: receive, steer (forward, turning 30 degrees a second from its own start), move
    /// the scene, send.
    void Frame(float timeStep, double seconds, bool measure)
    {
        // What the client showed before this frame's news from the server.
        if (measure)
            for (Node* node : scene_->GetChildren(false))
                if (node->GetName() == "Ball")
                    seen_[node->GetID()].shown = node->GetPosition();
        network_->Update(timeStep);
        if (Connection* c = network_->GetServerConnection())
        {
            Controls controls;
            controls.Set(CTRL_FORWARD, true);
            // Neighbouring bots start 45 degrees apart and a full turn takes 12 seconds. Bot 3 at
            // 2 seconds faces 135 + 60 = 195 degrees; bot 8 starts at 360, the same heading as bot
            // 0.
            controls.yaw_ = static_cast<float>(index_ * 45 + seconds * 30.0);
            c->SetControls(controls);
            // The id can arrive before the node does, so both are checked; until then controls go
            // out without a position.
            if (Node* ball = ballID_ ? scene_->GetNode(ballID_) : nullptr)
                c->SetPosition(ball->GetPosition());
        }
        scene_->Update(timeStep);
        if (measure)
            Measure();
        network_->PostUpdate(timeStep);
    }

    // Scores the picture Frame stored before the network update against the targets that update
    // brought. If a ball was shown at x = 4.8 and its target changes from 4.5 to 5.0, the error is
    // 0.2. It has to run after network_->Update in the same frame, or both sides would belong to
    // the same state.
    void Measure()
    {
        Connection* c = network_->GetServerConnection();
        ReplicationReceiver* receiver = c ? c->GetReplicationReceiver() : nullptr;
        for (Node* node : scene_->GetChildren(false))
        {
            if (node->GetName() != "Ball")
                continue;
            // A ball that came with this very update gets its entry here, with no shown position
            // yet. That does no harm, since hasTarget is still false and its first target is not
            // scored. Entries are not erased, so the map holds each ball id met while measuring.
            Seen& seen = seen_[node->GetID()];
            if (!seen.known)
            {
                seen.known = true;
                seen.first = node->GetPosition();
            }
            // The farthest distance from the first position, not the path length: a ball at
            // distances 0.5, 1.8 and then 0.2 keeps 1.8. A ball that circles back to its start
            // therefore still counts as moved.
            seen.moved = std::max(seen.moved, (node->GetPosition() - seen.first).Length());
            // When a new server position arrives, how far from it the client's picture was: the
            // error of what the client showed, short of the loopback's transit time.
            Vector3 target;
            if (receiver && receiver->GetTarget(node->GetID(), target))
            {
                // An unchanged target adds no sample, so frames between server updates do not
                // repeat an old error and a resting ball adds nothing. The first target only sets
                // the baseline.
                if (seen.hasTarget && target != seen.target)
                {
                    const float error = (seen.shown - target).Length();
                    errors_.push_back(error);
                    // Own-ball errors also stay in errors_, so the "all balls" figures include
                    // them.
                    if (node->GetID() == ballID_)
                        ownErrors_.push_back(error);
                }
                seen.target = target;
                seen.hasTarget = true;
            }
        }
    }

    /// Bytes that reached this client's socket (ENet headers included) so far.
    unsigned long long ReceivedBytes() const
    {
        // The counter belongs to the ENet host, not the peer, and runs from the host's start. The
        // caller takes a reading before and after and uses the difference.
        Connection* c = network_->GetServerConnection();
        ENetPeer* peer = c ? c->GetPeer() : nullptr;
        return peer && peer->host ? peer->host->totalReceivedData : 0;
    }
    unsigned long long MessageBytes() const
    {
        Connection* c = network_->GetServerConnection();
        return c ? c->GetBytesInTotal() : 0;
    }
    unsigned BallsMoved(float distance) const
    {
        // Each comparison adds 0 or 1, and a ball at exactly the given distance does not count.
        unsigned n = 0;
        for (const auto& [id, seen] : seen_)
            n += seen.moved > distance;
        return n;
    }
    unsigned BallsSeen() const { return static_cast<unsigned>(seen_.size()); }

    std::vector<float> errors_;
    std::vector<float> ownErrors_;

private:
    // What one client knows about one ball, keyed by node id. Frame writes shown; Measure writes
    // the rest.
    struct Seen
    {
        bool known{};
        Vector3 first;
        float moved{};
        Vector3 shown;
        Vector3 target;
        bool hasTarget{};
    };

    int index_;
    Network* network_;
    SharedPtr<Scene> scene_;
    unsigned ballID_{};
    std::unordered_map<unsigned, Seen> seen_;
};

float Percentile(std::vector<float> values, double share)
{
    if (values.empty())
        return 0.0f;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

std::string DefaultSamplesPath()
{
    char buffer[4096] = {};
    // readlink adds no terminating zero, so the string is built from the returned length. If it
    // fails, the fallback name leads to ./kelo-samples.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("./kelo-replload");
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/kelo-samples";
}

} // namespace

int main(int argc, char** argv)
{
    std::string samples = DefaultSamplesPath();
    int numClients = 32;
    int seconds = 30;
    // An option given last without its value falls through to the usage text and exit code 2. atoi
    // turns text that is not a number into 0, which the clamp raises to 1.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--samples" && i + 1 < argc)
            samples = argv[++i];
        else if (arg == "--clients" && i + 1 < argc)
            numClients = std::clamp(std::atoi(argv[++i]), 1, 64);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::clamp(std::atoi(argv[++i]), 1, 120);
        else
        {
            std::printf("usage: kelo-replload [--samples PATH] [--clients N (32, at most 64)] "
                        "[--seconds S (30, at most 120)]\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    if (access(samples.c_str(), X_OK) != 0)
    {
        std::fprintf(stderr, "kelo-replload: %s is not an executable (use --samples)\n", samples.c_str());
        return 2;
    }
    // mkdtemp writes the final name into this array, so it must be writable and outlive workDir,
    // which points into it.
    char dirTemplate[] = "/tmp/kelo-replload-XXXXXX";
    const char* workDir = mkdtemp(dirTemplate);
    if (!workDir)
        return 1;

    // The idle sample shows the text edit, "Connect" and "Start Server" from (20, 20) on.
    NetLoad::ServerProcess server(samples, workDir);
    server.SetSample("SceneReplication", "1 mousepos 465 30\n2 click LEFT\n");
    const int connectSeconds = 10;
    // With the default 30 seconds this asks for 50: the measurement, up to 10 for connecting, and
    // 10 spare for the start-up wait and the settling time.
    if (!server.Start(seconds + connectSeconds + 10))
    {
        std::fprintf(stderr, "kelo-replload: could not start the server\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Declared before bots, so the contexts are destroyed after the bots that use them.
    std::vector<SharedPtr<Context>> contexts;
    std::vector<SharedPtr<Bot>> bots;
    for (int i = 0; i < numClients; ++i)
    {
        contexts.emplace_back(new Context());
        bots.emplace_back(new Bot(contexts.back(), i));
    }
    for (auto& bot : bots)
        bot->Connect();

    const float timeStep = 1.0f / 60.0f;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Connect everyone (bounded), then give the balls two seconds to land.
    int frame = 0;
    // Deadlines count from start, not from the previous frame, so lateness does not add up: frame
    // 90 is due at 1.5 seconds, and a late frame is followed by the next without sleeping.
    // Steering time comes from the frame count and runs on across all phases.
    auto runFrame = [&](bool measure)
    {
        const double t = frame * static_cast<double>(timeStep);
        for (auto& bot : bots)
            bot->Frame(timeStep, t, measure);
        ++frame;
        const auto next = start + std::chrono::microseconds(static_cast<long long>(frame * 1e6 / 60.0));
        std::this_thread::sleep_until(next);
    };
    while (elapsed() < connectSeconds &&
           !std::all_of(bots.begin(), bots.end(), [](const SharedPtr<Bot>& b) { return b->IsConnected(); }))
        runFrame(false);
    const int connected = static_cast<int>(
        std::count_if(bots.begin(), bots.end(), [](const SharedPtr<Bot>& b) { return b->IsConnected(); }));
    // Unmeasured frames leave the bots' records empty, so the fall to the ground is not taken for
    // movement.
    for (int i = 0; i < 120; ++i)
        runFrame(false);

    const double cpuBefore = server.GetCpuSeconds();
    std::vector<unsigned long long> bytesBefore, messagesBefore;
    for (auto& bot : bots)
    {
        bytesBefore.push_back(bot->ReceivedBytes());
        messagesBefore.push_back(bot->MessageBytes());
    }
    // Rates are divided by clock time rather than by the frame count, so they stay right when
    // frames run late.
    const double measureStart = elapsed();
    const int measureFrames = seconds * 60;
    for (int i = 0; i < measureFrames; ++i)
        runFrame(true);
    const double measured = elapsed() - measureStart;
    const double cpu = server.GetCpuSeconds() - cpuBefore;
    // Read before Stop, which would otherwise make the answer "no" on each run.
    const bool serverAlive = server.IsRunning();

    double maxBytes = 0.0, sumBytes = 0.0, maxMessages = 0.0;
    // The largest unsigned value, so the first bot's count replaces it; there is at least one bot.
    unsigned fewestSeen = ~0u, fewestMoved = ~0u;
    std::vector<float> errors, ownErrors;
    for (std::size_t i = 0; i < bots.size(); ++i)
    {
        const double rate = static_cast<double>(bots[i]->ReceivedBytes() - bytesBefore[i]) / measured;
        maxBytes = std::max(maxBytes, rate);
        sumBytes += rate;
        maxMessages =
            std::max(maxMessages, static_cast<double>(bots[i]->MessageBytes() - messagesBefore[i]) / measured);
        fewestSeen = std::min(fewestSeen, bots[i]->BallsSeen());
        fewestMoved = std::min(fewestMoved, bots[i]->BallsMoved(1.0f));
        errors.insert(errors.end(), bots[i]->errors_.begin(), bots[i]->errors_.end());
        ownErrors.insert(ownErrors.end(), bots[i]->ownErrors_.begin(), bots[i]->ownErrors_.end());
    }
    server.Stop();
    rmdir(workDir);

    std::printf("clients connected: %d/%d, server still running: %s\n", connected, numClients,
                serverAlive ? "yes" : "no");
    // CPU seconds over clock seconds: 7.5 in 30 prints 25 %. A server busy on several threads can
    // pass 100.
    std::printf("measured %.1f s: server CPU %.1f %% of one core\n", measured, 100.0 * cpu / measured);
    std::printf("received per client: mean %.1f KB/s, largest %.1f KB/s (UDP payload, ENet headers included); "
                "largest %.1f KB/s of messages\n",
                sumBytes / static_cast<double>(bots.size()) / 1024.0, maxBytes / 1024.0, maxMessages / 1024.0);
    std::printf("balls every client saw: at least %u, of which moved more than 1 unit: at least %u\n", fewestSeen,
                fewestMoved);
    std::printf("distance between what a client showed and each server position as it arrived: own ball p50 %.3f, "
                "p99 %.3f, max %.3f; all balls p50 %.3f, p99 %.3f, max %.3f\n",
                Percentile(ownErrors, 0.5), Percentile(ownErrors, 0.99), Percentile(ownErrors, 1.0),
                Percentile(errors, 0.5), Percentile(errors, 0.99), Percentile(errors, 1.0));
    // The counts are the minimum over the bots, so one client missing one ball fails the run. With
    // 32 clients, each must have seen 32 balls and seen 32 of them move.
    const bool ok = connected == numClients && serverAlive && fewestSeen >= static_cast<unsigned>(numClients) &&
                    fewestMoved >= static_cast<unsigned>(numClients);
    std::printf("%s\n", ok ? "every client saw every ball move" : "NOT every client saw every ball move");
    return ok ? 0 : 1;
}
