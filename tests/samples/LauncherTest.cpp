// The launcher: every listed sample, unbuilt ones greyed out, and choosing one.
#include "harness/TestHarness.h"

#include "framework/Launcher.h"
#include "host/SampleRegistry.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{
std::string Centre(UIElement* element)
{
    const IntRect r = element->GetScreenRect();
    return std::to_string((r.left_ + r.right_) / 2) + " " + std::to_string((r.top_ + r.bottom_) / 2);
}
} // namespace

TEST(Launcher, ListsEverySampleAndGreysOutUnbuiltOnes)
{
    SampleRegistry& registry = SampleRegistry::Default();
    ASSERT_TRUE(registry.GetLauncher());
    TestHarness h;
    ASSERT_TRUE(h.Start(registry.GetLauncher()(h.GetContext())));
    auto* launcher = static_cast<Launcher*>(h.GetApplication());
    h.Step(1);

    unsigned listed = 0;
    for (const SampleInfo& info : registry.GetSamples())
    {
        if (info.hidden)
            continue;
        ++listed;
        SCOPED_TRACE(info.id);
        Button* button = launcher->GetEntryButton(info.id);
        ASSERT_TRUE(button);
        auto* title = button->GetChildDynamicCast<Text>("Title");
        auto* description = button->GetChildDynamicCast<Text>("Description");
        ASSERT_TRUE(title && description);
        EXPECT_NE(title->GetText().find(info.title), std::string::npos);
        EXPECT_NE(title->GetText().find(info.id), std::string::npos);
        EXPECT_NE(description->GetText().find(info.description), std::string::npos);
        EXPECT_EQ(button->IsEnabled(), info.IsBuilt());
    }
    EXPECT_EQ(launcher->GetEntries().size(), listed);
    EXPECT_EQ(launcher->GetEntryButton("_Empty"), nullptr);
}

TEST(Launcher, ClickingABuiltSampleNamesItAndEndsTheLauncher)
{
    SampleRegistry& registry = SampleRegistry::Default();
    registry.TakeNextSample();
    TestHarness h;
    ASSERT_TRUE(h.Start(registry.GetLauncher()(h.GetContext())));
    auto* launcher = static_cast<Launcher*>(h.GetApplication());
    h.Step(1);

    // An unbuilt entry does nothing.
    for (const LauncherEntry& entry : launcher->GetEntries())
    {
        if (entry.built)
            continue;
        EXPECT_FALSE(launcher->Launch(entry.id));
        h.Script("1 mousepos " + Centre(launcher->GetEntryButton(entry.id)) + "\n2 click LEFT\n");
        h.Step(3);
        EXPECT_FALSE(h.IsExiting());
        EXPECT_EQ(registry.TakeNextSample(), "");
        break;
    }

    Button* button = launcher->GetEntryButton("StaticScene");
    ASSERT_TRUE(button);
    const unsigned f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousepos " + Centre(button) + "\n" + std::to_string(f + 1) + " click LEFT\n");
    h.Step(4);
    EXPECT_TRUE(h.IsExiting());
    EXPECT_EQ(registry.TakeNextSample(), "StaticScene");
}

TEST(Launcher, ArrowKeysSkipUnbuiltEntriesAndEnterLaunches)
{
    std::vector<LauncherEntry> entries = {
        {"A", "First", "one", true}, {"B", "Second", "two", false}, {"C", "Third", "three", true}};
    std::string launched;
    TestHarness h;
    auto* launcher = h.Start(SharedPtr<Application>(
                         new Launcher(h.GetContext(), entries, [&launched](const std::string& id) { launched = id; })))
                         ? static_cast<Launcher*>(h.GetApplication())
                         : nullptr;
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->GetSelection(), 0u);
    h.Script("1 key DOWN\n3 key DOWN\n5 key RETURN\n");
    h.Step(3);
    EXPECT_EQ(launcher->GetSelection(), 2u);
    h.Step(4);
    EXPECT_EQ(launcher->GetSelection(), 2u);
    EXPECT_EQ(launched, "C");
}
