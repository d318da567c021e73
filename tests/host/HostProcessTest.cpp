// Runs the built kelo-samples as a subprocess, the way scripts and CI do.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

// What one run left behind. The code is -1 unless a normal exit was reported, and so matches none
// of the codes the tests expect.
struct Result
{
    int code{-1};
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up in the
// checks on its content. Binary mode keeps the bytes of a PNG unchanged.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id keeps test programs that run at the same time apart. Within one program the same
// name gives the same path, so files that must coexist need different names.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "kelo_host_" + std::to_string(getpid()) + "_" + name;
}

/// args are passed through /bin/sh; the tests only use fixed, quoted-safe words. environment is an
/// optional `env` prefix that changes the program's environment.
Result RunHost(const std::string& args, const std::string& environment = "")
{
    // Both streams go to files because std::system hands back only a status. The paths are the
    // same on each call, so runs within one process must not overlap.
    const std::string out = TempPath("stdout.txt");
    const std::string err = TempPath("stderr.txt");
    // The environment prefix has to come before the program's name for env to start it. Standard
    // input is /dev/null, so a run cannot wait for typed input.
    const std::string command = environment + " '" + KELO_SAMPLES_EXE + "' " + args + " </dev/null >'" + out +
                                "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    Result r;
    // std::system gives a wait status, not an exit code; the two macros unpack it.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// Counts newline characters, so a last line that does not end in one is left out.
int CountLines(const std::string& s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

} // namespace

TEST(HostProcessTest, ListPrintsEverySampleAndExitsZero)
{
    const Result r = RunHost("--list");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(CountLines(r.out), 36);
    EXPECT_NE(r.out.find("HelloWorld\tHello World\n"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
}

TEST(HostProcessTest, HelpPrintsUsageAndTheList)
{
    const Result r = RunHost("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--headless"), std::string::npos);
    EXPECT_NE(r.out.find("TileMap2D\t"), std::string::npos);
}

TEST(HostProcessTest, NoSampleIdOpensTheLauncher)
{
    // The launcher is an application like any sample: it honours the frame limit.
    const Result r = RunHost("--headless --frames 3");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(HostProcessTest, FailuresExitTwoWithOneLineOnStderr)
{
    const std::string script = TempPath("bad_script.txt");
    {
        std::ofstream f(script);
        f << "0 keydown A\n1 keydown NOTAKEY\n";
    }
    struct Case
    {
        std::string args;
        std::string expected; // part of the message
    };
    // The quoted '' reaches the program as an empty argument, which is an unknown id and not the
    // same as giving none. The bad script is tried with and without a sample, since the launcher
    // reads it too.
    const Case cases[] = {
        {"NoSuchSample --headless", "unknown sample id"},
        {"'' --headless", "unknown sample id ''"},
        {"--headless --input '" + script + "'", script + ":2: unknown key name"},
        {"--frames", "needs a value"},
        {"_Empty --frames zero", "--frames"},
        {"_Empty --wobble", "unknown option --wobble"},
        {"_Empty --headless --offscreen", "exclude"},
        {"_Empty --headless --input '" + script + "'", script + ":2: unknown key name"},
        {"_Empty --headless --input /nonexistent/script.txt", "cannot read"},
    };
    for (const Case& c : cases)
    {
        const Result r = RunHost(c.args);
        // Code 2 marks a start that was refused; an output that cannot be made gives 1 in a later
        // test.
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(CountLines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.args << ": " << r.err;
    }
    std::remove(script.c_str());
}

TEST(HostProcessTest, SampleNotYetBuiltRefusesToStart)
{
    // Every listed sample either starts or refuses with exit 2; an unbuilt one says so in one line.
    const Result list = RunHost("--list");
    std::istringstream lines(list.out);
    std::string line;
    // The ids come from the program's own list, so a sample added to it is covered without a
    // change here.
    while (std::getline(lines, line))
    {
        const std::string id = line.substr(0, line.find('\t'));
        const Result r = RunHost(id + " --headless --frames 1 --dt 0.016");
        if (r.code == 2)
        {
            EXPECT_EQ(CountLines(r.err), 1) << id;
            EXPECT_NE(r.err.find("not built"), std::string::npos) << id << ": " << r.err;
        }
        else
            EXPECT_EQ(r.code, 0) << id << ": " << r.err;
    }
}

TEST(HostProcessTest, FramesRunningOutExitsZeroAndStatsCountThem)
{
    const Result r = RunHost("_empty --headless --frames 25 --dt 0.016 --stats");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Frames: 25\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Frame time ms: min "), std::string::npos) << r.out;
}

TEST(HostProcessTest, ScriptedQuitEndsTheRunBeforeItsFrame)
{
    const std::string script = TempPath("quit.txt");
    {
        std::ofstream f(script);
        // The quit takes effect before frame 4 runs, so frames 0 to 3 are counted and the
        // statistics say 4, well under the limit of 100.
        f << "0 keydown A\n4 quit\n";
    }
    const Result r = RunHost("_Empty --headless --frames 100 --dt 0.016 --stats --input '" + script + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Frames: 4\n"), std::string::npos) << r.out;
    std::remove(script.c_str());
}

TEST(HostProcessTest, OutputThatCannotBeMadeFailsTheRun)
{
    // The empty application has no scene, and headless runs render nothing to capture.
    Result r = RunHost("_Empty --headless --frames 2 --dt 0.016 --dump-scene '" + TempPath("none.xml") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err).find("no scene"), std::string::npos) << r.out;
    r = RunHost("_Empty --headless --frames 2 --dt 0.016 --screenshot '" + TempPath("none.png") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err).find("headless"), std::string::npos) << r.out;
}

TEST(HostProcessTest, OffscreenScreenshotOnExit)
{
    const std::string shot = TempPath("exit.png");
    const Result r = RunHost("_Empty --offscreen --size 64x48 --frames 3 --dt 0.016 --screenshot '" + shot + "'");
    // Only this exit code together with this message skips the test; any other failure still
    // reaches the checks below.
    if (r.code == 1 && r.out.find("Could not open the graphics mode") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A PNG file begins with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
    std::remove(shot.c_str());
}

TEST(HostProcessTest, WithoutADisplayAWindowedRunSaysSoAndTheOtherModesStillWork)
{
    // As on a machine with no X11 or Wayland session and no driver chosen by the user.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    // The empty string opens the launcher, which must refuse in the same way as a named sample.
    for (const char* args : {"_Empty --frames 3 --dt 0.016", ""})
    {
        const Result r = RunHost(args, noDisplay);
        EXPECT_EQ(r.code, 2) << "'" << args << "': " << r.out << r.err;
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--offscreen"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    }

    Result r = RunHost("_Empty --headless --frames 3 --dt 0.016", noDisplay);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = RunHost("_Empty --offscreen --size 64x48 --frames 3 --dt 0.016", noDisplay);
    if (r.code == 1 && r.out.find("Could not open the graphics mode") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A driver the user set is respected as it is.
    r = RunHost("_Empty --size 64x48 --frames 3 --dt 0.016", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST(HostProcessTest, AMissingSoundDeviceIsOneWarningWithoutTheSoundLibrariesNoise)
{
    // No audio driver chosen: SDL tries each sound library in turn.
    const Result r = RunHost("_Empty --offscreen --size 64x48 --frames 2 --dt 0.016", "env -u SDL_AUDIODRIVER");
    if (r.code == 1 && r.out.find("Could not open the graphics mode") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    int audioWarnings = 0;
    std::istringstream lines(r.out);
    // A line counts only if it holds both words. The bound is at most one, since a machine with a
    // working sound device may have nothing to warn about.
    for (std::string line; std::getline(lines, line);)
        audioWarnings += line.find("WARNING") != std::string::npos && line.find("audio") != std::string::npos;
    EXPECT_LE(audioWarnings, 1) << r.out;
}

TEST(HostProcessTest, TheLauncherTakesTheScriptAndTheOutputsAndHandsThemToTheSampleItStarts)
{
    const std::string script = TempPath("launcher.txt");
    const std::string early = TempPath("launcher_early.xml");
    const std::string atExit = TempPath("launcher_exit.xml");
    {
        std::ofstream f(script);
        // Frame 2 writes the early dump and the quit at frame 4 ends the run, so the limit of 20
        // is not reached and the other dump is written on exit.
        f << "2 dumpui " << early << "\n4 quit\n";
    }
    Result r = RunHost("--headless --frames 20 --dt 0.016 --input '" + script + "' --dump-ui '" + atExit + "'");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Both dumps show the launcher's menu with a button per sample.
    EXPECT_NE(ReadFile(early).find("name=\"StaticScene\""), std::string::npos);
    EXPECT_NE(ReadFile(atExit).find("name=\"StaticScene\""), std::string::npos);
    std::remove(early.c_str());
    // Removed so that the next run, which writes to the same path, cannot be judged by this dump.
    std::remove(atExit.c_str());

    // Enter starts the selected first entry; the exit dump is then the started sample's.
    {
        std::ofstream f(script);
        // Opening the file again empties it, so the earlier quit is gone and this run can last for
        // its full 10 frames.
        f << "2 key RETURN\n";
    }
    r = RunHost("--headless --frames 10 --dt 0.016 --input '" + script + "' --dump-ui '" + atExit + "'");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string ui = ReadFile(atExit);
    EXPECT_EQ(ui.find("name=\"StaticScene\""), std::string::npos) << "the launcher's dump";
    EXPECT_NE(ui.find("Hello World"), std::string::npos) << ui;
    std::remove(atExit.c_str());

    const std::string shot = TempPath("launcher.png");
    r = RunHost("--offscreen --size 640x480 --frames 3 --dt 0.016 --screenshot '" + shot + "'");
    // A condition in place of GTEST_SKIP, which would return at once, mark the whole test as
    // skipped and leave the files below in place.
    if (!(r.code == 1 && r.out.find("Could not open the graphics mode") != std::string::npos))
    {
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
    }
    std::remove(shot.c_str());
    std::remove(script.c_str());
}

TEST(HostProcessTest, AZeroTimeStepStandsTimeStill)
{
    // The spinning boxes do not move between frame 1 and the last frame when every step is 0.
    const std::string script = TempPath("dt0.txt");
    const std::string first = TempPath("dt0_first.xml");
    const std::string last = TempPath("dt0_last.xml");
    {
        std::ofstream f(script);
        f << "1 dumpscene " << first << "\n";
    }
    const Result r =
        RunHost("AnimatingScene --headless --frames 6 --dt 0 --input '" + script + "' --dump-scene '" + last + "'");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string a = ReadFile(first);
    // Two missing files would both read as empty and compare equal, so the size is checked as
    // well.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, ReadFile(last));
    std::remove(script.c_str());
    std::remove(first.c_str());
    std::remove(last.c_str());
}

TEST(HostProcessTest, AJoystickConnectedAtFrameZeroIsThereWhenTheSampleStarts)
{
    // With a joystick plugged in on a desktop, a touch does not enable touch input, so no screen
    // joystick appears; without it, the same touch brings one.
    const std::string script = TempPath("joy.txt");
    const std::string ui = TempPath("joy.xml");
    for (const bool joystick : {false, true})
    {
        {
            std::ofstream f(script);
            // Both rounds send the same touch at frame 2; the joystick line is their single
            // difference.
            if (joystick)
                f << "0 joystick Pad 2 4\n";
            f << "2 touchbegin 0 640 300\n3 touchend 0\n";
        }
        const Result r =
            RunHost("HelloWorld --headless --frames 8 --dt 0.016 --input '" + script + "' --dump-ui '" + ui + "'");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // The element must be present exactly when no joystick was connected, so one check serves
        // both rounds.
        EXPECT_EQ(ReadFile(ui).find("name=\"ScreenJoystick\"") != std::string::npos, !joystick) << joystick;
    }
    std::remove(script.c_str());
    std::remove(ui.c_str());
}
