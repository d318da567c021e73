/*
 * Tests how events travel from a sender to the receivers subscribed in the same Context: order of
 * calls, filtering by sender, data maps, changes made while a delivery is running, and the
 * lifetime of both ends. The fixture owns the context, one call list and the receivers. A
 * Receiver's handler appends its name to that list and then runs an optional hook, through which a
 * test can unsubscribe, destroy objects or read the sender in the middle of a send. Most
 * expectations therefore compare a whole call sequence. One test also counts heap allocations,
 * using the replaced operator new of the test program.
 */
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Object.h"

#include <gtest/gtest.h>

#include "AllocationCounter.h"

#include <string>
#include <vector>

namespace Kelo
{

KELO_EVENT(E_TESTEVENT, TestEvent)
{
    KELO_PARAM(P_VALUE, Value);
}

KELO_EVENT(E_OTHEREVENT, OtherEvent)
{
}

namespace
{

class Sender : public Object
{
    KELO_OBJECT(Sender, Object);

public:
    explicit Sender(Context* context) : Object(context) {}
};

// Several receivers write to one list, so it shows both who was called and in what order.
class Receiver : public Object
{
    KELO_OBJECT(Receiver, Object);

public:
    Receiver(Context* context, std::vector<std::string>* calls, std::string name)
        : Object(context), calls_(calls), name_(std::move(name))
    {
    }

    // The name is logged before the hook runs, because the hook may destroy this receiver; no
    // member is touched after it.
    void HandleEvent(StringHash, VariantMap&)
    {
        calls_->push_back(name_);
        if (onEvent_)
            onEvent_();
    }

    // Not owned; the list has to outlive the receiver.
    std::vector<std::string>* calls_;
    std::string name_;
    std::function<void()> onEvent_;
};

class EventTest : public ::testing::Test
{
protected:
    // The returned pointer is not an owner. It stays valid while receivers_ holds the object, even
    // when the vector grows, since only the SharedPtrs move.
    Receiver* MakeReceiver(const std::string& name)
    {
        receivers_.push_back(MakeShared<Receiver>(&context_, &calls_, name));
        return receivers_.back();
    }

    // Declared first so that it is destroyed last, after the receivers that were built with its
    // address.
    Context context_;
    std::vector<std::string> calls_;
    std::vector<SharedPtr<Receiver>> receivers_;
};

using Calls = std::vector<std::string>;

TEST_F(EventTest, SenderFilteredSubscribersComeFirstAndOnlyHearTheirSender)
{
    SharedPtr<Sender> s1 = MakeShared<Sender>(&context_);
    SharedPtr<Sender> s2 = MakeShared<Sender>(&context_);
    Receiver* any = MakeReceiver("any");
    Receiver* fromS1 = MakeReceiver("s1");
    Receiver* fromS2 = MakeReceiver("s2");
    any->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    fromS1->SubscribeToEvent(s1, E_TESTEVENT, &Receiver::HandleEvent);
    fromS2->SubscribeToEvent(s2, E_TESTEVENT, &Receiver::HandleEvent);

    s1->SendEvent(E_TESTEVENT);
    // "any" subscribed first but is called last: subscriptions filtered on the sender go before
    // unfiltered ones, whatever the order of subscribing.
    EXPECT_EQ(calls_, (Calls{"s1", "any"}));
    calls_.clear();
    s2->SendEvent(E_TESTEVENT);
    EXPECT_EQ(calls_, (Calls{"s2", "any"}));
    calls_.clear();
    // A filtered subscription matches on event type as well as sender, so fromS1 hears nothing
    // here.
    s1->SendEvent(E_OTHEREVENT);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(EventTest, EventDataReachesHandlersAndTheyCanAnswerThroughIt)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    SharedPtr<Receiver> receiver = MakeShared<Receiver>(&context_, &calls_, "r");
    receiver->SubscribeToEvent(E_TESTEVENT,
                               [](StringHash eventType, VariantMap& eventData)
                               {
                                   EXPECT_EQ(eventType, E_TESTEVENT);
                                   // The handler gets the sender's map by reference, so this write
                                   // is visible to the caller after SendEvent returns: 21 goes in,
                                   // 42 comes out.
                                   eventData[TestEvent::P_VALUE] = eventData[TestEvent::P_VALUE].GetInt() * 2;
                               });
    VariantMap& data = sender->GetEventDataMap();
    data[TestEvent::P_VALUE] = 21;
    sender->SendEvent(E_TESTEVENT, data);
    EXPECT_EQ(data[TestEvent::P_VALUE].GetInt(), 42);
}

TEST_F(EventTest, SubscriptionChangesDuringDeliveryApplyToTheNextSend)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    Receiver* a = MakeReceiver("a");
    Receiver* b = MakeReceiver("b");
    Receiver* c = MakeReceiver("c");
    Receiver* late = MakeReceiver("late");
    a->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    b->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    c->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    // a removes b (not yet called) and adds late; b is skipped at once, late waits for the next send.
    a->onEvent_ = [&]
    {
        b->UnsubscribeFromEvent(E_TESTEVENT);
        late->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    };
    sender->SendEvent(E_TESTEVENT);
    EXPECT_EQ(calls_, (Calls{"a", "c"}));

    calls_.clear();
    // Otherwise the second send would change the subscriptions again while it is being delivered.
    a->onEvent_ = nullptr;
    sender->SendEvent(E_TESTEVENT);
    // b stays removed, and late comes after the receivers that subscribed before it.
    EXPECT_EQ(calls_, (Calls{"a", "c", "late"}));
}

TEST_F(EventTest, LambdaThatUnsubscribesItselfKeepsItsCapturesUntilItReturns)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    SharedPtr<Receiver> receiver = MakeShared<Receiver>(&context_, &calls_, "r");
    std::string captured(64, 'x'); // long enough to live in the heap
    std::string seen;
    // The closure holds a raw pointer on purpose: a SharedPtr inside the receiver's own
    // subscription would keep the receiver alive for as long as the subscription exists.
    receiver->SubscribeToEvent(E_TESTEVENT,
                               [receiver = receiver.Get(), captured, &seen](StringHash, VariantMap&)
                               {
                                   // Removes the subscription this closure belongs to. The
                                   // captured string has to be read after this call, or the test
                                   // would not show that the closure outlives its own removal.
                                   receiver->UnsubscribeFromEvent(E_TESTEVENT);
                                   seen = captured; // the closure must still be alive here
                               });
    sender->SendEvent(E_TESTEVENT);
    EXPECT_EQ(seen, captured);
    EXPECT_FALSE(receiver->HasSubscribedToEvent(E_TESTEVENT));
    seen.clear();
    sender->SendEvent(E_TESTEVENT);
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventTest, HandlerDestroyingTheSenderStopsItsFilteredDeliveryButNotTheGlobalOne)
{
    // The raw pointer is kept beside its owner because the checks at the end still need the
    // address once the object is gone.
    Sender* sender = new Sender(&context_);
    SharedPtr<Sender> senderOwner(sender);
    Receiver* killer = MakeReceiver("killer");
    Receiver* filteredAfter = MakeReceiver("filteredAfter");
    Receiver* global = MakeReceiver("global");
    killer->SubscribeToEvent(sender, E_TESTEVENT, &Receiver::HandleEvent);
    filteredAfter->SubscribeToEvent(sender, E_TESTEVENT, &Receiver::HandleEvent);
    global->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    // A non-null marker. Null is the expected result, so starting from null would pass even if the
    // global hook never ran.
    Object* senderSeenByGlobal = reinterpret_cast<Object*>(1);
    // Drops the last reference, so the sender dies inside its own SendEvent call.
    killer->onEvent_ = [&] { senderOwner.Reset(); };
    global->onEvent_ = [&] { senderSeenByGlobal = global->GetEventSender(); };

    sender->SendEvent(E_TESTEVENT);
    // filteredAfter depended on the dead sender and is skipped; global did not and is still
    // called, with a null sender.
    EXPECT_EQ(calls_, (Calls{"killer", "global"}));
    EXPECT_EQ(senderSeenByGlobal, nullptr);
    // Filtered subscriptions on the dead sender are gone, so a new object at the same address
    // cannot inherit them.
    EXPECT_FALSE(killer->HasSubscribedToEvent(sender, E_TESTEVENT));
    EXPECT_FALSE(filteredAfter->HasSubscribedToEvent(sender, E_TESTEVENT));
    EXPECT_TRUE(global->HasSubscribedToEvent(E_TESTEVENT));
}

TEST_F(EventTest, HandlerDestroyingReceiversDuringDeliverySkipsThem)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    Receiver* first = MakeReceiver("first");
    Receiver* second = MakeReceiver("second");
    Receiver* third = MakeReceiver("third");
    for (Receiver* r : {first, second, third})
        r->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    // first destroys second (not yet called) and itself (running now).
    first->onEvent_ = [&]
    { std::erase_if(receivers_, [&](const SharedPtr<Receiver>& r) { return r == second || r == first; }); };
    sender->SendEvent(E_TESTEVENT);
    // first appears although it destroyed itself, because its name was logged before the hook ran.
    // third shows that the delivery goes on after the running receiver is gone.
    EXPECT_EQ(calls_, (Calls{"first", "third"}));
    ASSERT_EQ(receivers_.size(), 1u);
    calls_.clear();
    sender->SendEvent(E_TESTEVENT);
    EXPECT_EQ(calls_, (Calls{"third"}));
}

// The handler sends the same event from within itself until depth is 3, so three deliveries are
// open at once, carrying the values 10, 11 and 12.
TEST_F(EventTest, NestedSendsTrackTheSenderAndKeepSeparateDataMaps)
{
    SharedPtr<Sender> outer = MakeShared<Sender>(&context_);
    SharedPtr<Sender> inner = MakeShared<Sender>(&context_);
    SharedPtr<Receiver> receiver = MakeShared<Receiver>(&context_, &calls_, "r");
    std::vector<Object*> senders;
    int depth = 0;
    receiver->SubscribeToEvent(E_TESTEVENT,
                               [&](StringHash, VariantMap& eventData)
                               {
                                   senders.push_back(receiver->GetEventSender());
                                   int value = eventData[TestEvent::P_VALUE].GetInt();
                                   // Same event, nested twice, each with a fresh map from the context.
                                   if (++depth < 3)
                                   {
                                       // Taken while the map of the enclosing delivery is still in
                                       // use, so it must be a different one.
                                       VariantMap& nested = receiver->GetEventDataMap();
                                       nested[TestEvent::P_VALUE] = value + 1;
                                       inner->SendEvent(E_TESTEVENT, nested);
                                   }
                                   // With one shared map, the outermost handler would find 12 here
                                   // instead of its own 10.
                                   EXPECT_EQ(eventData[TestEvent::P_VALUE].GetInt(), value);
                                   senders.push_back(receiver->GetEventSender());
                               });
    VariantMap& data = outer->GetEventDataMap();
    data[TestEvent::P_VALUE] = 10;
    outer->SendEvent(E_TESTEVENT, data);

    Object* o = outer.Get();
    Object* i = inner.Get();
    // Each run logs the sender on entry and on exit: o enters, i enters, i enters, i leaves, i
    // leaves, o leaves. The sender of the enclosing delivery is thus restored after every nested
    // send.
    EXPECT_EQ(senders, (std::vector<Object*>{o, i, i, i, i, o}));
    // Outside any delivery there is no sender.
    EXPECT_EQ(receiver->GetEventSender(), nullptr);
    EXPECT_EQ(data[TestEvent::P_VALUE].GetInt(), 10);
}

TEST_F(EventTest, SubscribeAgainReplacesAndUnsubscribeFormsRemoveTheRightOnes)
{
    SharedPtr<Sender> s1 = MakeShared<Sender>(&context_);
    SharedPtr<Sender> s2 = MakeShared<Sender>(&context_);
    Receiver* r = MakeReceiver("r");
    int lambdaCalls = 0;
    r->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    // Same receiver and event, again without a sender, so this replaces the handler above. The
    // filtered subscriptions below are separate ones and leave it in place.
    r->SubscribeToEvent(E_TESTEVENT, [&](StringHash, VariantMap&) { ++lambdaCalls; });
    r->SubscribeToEvent(s1, E_TESTEVENT, &Receiver::HandleEvent);
    r->SubscribeToEvent(s2, E_TESTEVENT, &Receiver::HandleEvent);
    r->SubscribeToEvent(s1, E_OTHEREVENT, &Receiver::HandleEvent);

    s1->SendEvent(E_TESTEVENT);
    EXPECT_EQ(calls_.size(), 1u); // filtered handler; the global one was replaced by the lambda
    EXPECT_EQ(lambdaCalls, 1);

    // Removes whatever r subscribed to on s1, for both events, but leaves s2 alone.
    r->UnsubscribeFromEvents(s1);
    EXPECT_FALSE(r->HasSubscribedToEvent(s1, E_TESTEVENT));
    EXPECT_FALSE(r->HasSubscribedToEvent(s1, E_OTHEREVENT));
    EXPECT_TRUE(r->HasSubscribedToEvent(s2, E_TESTEVENT));

    r->UnsubscribeFromEvent(E_TESTEVENT); // global and every filtered one
    EXPECT_FALSE(r->HasSubscribedToEvent(E_TESTEVENT));
    EXPECT_FALSE(r->HasSubscribedToEvent(s2, E_TESTEVENT));
    calls_.clear();
    s2->SendEvent(E_TESTEVENT);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(lambdaCalls, 1);
}

TEST_F(EventTest, DestroyedReceiverIsNeverCalledAgain)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    Receiver* r = MakeReceiver("r");
    r->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    r->SubscribeToEvent(sender, E_OTHEREVENT, &Receiver::HandleEvent);
    // Releases the last reference; r dangles from here on. It had one unfiltered and one filtered
    // subscription, so both kinds are covered by the two sends.
    receivers_.clear();
    sender->SendEvent(E_TESTEVENT);
    sender->SendEvent(E_OTHEREVENT);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(EventTest, SendingAllocatesNothingOnceWarm)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    for (int i = 0; i < 100; ++i)
    {
        Receiver* r = MakeReceiver("r");
        // Odd indices get a filtered lambda that logs nothing, even ones an unfiltered member
        // handler that logs: 50 of each.
        if (i % 2)
            r->SubscribeToEvent(sender, E_UPDATE, [](StringHash, VariantMap&) {});
        else
            r->SubscribeToEvent(E_UPDATE, &Receiver::HandleEvent);
    }
    // Room for all 5050 log entries, so that growth of the list is not counted as an allocation
    // made by sending.
    calls_.reserve(100000);
    auto sendFrame = [&]
    {
        VariantMap& data = sender->GetEventDataMap();
        sender->SendEvent(E_UPDATE, data);
        // Nobody subscribes to this event, so the frame also covers a send without receivers and
        // without a data map.
        sender->SendEvent(E_POSTUPDATE);
    };
    sendFrame(); // warm-up: data maps and sender stack are allocated once
    // Read after the warm-up, as the counter covers every operator new in the program, including
    // the setup above.
    long before = AllocationCount();
    for (int i = 0; i < 100; ++i)
        sendFrame();
    EXPECT_EQ(AllocationCount() - before, 0);
    // The warm-up plus 100 measured frames, times the 50 receivers that log. This proves that the
    // sends without allocations did reach their handlers.
    EXPECT_EQ(calls_.size(), 101u * 50u);
}

TEST_F(EventTest, ContextKnowsWhetherAnEventHasAnySubscriber)
{
    SharedPtr<Sender> sender = MakeShared<Sender>(&context_);
    Receiver* global = MakeReceiver("global");
    Receiver* filtered = MakeReceiver("filtered");
    EXPECT_FALSE(context_.HasEventReceivers(E_TESTEVENT));

    global->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    // Subscribing again replaces the handler: still one subscription.
    global->SubscribeToEvent(E_TESTEVENT, &Receiver::HandleEvent);
    filtered->SubscribeToEvent(sender, E_TESTEVENT, &Receiver::HandleEvent);
    EXPECT_TRUE(context_.HasEventReceivers(E_TESTEVENT));
    EXPECT_FALSE(context_.HasEventReceivers(E_OTHEREVENT));

    global->UnsubscribeFromEvent(E_TESTEVENT);
    EXPECT_TRUE(context_.HasEventReceivers(E_TESTEVENT)) << "the filtered subscription is left";
    // The sender's end drops its filtered subscriptions.
    sender.Reset();
    // A double count of the repeated subscription would show here: one unsubscribe and the
    // sender's end would leave one over.
    EXPECT_FALSE(context_.HasEventReceivers(E_TESTEVENT));

    filtered->SubscribeToEvent(E_OTHEREVENT, &Receiver::HandleEvent);
    receivers_.clear();
    EXPECT_FALSE(context_.HasEventReceivers(E_OTHEREVENT)) << "a destroyed receiver leaves no subscription";
}

} // namespace
} // namespace Kelo
