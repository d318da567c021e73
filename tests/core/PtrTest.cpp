/*
 * Checks the reference counting behind SharedPtr, WeakPtr and the pointer casts. Counted adds one
 * to an outside int in its destructor, so a test can still read how many objects died after they
 * are gone. The count belongs to the object, which is why a SharedPtr made from a raw pointer
 * joins the existing owners.
 */
#include "core/Ptr.h"
#include "core/Context.h"
#include "core/Object.h"

#include <gtest/gtest.h>

namespace Kelo
{
namespace
{

class Counted : public RefCounted
{
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

    int* destroyed_;
};

class Derived : public Counted
{
public:
    using Counted::Counted;
};

TEST(Ptr, FirstSharedPtrTakesOwnershipAndTheLastOneDeletes)
{
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    EXPECT_EQ(raw->Refs(), 0);
    {
        SharedPtr<Counted> a(raw);
        SharedPtr<Counted> b = a;
        SharedPtr<Counted> c(raw); // from the raw pointer again: same count, no double delete
        EXPECT_EQ(raw->Refs(), 3);
        // Moving hands over the reference, so the count stays 3 and the source becomes null.
        SharedPtr<Counted> moved = std::move(b);
        EXPECT_EQ(raw->Refs(), 3);
        EXPECT_TRUE(b.Null());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Ptr, WeakPtrSeesExpiryHoweverTheObjectDies)
{
    int destroyed = 0;
    // Released by the last SharedPtr.
    WeakPtr<Counted> weak;
    {
        SharedPtr<Counted> strong = MakeShared<Counted>(&destroyed);
        weak = strong;
        EXPECT_FALSE(weak.Expired());
        EXPECT_EQ(weak.Lock(), strong);
        EXPECT_EQ(weak.Refs(), 1); // Lock's temporary is gone again
    }
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_TRUE(weak.Lock().Null());

    // Never owned, destroyed by going out of scope.
    WeakPtr<Counted> stackWeak;
    WeakPtr<Counted> copy;
    {
        // No SharedPtr ever owns this one; leaving the scope runs the destructor, which takes
        // destroyed from 1 to 2 and expires both weak pointers.
        Counted onStack(&destroyed);
        stackWeak = &onStack;
        copy = stackWeak;
        EXPECT_EQ(copy.Get(), &onStack);
    }
    EXPECT_TRUE(stackWeak.Expired());
    EXPECT_TRUE(copy.Expired());
    EXPECT_EQ(copy.WeakRefs(), 2); // the count block outlives the object for its weak pointers
    EXPECT_EQ(destroyed, 2);
}

TEST(Ptr, CastsKeepSharingTheSameCount)
{
    int destroyed = 0;
    SharedPtr<Counted> base(new Derived(&destroyed));
    SharedPtr<Derived> derived = StaticCast<Derived>(base);
    EXPECT_EQ(base->Refs(), 2);
    EXPECT_EQ(DynamicCast<Derived>(base), derived);

    Context context;
    SharedPtr<Object> object = MakeShared<Object>(&context);
    // An Object is RefCounted but not a Derived, so the checked cast gives null.
    EXPECT_TRUE(DynamicCast<Derived>(SharedPtr<RefCounted>(object)).Null());
    WeakPtr<RefCounted> weakBase(derived);
    EXPECT_EQ(StaticCast<Derived>(weakBase).Get(), derived.Get());
    base.Reset();
    // weakBase adds no owner, so this second Reset drops the last reference and deletes the
    // object.
    derived.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(weakBase.Expired());
}

} // namespace
} // namespace Kelo
