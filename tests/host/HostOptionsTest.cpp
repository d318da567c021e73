/*
 * Checks the command line parser and the sample list without starting a program. The option tests
 * parse argument lists into HostOptions, and some then apply the result to EngineParameters to see
 * what arrives there and what keeps its earlier value. Rejected command lines must give false,
 * with a one-line message where the text is checked. The registry test reads the formatted list
 * back line by line and looks up ids in other letter cases.
 */
#include "host/HostOptions.h"
#include "host/SampleRegistry.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Kelo;

TEST(HostOptionsTest, EveryOptionIsReadIntoTheParameters)
{
    HostOptions o;
    std::string error;
    // Values come in both forms: --dt takes the next argument, while --max-fps=30 carries its
    // value after the equals sign. The seed is the largest unsigned 32-bit number and must arrive
    // whole.
    ASSERT_TRUE(ParseHostOptions({"staticscene",
                                  "--offscreen",
                                  "--size",
                                  "640x480",
                                  "--fullscreen",
                                  "--frames",
                                  "12",
                                  "--dt",
                                  "0.25",
                                  "--input",
                                  "in.txt",
                                  "--screenshot",
                                  "s.png",
                                  "--dump-scene",
                                  "d.xml",
                                  "--dump-ui",
                                  "u.xml",
                                  "--stats",
                                  "--touch-emulation",
                                  "--platform",
                                  "Android",
                                  "--seed",
                                  "4294967295",
                                  "--max-fps=30",
                                  "--audio-dump",
                                  "a.wav"},
                                 o, error))
        << error;
    EXPECT_EQ(o.sampleId, "staticscene");
    EXPECT_EQ(o.inputFile, "in.txt");
    EXPECT_EQ(o.screenshotFile, "s.png");
    EXPECT_EQ(o.dumpSceneFile, "d.xml");
    EXPECT_EQ(o.dumpUIFile, "u.xml");
    EXPECT_EQ(o.audioDumpFile, "a.wav");
    EXPECT_TRUE(o.stats);

    EngineParameters p;
    o.ApplyTo(p);
    EXPECT_EQ(p.mode, GraphicsMode::Offscreen);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_TRUE(p.fullscreen);
    EXPECT_EQ(p.frameLimit, 12u);
    // An unset time step turns into -1, which cannot equal 0.25, so it fails the comparison
    // without reading an empty optional.
    EXPECT_FLOAT_EQ(p.timeStep.value_or(-1.0f), 0.25f);
    EXPECT_EQ(p.maxFps, 30);
    EXPECT_TRUE(p.touchEmulation);
    EXPECT_EQ(p.platformName, "Android");
    ASSERT_TRUE(p.randomSeed.has_value());
    EXPECT_EQ(*p.randomSeed, 4294967295u);
}

TEST(HostOptionsTest, WhatTheCommandLineDoesNotGiveIsLeftAlone)
{
    HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--headless"}, o, error));
    EngineParameters p;
    // These stand for values set before the command line is applied. Only --headless is given, so
    // they must survive ApplyTo.
    p.width = 800;
    p.timeStep = 0.5f;
    p.platformName = "iOS";
    o.ApplyTo(p);
    EXPECT_EQ(p.mode, GraphicsMode::Headless);
    EXPECT_EQ(p.width, 800);
    EXPECT_FLOAT_EQ(p.timeStep.value_or(-1.0f), 0.5f);
    EXPECT_EQ(p.platformName, "iOS");
    EXPECT_FALSE(p.randomSeed.has_value());
}

TEST(HostOptionsTest, BadOptionsAndValuesAreRejected)
{
    // Each entry is one whole command line. The set covers missing values, trailing characters
    // (5x), a limit passed by one (4294967296 is 2 to the power of 32), a value on a plain flag
    // (--headless=yes), modes that exclude each other and a second sample id.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "ten"},
        {"--frames", "5x"},
        {"--dt", "-0.1"},
        {"--dt", "nan"},
        {"--dt", "fast"},
        {"--size", "640"},
        {"--size", "0x480"},
        {"--size", "640x"},
        {"--size", "99999x10"},
        {"--seed", "4294967296"},
        {"--seed", "-1"},
        {"--max-fps", "-5"},
        {"--platform", ""},
        {"--screenshot"},
        {"--headless", "--offscreen"},
        {"--headless=yes"},
        {"Physics", "Water"},
        {"-server"}, // only the test scene knows it
    };
    for (const auto& args : bad)
    {
        // Fresh objects for each case, so an error left by an earlier one cannot satisfy the check
        // for a message.
        HostOptions o;
        std::string error;
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(ParseHostOptions(args, o, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

TEST(HostOptionsTest, ProgramOptionsOfTheTestScene)
{
    // The flag beside each name tells whether the option takes a value: -address consumes the next
    // argument, -server stands alone.
    const std::vector<ExtraOption> extras = {
        {"-server", false}, {"-address", true}, {"-username", true}, {"-nobgm", false}};
    HostOptions o;
    std::string error;
    // -SERVER is found under its lower-case name, and shared options such as --headless still work
    // next to the extras. With false as the last argument a sample id is an error, as the
    // StaticScene case below shows.
    ASSERT_TRUE(ParseHostOptions({"-SERVER", "--headless", "-address", "127.0.0.1", "-nobgm"}, o, error, extras, false))
        << error;
    EXPECT_TRUE(o.HasExtra("-server"));
    EXPECT_EQ(o.extra["-address"], "127.0.0.1");
    EXPECT_TRUE(o.HasExtra("-nobgm"));
    EXPECT_FALSE(o.HasExtra("-username"));
    EXPECT_TRUE(o.headless);

    EXPECT_FALSE(ParseHostOptions({"-address"}, o, error, extras, false));
    EXPECT_FALSE(ParseHostOptions({"StaticScene"}, o, error, extras, false));
}

TEST(SampleRegistryTest, ListsTheGalleryAndFindsIdsWithoutCase)
{
    SampleRegistry registry;
    std::istringstream list(registry.FormatList());
    std::string line;
    std::vector<std::string> ids;
    while (std::getline(list, line))
    {
        // Each line is an id, a tab and a title, so the id is everything before the first tab.
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_GT(line.size(), tab + 1) << "a title after the tab: " << line;
        ids.push_back(line.substr(0, tab));
    }
    // Asserted so that front and back are not called on an empty list.
    ASSERT_EQ(ids.size(), 36u);
    EXPECT_EQ(ids.front(), "HelloWorld");
    EXPECT_EQ(ids.back(), "TileMap2D");

    const SampleInfo* info = registry.Find("physicsrope2d");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->id, "PhysicsRope2D");
    EXPECT_FALSE(info->description.empty());
    EXPECT_EQ(registry.Find("NoSuchSample"), nullptr);
    EXPECT_FALSE(registry.SetFactory("NoSuchSample", [](Context*) { return SharedPtr<Application>(); }));

    // The hidden test application is startable but not listed.
    ASSERT_NE(registry.Find("_empty"), nullptr);
    EXPECT_TRUE(registry.Find("_Empty")->IsBuilt());
    EXPECT_EQ(registry.FormatList().find("_Empty"), std::string::npos);
}
