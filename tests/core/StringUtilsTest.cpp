/*
 * Checks the free text helpers: formatting, splitting and joining, prefix and suffix tests, and
 * number parsing. The calls do not depend on each other. The parsing test, however, changes the
 * numeric locale of the whole process and has to set it back.
 */
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>

namespace Kelo
{
namespace
{

TEST(StringUtils, FormattingHandlesLongOutput)
{
    EXPECT_EQ(ToString("%d-%s-%.2f", 7, "x", 0.5), "7-x-0.50");
    std::string longText(1000, 'a');
    EXPECT_EQ(ToString("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(StringUtils, SplitJoinTrimReplace)
{
    // Empty pieces are dropped unless the third argument is true, which also keeps the one after a
    // final separator.
    EXPECT_EQ(Split("a;b;;c", ';'), (StringVector{"a", "b", "c"}));
    EXPECT_EQ(Split("a;b;;c;", ';', true), (StringVector{"a", "b", "", "c", ""}));
    EXPECT_EQ(Split("", ';'), StringVector{});
    EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(Trim(" \t text here \n"), "text here");
    EXPECT_EQ(Trim("   "), "");
    // The replacement contains the search text, so replaced parts must not be searched again or
    // this would never end.
    EXPECT_EQ(Replace("a:b:c", ":", "::"), "a::b::c");
    EXPECT_EQ(Replace("Wed Dec 23 02:53:55.1", ':', '_'), "Wed Dec 23 02_53_55.1");
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(ToLower("MiXeD 1"), "mixed 1");
    EXPECT_EQ(ToUpper("MiXeD 1"), "MIXED 1");
}

TEST(StringUtils, PrefixSuffixAndCase)
{
    EXPECT_TRUE(StartsWith("Models/Box.mdl", "Models/"));
    EXPECT_FALSE(StartsWith("Models/Box.mdl", "models/"));
    EXPECT_TRUE(StartsWith("Models/Box.mdl", "models/", false));
    EXPECT_TRUE(EndsWith("Box.MDL", ".mdl", false));
    EXPECT_FALSE(EndsWith("mdl", ".mdl"));
    EXPECT_TRUE(Contains("Hello World", "o W"));
    EXPECT_TRUE(EqualsNoCase("Server", "SERVER"));
}

TEST(StringUtils, NumberParsingIsLenientAndLocaleFree)
{
    struct Case
    {
        const char* text;
        int asInt;
        float asFloat;
        bool asBool;
    };
    // Number parsing stops at the first character that does not fit: "1e3" is 1 as an int but 1000
    // as a float. ToBool accepts words such as "true" and "Yes" as well as non-zero numbers.
    const Case cases[] = {
        {"42", 42, 42.0f, true}, {" -7.5", -7, -7.5f, true}, {"+3", 3, 3.0f, true},   {"12abc", 12, 12.0f, true},
        {"abc", 0, 0.0f, false}, {"", 0, 0.0f, false},       {"true", 0, 0.0f, true}, {"Yes", 0, 0.0f, true},
        {"0", 0, 0.0f, false},   {"1e3", 1, 1000.0f, true},
    };
    // A comma-decimal locale must not change how "1.5" reads in data files.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToInt(c.text), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(ToFloat(c.text), c.asFloat) << c.text;
        EXPECT_EQ(ToBool(c.text), c.asBool) << c.text;
    }
    EXPECT_FLOAT_EQ(ToFloat("1.5"), 1.5f);
    // setlocale returns null and changes nothing if the locale is not installed, so then there is
    // nothing to set back.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ToInt("99999999999"), 2147483647); // saturates
    EXPECT_EQ(ToInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(ToUInt("ff", 16), 255u);
    EXPECT_EQ(ToInt64("-9000000000"), -9000000000ll);
}

} // namespace
} // namespace Kelo
