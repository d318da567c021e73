/*
 * Checks that a name hashes the same at compile time and at run time, and that its text can be
 * found again through a reverse map. The map is shared by the whole process: a hash built from a
 * std::string enters its text there, while a constexpr one does not until Register is called. A
 * test that expects a missing entry therefore needs a name that is used nowhere else.
 */
#include "core/StringHash.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Kelo
{
namespace
{

TEST(StringHash, EqualityFollowsTheExactText)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Update", "Update", true}, {"Update", "update", false}, // case-sensitive
        {"Node", "Node ", false},   {"", "", true},
        {"Box", "Boxes", false},    {"ab", "ba", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringHash(c.a) == StringHash(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(StringHash(std::string(c.a)) == StringHash(std::string(c.b)), c.equal) << c.a << " / " << c.b;
    }
}

TEST(StringHash, CompileTimeAndRuntimeHashesAgree)
{
    constexpr StringHash literal("TimeStep");
    // Zero is the value of the empty text and of a default hash, so this name must not land on it.
    static_assert(literal.Value() != 0);
    static_assert(StringHash("").Value() == 0);
    EXPECT_EQ(literal, StringHash(std::string("TimeStep")));
    // FNV-1a reference value, so hashes stay stable in saved files.
    EXPECT_EQ(StringHash("a").Value(), 0xe40c292cu);
    EXPECT_EQ(StringHash().Value(), 0u);
    EXPECT_FALSE(static_cast<bool>(StringHash("")));
}

TEST(StringHash, ReverseMapKnowsRuntimeAndRegisteredText)
{
    StringHash runtime(std::string("SomeRuntimeName"));
    EXPECT_EQ(StringHash::Reverse(runtime), "SomeRuntimeName");
    EXPECT_EQ(runtime.ToDebugString(), "SomeRuntimeName");

    constexpr StringHash literalOnly("NeverRegisteredLiteral_42");
    EXPECT_EQ(StringHash::Reverse(literalOnly), "");
    // With no text known, a fixed eight characters stand in for the name.
    EXPECT_EQ(literalOnly.ToString().size(), 8u);
    EXPECT_EQ(literalOnly.ToDebugString(), literalOnly.ToString());
    StringHash::Register("NeverRegisteredLiteral_42");
    EXPECT_EQ(StringHash::Reverse(literalOnly), "NeverRegisteredLiteral_42");
}

TEST(StringHash, ConcurrentRegistrationIsSafe)
{
    std::vector<std::thread> threads;
    // Names depend on t % 2 and i % 50, so threads 0 and 2 race to enter the same names, as do 1
    // and 3, and each name comes up ten times per thread.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    StringHash h(std::string("Concurrent_") + std::to_string(i % 50) + "_" + std::to_string(t % 2));
                    (void)StringHash::Reverse(h);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(StringHash::Reverse(StringHash("Concurrent_7_1")), "Concurrent_7_1");
}

TEST(StringHash, WorksAsUnorderedMapKey)
{
    std::unordered_map<StringHash, int> map;
    map[StringHash("A")] = 1;
    // Both ways of hashing "A" reach one entry, so 1 + 1 = 2; "a" gets its own.
    map[StringHash(std::string("A"))] += 1;
    map[StringHash("a")] = 5;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[StringHash("A")], 2);
}

} // namespace
} // namespace Kelo
