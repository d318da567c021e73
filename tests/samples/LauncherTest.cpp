// The launcher: every listed sample, unbuilt ones greyed out, and choosing one.
#include "harness/TestHarness.h"

#include "core/StringUtils.h"
#include "framework/Launcher.h"
#include "framework/LauncherThumbnails.h"
#include "host/SampleRegistry.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace Kelo;

namespace
{
// Gives the middle of the element on screen as "x y", ready to follow "mousepos " in a script.
// Integer division drops a half pixel: edges 10 and 31 give 20. Callers run a frame first, so that
// the layout has settled.
std::string Centre(UIElement* element)
{
    const IntRect r = element->GetScreenRect();
    return std::to_string((r.left_ + r.right_) / 2) + " " + std::to_string((r.top_ + r.bottom_) / 2);
}
} // namespace

TEST(Launcher, ListsEverySampleAndGreysOutUnbuiltOnes)
{
    SampleRegistry& registry = SampleRegistry::Default();
    // GetLauncher() returns a factory, called below with the harness's context to make the
    // application, so it must be set.
    ASSERT_TRUE(registry.GetLauncher());
    TestHarness h;
    ASSERT_TRUE(h.Start(registry.GetLauncher()(h.GetContext())));
    auto* launcher = static_cast<Launcher*>(h.GetApplication());
    h.Step(1);

    // Counts the samples that are not hidden. Comparing it with the number of entries afterwards
    // shows that the launcher lists nothing beyond them.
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
        // An unbuilt sample keeps its card, but the button is disabled.
        EXPECT_EQ(button->IsEnabled(), info.IsBuilt());
    }
    EXPECT_EQ(launcher->GetEntries().size(), listed);
    // An id without a card gives null, so hidden samples can be told from listed ones.
    EXPECT_EQ(launcher->GetEntryButton("_Empty"), nullptr);
}

TEST(Launcher, ClickingABuiltSampleNamesItAndEndsTheLauncher)
{
    SampleRegistry& registry = SampleRegistry::Default();
    // The default registry is shared by the tests of this process, so a choice left over from an
    // earlier one is taken out first.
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
    // The index is 1 if the loop above found nothing to try and 4 if it did, so the script's
    // frames are counted from here.
    const unsigned f = h.GetFrameIndex();
    // The pointer is moved one frame ahead of the click, so the button is already under it when
    // the click arrives.
    h.Script(std::to_string(f) + " mousepos " + Centre(button) + "\n" + std::to_string(f + 1) + " click LEFT\n");
    h.Step(4);
    EXPECT_TRUE(h.IsExiting());
    EXPECT_EQ(registry.TakeNextSample(), "StaticScene");
}

TEST(Launcher, ArrowKeysSkipUnbuiltEntriesAndEnterLaunches)
{
    // Id, title, description and whether it is built. The unbuilt entry sits between two built
    // ones so that it has to be skipped.
    std::vector<LauncherEntry> entries = {
        {"A", "First", "one", true}, {"B", "Second", "two", false}, {"C", "Third", "three", true}};
    // Captured by reference in the launcher's callback, so it is declared before the harness and
    // outlives it.
    std::string launched;
    TestHarness h;
    auto* launcher = h.Start(SharedPtr<Application>(
                         new Launcher(h.GetContext(), entries, [&launched](const std::string& id) { launched = id; })))
                         ? static_cast<Launcher*>(h.GetApplication())
                         : nullptr;
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->GetSelection(), 0u);
    // Two frames apart; the first Step() below handles one DOWN, the second handles the other DOWN
    // and RETURN.
    h.Script("1 key DOWN\n3 key DOWN\n5 key RETURN\n");
    h.Step(3);
    // Selections are indices into the entries: from 0 the first DOWN passes over 1, which is
    // unbuilt, and lands on 2.
    EXPECT_EQ(launcher->GetSelection(), 2u);
    h.Step(4);
    // No built entry follows, so the second DOWN leaves the selection alone and does not wrap to
    // the top.
    EXPECT_EQ(launcher->GetSelection(), 2u);
    EXPECT_EQ(launched, "C");
}

TEST(Launcher, FitsTheWindowInColumnsAndScrollsTheRest)
{
    // A window size and the number of card columns expected to fit in it.
    struct Case
    {
        int width, height;
        unsigned columns;
    };
    for (const Case c : {Case{640, 480, 1}, Case{800, 600, 1}, Case{1280, 720, 2}, Case{1920, 1080, 4}})
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SampleRegistry& registry = SampleRegistry::Default();
        TestHarness h(1.0f / 60.0f, GraphicsMode::Headless, c.width, c.height);
        ASSERT_TRUE(h.Start(registry.GetLauncher()(h.GetContext())));
        auto* launcher = static_cast<Launcher*>(h.GetApplication());
        h.Step(1);
        EXPECT_EQ(launcher->GetNumColumns(), c.columns);
        auto* ui = h.GetContext()->GetSubsystem<UI>();
        for (const char* name : {"LauncherHeading", "LauncherHint", "LauncherFilter"})
        {
            const IntRect r = ui->GetRoot()->GetChild(name, false)->GetScreenRect();
            EXPECT_GE(r.left_, 0) << name;
            EXPECT_LE(r.right_, c.width) << name;
        }
        // Every card that is drawn lies within the window's width; the rest is reached by scrolling.
        for (const LauncherEntry& entry : launcher->GetEntries())
        {
            Button* button = launcher->GetEntryButton(entry.id);
            // Cards scrolled out of view may not be drawn and are left out of the check.
            if (button->IsVisibleEffective())
            {
                EXPECT_GE(button->GetScreenRect().left_, 0) << entry.id;
                EXPECT_LE(button->GetScreenRect().right_, c.width) << entry.id;
            }
        }
        // Everything fits in this window, so there is no scrolling to test.
        if (launcher->GetMaxScroll() == 0)
            continue;
        // One frame has run, so the scripts from here on continue from frame 1. Each starts at the
        // frame where the steps before it stopped: 1, 3, 5 and 8.
        h.Script("1 wheel -1\n");
        h.Step(2);
        const int afterWheel = launcher->GetScroll();
        EXPECT_GT(afterWheel, 0);
        h.Script("3 key PAGEDOWN\n");
        h.Step(2);
        EXPECT_GT(launcher->GetScroll(), afterWheel);
        // The drag goes down by 4700 pixels, meant to be far more than the list was scrolled, so
        // the position has to stop at 0 and not go negative.
        h.Script("5 touchbegin 0 300 300\n6 touchmove 0 300 5000\n7 touchend 0\n");
        h.Step(3);
        EXPECT_EQ(launcher->GetScroll(), 0) << "dragged back to the top, and no further";
        // Walking down to the last built sample brings it into view.
        std::string keys;
        // One press per entry is enough to reach the last built sample from anywhere, and surplus
        // presses change nothing. With 36 entries they fall into frames 8 to 78.
        for (unsigned i = 0; i < launcher->GetEntries().size(); ++i)
            keys += std::to_string(8 + 2 * i) + " key DOWN\n";
        h.Script(keys);
        // Two frames for each press and two to spare: 74 frames for 36 entries.
        h.Step(2 * static_cast<unsigned>(launcher->GetEntries().size()) + 2);
        // The selection is an index into the entries, while buttons are found by id, so the one is
        // turned into the other here.
        Button* selected = launcher->GetEntryButton(launcher->GetEntries()[launcher->GetSelection()].id);
        EXPECT_TRUE(selected->IsVisibleEffective());
        EXPECT_LE(selected->GetScreenRect().bottom_, c.height);
        EXPECT_GT(launcher->GetSelection(), 0u);
    }
}

TEST(Launcher, TypingNarrowsTheListAndEnterStartsTheFirstMatch)
{
    SampleRegistry& registry = SampleRegistry::Default();
    registry.TakeNextSample();
    TestHarness h;
    ASSERT_TRUE(h.Start(registry.GetLauncher()(h.GetContext())));
    auto* launcher = static_cast<Launcher*>(h.GetApplication());
    h.Step(1);
    // Shown entries are a list of indices into GetEntries(); with no filter text it covers all of
    // them.
    const size_t all = launcher->GetShownEntries().size();
    EXPECT_EQ(all, launcher->GetEntries().size());

    // Nothing has the focus: the typed text goes to the filter.
    h.Script("1 text skeletal\n");
    h.Step(2);
    const std::vector<unsigned> shown = launcher->GetShownEntries();
    ASSERT_FALSE(shown.empty());
    // Fewer than before, or the filter would have had no effect and the loop below would prove
    // little.
    EXPECT_LT(shown.size(), all);
    for (unsigned i = 0; i < launcher->GetEntries().size(); ++i)
    {
        const LauncherEntry& e = launcher->GetEntries()[i];
        // Works out the filter's rule independently: the text may stand anywhere in the title, id
        // or description, regardless of case. The list of shown indices and the buttons'
        // visibility must both agree with it.
        const bool matches = ToLower(e.title + " " + e.id + " " + e.description).find("skeletal") != std::string::npos;
        const bool isShown = std::find(shown.begin(), shown.end(), i) != shown.end();
        EXPECT_EQ(isShown, matches) << e.id;
        EXPECT_EQ(launcher->GetEntryButton(e.id)->IsVisible(), isShown && matches) << e.id;
    }
    // Filtering moves the selection to a match, so Enter can start it without an arrow key.
    EXPECT_EQ(launcher->GetEntries()[launcher->GetSelection()].id, "SkeletalAnimation");
    h.Script("3 key RETURN\n");
    h.Step(2);
    EXPECT_EQ(registry.TakeNextSample(), "SkeletalAnimation");
}

TEST(LauncherThumbnails, MadeOnceByTheProgramAndKeptUntilTheProgramChanges)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time apart, and clearing the folder
    // removes leftovers from an earlier process with the same id.
    const fs::path dir = fs::temp_directory_path() / ("kelo_thumbs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Stands in for kelo-samples: writes a file at the --screenshot path, the last argument, and
    // fails for the id "Broken".
    const fs::path program = dir / "fake-samples";
    {
        // The block closes the stream, so the script is completely written before it is run.
        std::ofstream f(program);
        // The first argument is the sample's id. The empty loop runs through the arguments and
        // leaves the last one, the picture's path, in the variable.
        f << "#!/bin/sh\n[ \"$1\" = Broken ] && exit 1\nfor last; do :; done\necho picture > \"$last\"\n";
    }
    // A newly written file is not executable, so the owner's rights are set before the program can
    // be started.
    fs::permissions(program, fs::perms::owner_all);

    LauncherThumbnails thumbnails(program.string(), dir.string() + "/");
    EXPECT_FALSE(thumbnails.IsFresh("Physics"));
    thumbnails.Request("Physics");
    thumbnails.Request("Broken");
    thumbnails.Request("Physics"); // queued once
    std::vector<std::string> finished;
    // At most 500 rounds of 10 milliseconds, about five seconds, so a program that never finishes
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && thumbnails.IsBusy(); ++i)
    {
        // Each call hands over the ids finished since the last one, so they have to be gathered
        // across the rounds.
        for (const std::string& id : thumbnails.Poll())
            finished.push_back(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One entry only: the repeated request was merged with the first, and the failed "Broken" is
    // not reported as finished.
    EXPECT_EQ(finished, std::vector<std::string>{"Physics"});
    EXPECT_TRUE(fs::exists(thumbnails.GetPath("Physics")));
    EXPECT_TRUE(thumbnails.IsFresh("Physics"));
    EXPECT_FALSE(thumbnails.IsFresh("Broken"));
    thumbnails.Request("Physics");
    EXPECT_FALSE(thumbnails.IsBusy()) << "a fresh picture is not made again";

    // A newer program makes the picture stale.
    fs::last_write_time(program, fs::last_write_time(thumbnails.GetPath("Physics")) + std::chrono::seconds(5));
    // Freshness compares file times. The program's was set to five seconds after the picture's,
    // which needs no waiting and does not depend on how finely the file system records time.
    EXPECT_FALSE(thumbnails.IsFresh("Physics"));
    fs::remove_all(dir);
}
