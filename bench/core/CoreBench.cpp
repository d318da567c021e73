/*
 * Times the event system, string hashing and Variant copying in isolation. The event benchmarks
 * attach Listener objects to E_UPDATE and cover a broadcast to all subscribers, delivery filtered
 * by sender, and the life cycle of a subscription. Each uses a local Context declared ahead of the
 * objects that point to it, so it is destroyed after them. Item counts are deliveries or
 * listeners, which makes runs with different arguments comparable per item.
 */
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Variant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Kelo;

namespace
{

class Listener : public Object
{
    KELO_OBJECT(Listener, Object);

public:
    explicit Listener(Context* context) : Object(context) {}
    // The lookup is checked because BM_SendFilteredEvent sends without filling in a time step;
    // sum_ then stays as it was.
    void HandleUpdate(StringHash, VariantMap& eventData)
    {
        auto it = eventData.find(Update::P_TIMESTEP);
        if (it != eventData.end())
            sum_ += it->second.GetFloat();
    }
    float sum_{};
};

// One E_UPDATE with a time step to N member-function subscribers (the per-frame pattern).
void BM_SendEvent(benchmark::State& state)
{
    Context context;
    SharedPtr<Object> sender = MakeShared<Object>(&context);
    std::vector<SharedPtr<Listener>> listeners;
    for (int i = 0; i < state.range(0); ++i)
    {
        listeners.push_back(MakeShared<Listener>(&context));
        listeners.back()->SubscribeToEvent(E_UPDATE, &Listener::HandleUpdate);
    }
    for (auto _ : state)
    {
        // Fetching and filling the map is inside the timed loop. With an argument of 0 that cost
        // and an undelivered send are all that is measured.
        VariantMap& data = sender->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        sender->SendEvent(E_UPDATE, data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendEvent)->Arg(0)->Arg(1)->Arg(100)->Arg(10000);

// Sender-filtered delivery: each of N senders has one subscriber (per-node events).
void BM_SendFilteredEvent(benchmark::State& state)
{
    Context context;
    std::vector<SharedPtr<Object>> senders;
    std::vector<SharedPtr<Listener>> listeners;
    for (int i = 0; i < state.range(0); ++i)
    {
        senders.push_back(MakeShared<Object>(&context));
        listeners.push_back(MakeShared<Listener>(&context));
        listeners.back()->SubscribeToEvent(senders.back(), E_UPDATE, &Listener::HandleUpdate);
    }
    for (auto _ : state)
    {
        for (auto& sender : senders)
            sender->SendEvent(E_UPDATE);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendFilteredEvent)->Arg(1000);

// Subscribing and destroying N receivers of one event (scene teardown).
void BM_SubscribeAndDestroy(benchmark::State& state)
{
    Context context;
    for (auto _ : state)
    {
        std::vector<SharedPtr<Listener>> listeners;
        for (int i = 0; i < state.range(0); ++i)
        {
            listeners.push_back(MakeShared<Listener>(&context));
            listeners.back()->SubscribeToEvent(E_UPDATE, &Listener::HandleUpdate);
        }
        // Clearing explicitly keeps the destruction visible as part of the timed work. The context
        // survives from one iteration to the next, so each must start without the previous
        // listeners.
        listeners.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SubscribeAndDestroy)->Arg(10000);

void BM_StringHashRuntime(benchmark::State& state)
{
    std::string name = "SomeAttributeName";
    for (auto _ : state)
        benchmark::DoNotOptimize(StringHash(name));
}
BENCHMARK(BM_StringHashRuntime);

void BM_VariantCopyVector3(benchmark::State& state)
{
    Variant v(Vector3(1.0f, 2.0f, 3.0f));
    for (auto _ : state)
    {
        // The copy dies at the end of each pass, so its destructor is timed too.
        Variant copy(v);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_VariantCopyVector3);

} // namespace
