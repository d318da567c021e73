/*
 * Tests the run-time type information of Object subclasses and the two registries of Context:
 * subsystems and object factories. A small chain, Object to Base to Leaf, serves the type and
 * factory tests. Two subsystem classes write to one shared list from their destructors, so the
 * order of destruction can be compared as plain strings. That list outlives every context here, so
 * it has to be cleared before the steps whose order is judged.
 */
#include "core/Context.h"
#include "core/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kelo
{
namespace
{

std::vector<std::string> destroyOrder;

class Base : public Object
{
    KELO_OBJECT(Base, Object);

public:
    explicit Base(Context* context) : Object(context) {}
};

class Leaf : public Base
{
    KELO_OBJECT(Leaf, Base);

public:
    explicit Leaf(Context* context) : Base(context) {}
};

class FirstSystem : public Object
{
    KELO_OBJECT(FirstSystem, Object);

public:
    explicit FirstSystem(Context* context) : Object(context) {}
    ~FirstSystem() override { destroyOrder.push_back("First"); }
};

class SecondSystem : public Object
{
    KELO_OBJECT(SecondSystem, Object);

public:
    explicit SecondSystem(Context* context) : Object(context) {}
    ~SecondSystem() override
    {
        // Registered later, so the earlier subsystem must still be reachable here.
        destroyOrder.push_back(GetSubsystem<FirstSystem>() ? "Second(first alive)" : "Second(first gone)");
    }
};

TEST(Object, TypeInformationFollowsTheHierarchy)
{
    Context context;
    Leaf leaf(&context);
    Object* object = &leaf;
    EXPECT_EQ(object->GetType(), StringHash("Leaf"));
    EXPECT_EQ(object->GetTypeName(), "Leaf");
    EXPECT_EQ(Leaf::GetTypeStatic(), StringHash("Leaf"));
    EXPECT_EQ(Leaf::GetTypeInfoStatic()->GetBaseTypeInfo(), Base::GetTypeInfoStatic());
    EXPECT_TRUE(object->IsInstanceOf<Base>());
    EXPECT_TRUE(object->IsInstanceOf<Object>());
    EXPECT_TRUE(object->IsInstanceOf(StringHash("Base")));
    EXPECT_EQ(object->Cast<Base>(), &leaf);

    Base base(&context);
    EXPECT_FALSE(base.IsInstanceOf<Leaf>());
    // The cast goes by the run-time type, not the static one: the object is a plain Base, so the
    // result is null.
    EXPECT_EQ(static_cast<Object&>(base).Cast<Leaf>(), nullptr);
    EXPECT_EQ(StringHash::Reverse(Leaf::GetTypeStatic()), "Leaf");
}

TEST(Context, SubsystemsAreFoundByTypeAndDestroyedInReverseOrder)
{
    destroyOrder.clear();
    {
        SharedPtr<Context> context = MakeShared<Context>();
        FirstSystem* first = context->RegisterSubsystem<FirstSystem>();
        // The context takes over the raw pointer and files the object under its own type, which
        // the lookup by hash below relies on.
        context->RegisterSubsystem(new SecondSystem(context));
        EXPECT_EQ(context->GetSubsystem<FirstSystem>(), first);
        EXPECT_EQ(context->GetSubsystem(StringHash("SecondSystem"))->GetTypeName(), "SecondSystem");
        // Not a subsystem itself: an object reaches the subsystems through the context it was
        // built with.
        Base probe(context);
        EXPECT_EQ(probe.GetSubsystem<FirstSystem>(), first);

        // Replacing a subsystem destroys the old one.
        context->RegisterSubsystem(new FirstSystem(context));
        // From here on `first` dangles.
        EXPECT_EQ(destroyOrder, (std::vector<std::string>{"First"}));
        destroyOrder.clear();
    }
    // The current FirstSystem was registered after SecondSystem and still dies last: a replacement
    // keeps the position of the one it replaces.
    EXPECT_EQ(destroyOrder, (std::vector<std::string>{"Second(first alive)", "First"}));

    Context context;
    context.RegisterSubsystem<FirstSystem>();
    // Drops the two entries left by the block above.
    destroyOrder.clear();
    context.RemoveSubsystem<FirstSystem>();
    EXPECT_EQ(context.GetSubsystem<FirstSystem>(), nullptr);
    EXPECT_EQ(destroyOrder, (std::vector<std::string>{"First"}));
}

TEST(Context, FactoriesCreateRegisteredTypesAndListCategories)
{
    Context context;
    context.RegisterFactory<Leaf>("Logic");
    context.RegisterFactory<Base>("Logic");
    context.RegisterFactory<Leaf>("Logic"); // again: no duplicate listing

    SharedPtr<Object> created = context.CreateObject(StringHash("Leaf"));
    ASSERT_TRUE(created.NotNull());
    EXPECT_EQ(created->GetType(), Leaf::GetTypeStatic());
    EXPECT_EQ(created->GetContext(), &context);
    EXPECT_EQ(context.CreateObject<Base>()->GetTypeName(), "Base");
    EXPECT_TRUE(context.CreateObject(StringHash("Unknown")).Null());
    EXPECT_EQ(context.GetTypeName(StringHash("Leaf")), "Leaf");

    const auto& categories = context.GetObjectCategories();
    // Must hold before at() below, which throws on a missing key.
    ASSERT_EQ(categories.count("Logic"), 1u);
    // Listed in order of first registration; registering Leaf again does not move it behind Base.
    EXPECT_EQ(categories.at("Logic"), (std::vector<StringHash>{Leaf::GetTypeStatic(), Base::GetTypeStatic()}));
}

} // namespace
} // namespace Kelo
