/*
 * Runs whole engines, headless or with an offscreen window, one frame at a time, and checks what
 * subscribers and subsystems see. A fixture creates the context, registers and initialises the
 * engine and takes them down again; tests subscribe through its listener, call RunFrame and
 * compare what was recorded. Input comes in by injection or through the SDL event queue. The line
 * reader for standard input is tested on its own with a pipe. Some state outlives a fixture, such
 * as the line reader and the module registry, so the tests that change it put it back.
 */
#include "runtime/Engine.h"
#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Coroutine.h"
#include "core/Time.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEvents.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "runtime/ModuleRegistry.h"
#include "runtime/Platform.h"
#include "runtime/StdinReader.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "window/NativeWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using namespace Kelo;

namespace
{

// Has no behaviour of its own; it gives the lambdas of a test an object to subscribe through.
class Listener : public Object
{
    KELO_OBJECT(Listener, Object);

public:
    explicit Listener(Context* context) : Object(context) {}
};

/// A context with an engine, torn down in the right order.
struct EngineFixture
{
    EngineFixture() : EngineFixture(Headless(0.0f)) {}
    explicit EngineFixture(EngineParameters params)
    {
        context = new Context();
        engine = new Engine(context);
        // From here on the context holds the engine, and the fixture keeps a plain pointer to it.
        context->RegisterSubsystem(engine);
        // The result is kept and not asserted, because some tests expect a failed start or skip
        // after one.
        ok = engine->Initialize(params);
        listener = MakeShared<Listener>(context.Get());
    }
    ~EngineFixture()
    {
        // The listener goes first. Its handlers refer to locals that a test declares after the
        // fixture and that are therefore already destroyed, so they must not run during the
        // shutdown.
        listener.Reset();
        // This needs the context, which keeps the engine alive, so it comes before the reset. A
        // test may have called Shutdown before, so a second call has to be harmless.
        engine->Shutdown();
        context.Reset();
    }
    static EngineParameters Headless(float dt = 0.0f)
    {
        EngineParameters p;
        p.mode = GraphicsMode::Headless;
        if (dt > 0.0f) // 0: real time
            p.timeStep = dt;
        // Keeps the engine from taking lines from the test runner's own standard input.
        p.readStdin = false;
        // With no resource directories the start does not depend on a data directory beside the
        // test program.
        p.resourceDirs.clear();
        return p;
    }

    SharedPtr<Context> context;
    Engine* engine{nullptr};
    SharedPtr<Listener> listener;
    bool ok{false};
};

// Notes one entry per resume and then gives up the rest of the frame, even with a sleep of zero:
// one RunFrame yields one "coroutine" entry. It does not end by itself, so the vector must live as
// long as the scheduler may resume it.
Task RecordEveryFrame(std::vector<std::string>* order)
{
    for (;;)
    {
        order->push_back("coroutine");
        co_await Sleep(0.0f);
    }
}

} // namespace

TEST(EngineTest, FrameStagesRunInOrder)
{
    EngineFixture f;
    ASSERT_TRUE(f.ok);
    std::vector<std::string> order;
    // Makes a handler for each stage. The name is copied into the inner lambda because the
    // parameter is gone once record returns, while order refers to the vector of the test.
    auto record = [&](const char* name) { return [&order, name](StringHash, VariantMap&) { order.push_back(name); }; };
    f.listener->SubscribeToEvent(E_BEGINFRAME, record("begin"));
    f.listener->SubscribeToEvent(E_INPUTBEGIN, record("input"));
    f.listener->SubscribeToEvent(E_UPDATE, record("update"));
    f.listener->SubscribeToEvent(E_SCENEUPDATE, record("scene"));
    f.listener->SubscribeToEvent(E_POSTUPDATE, record("postupdate"));
    f.listener->SubscribeToEvent(E_RENDERUPDATE, record("renderupdate"));
    f.listener->SubscribeToEvent(E_POSTRENDERUPDATE, record("postrender"));
    f.listener->SubscribeToEvent(E_ENDFRAME, record("end"));
    f.engine->SetRenderHook([&] { order.push_back("render"); });
    f.engine->SetDebugDrawHook([&] { order.push_back("debug"); });
    f.engine->AddBeforePresentCallback([&] { order.push_back("beforepresent"); });

    // The test does not touch the scene again; it has to live through the frame so that the scene
    // stage takes place.
    SharedPtr<Scene> scene(new Scene(f.context));
    f.context->GetSubsystem<CoroutineScheduler>()->Start(RecordEveryFrame(&order));
    // Start may already run the coroutine up to its first wait, so anything noted before the frame
    // is thrown away.
    order.clear();

    f.engine->RunFrame();
    const std::vector<std::string> expected = {"begin",      "input",      "update",        "scene",
                                               "coroutine",  "postupdate", "renderupdate",  "render",
                                               "postrender", "debug",      "beforepresent", "end"};
    EXPECT_EQ(order, expected);
}

TEST(EngineTest, FixedStepIsExactAndNeverClamped)
{
    // Half a second per frame is above the real-time clamp of 0.1 s: a fixed step is used as given.
    EngineFixture f(EngineFixture::Headless(0.5f));
    ASSERT_TRUE(f.ok);
    std::vector<float> steps;
    f.listener->SubscribeToEvent(E_UPDATE, [&](StringHash, VariantMap& data)
                                 { steps.push_back(data[Update::P_TIMESTEP].GetFloat()); });
    for (int i = 0; i < 4; ++i)
        f.engine->RunFrame();
    // 0.5 has an exact binary form, so the steps can be compared without a tolerance. Four of them
    // give the elapsed time of 2.0 checked below.
    EXPECT_EQ(steps, std::vector<float>(4, 0.5f));
    auto* time = f.context->GetSubsystem<Time>();
    EXPECT_FLOAT_EQ(time->GetElapsedTime(), 2.0f);
    EXPECT_EQ(f.engine->GetFrameCount(), 4u);
    // A fixed step runs uncapped unless a cap is asked for.
    EXPECT_EQ(f.engine->GetMaxFps(), 0);
}

TEST(EngineTest, RealTimeStepIsClampedAfterAStall)
{
    EngineParameters p = EngineFixture::Headless();
    // Zero means no cap, so no waiting for a frame rate mixes with the stall that the test
    // measures.
    p.maxFps = 0;
    EngineFixture f(p);
    ASSERT_TRUE(f.ok);
    std::vector<float> steps;
    f.listener->SubscribeToEvent(E_UPDATE,
                                 [&](StringHash, VariantMap& data)
                                 {
                                     steps.push_back(data[Update::P_TIMESTEP].GetFloat());
                                     // The sleep is inside the second update, so it lengthens the
                                     // time up to the third frame and shows in steps[2]. The real
                                     // 0.15 s is above the limit of 0.1 s.
                                     if (steps.size() == 2)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                 });
    for (int i = 0; i < 3; ++i)
        f.engine->RunFrame();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_GT(steps[0], 0.0f);
    EXPECT_FLOAT_EQ(steps[2], 0.1f); // the 150 ms stall is cut to the maximum step
}

TEST(EngineTest, DefaultFrameRateCaps)
{
    struct Case
    {
        GraphicsMode mode;
        float dt;
        int maxFps;
        int expected;
    };
    // A maxFps of -1 leaves the choice to the engine, which takes 60 in real time and 0, no cap,
    // with a fixed step. A value of 0 or more is used as given: 30 stays 30 even with a fixed
    // step.
    const Case cases[] = {
        {GraphicsMode::Headless, 0.0f, -1, 60}, // real-time headless runs take real time
        {GraphicsMode::Headless, 0.016f, -1, 0},
        {GraphicsMode::Headless, 0.016f, 30, 30},
        {GraphicsMode::Headless, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        EngineParameters p = EngineFixture::Headless(c.dt);
        p.mode = c.mode;
        p.maxFps = c.maxFps;
        EngineFixture f(p);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.engine->GetMaxFps(), c.expected) << "dt " << c.dt << " maxFps " << c.maxFps;
    }
}

TEST(EngineTest, FrameLimitAndExitStopTheLoop)
{
    EngineParameters p = EngineFixture::Headless(0.01f);
    p.frameLimit = 3;
    EngineFixture f(p);
    ASSERT_TRUE(f.ok);
    int updates = 0;
    f.listener->SubscribeToEvent(E_UPDATE, [&](StringHash, VariantMap&) { ++updates; });
    // Ten calls but a limit of three: once the engine is exiting, RunFrame returns without an
    // update, so the count stays at 3.
    for (int i = 0; i < 10; ++i)
        f.engine->RunFrame();
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(f.engine->IsExiting());

    // The window's close button arrives as E_EXITREQUESTED.
    EngineFixture g(EngineFixture::Headless(0.01f));
    g.context->GetSubsystem<Input>()->InjectExitRequest();
    // The request is handled within this frame, which still counts. The next call does nothing, so
    // the frame count stays at 1.
    g.engine->RunFrame();
    EXPECT_TRUE(g.engine->IsExiting());
    g.engine->RunFrame();
    EXPECT_EQ(g.engine->GetFrameCount(), 1u);
}

TEST(EngineTest, InputInjectedDuringTheUpdateArrivesNextFrame)
{
    EngineFixture f(EngineFixture::Headless(0.01f));
    auto* input = f.context->GetSubsystem<Input>();
    std::vector<bool> pressed;
    f.listener->SubscribeToEvent(E_UPDATE,
                                 [&](StringHash, VariantMap&)
                                 {
                                     // The press is read before the injection. Frame 1 reads false
                                     // and then injects, frame 2 sees the press, and frame 3 reads
                                     // false again although the key was not released, because a
                                     // press lasts for one frame.
                                     pressed.push_back(input->GetKeyPress(KEY_F1));
                                     if (pressed.size() == 1)
                                         input->InjectKeyDown(KEY_F1);
                                 });
    for (int i = 0; i < 3; ++i)
        f.engine->RunFrame();
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, false}));
}

TEST(EngineTest, PlatformOverrideLastsForTheRun)
{
    // Read before the fixture exists, so it is the name without an override. The inner block ends
    // the engine's life, after which the same name must be back.
    const std::string real = GetPlatform();
    {
        EngineParameters p = EngineFixture::Headless();
        p.platformName = "Android";
        EngineFixture f(p);
        EXPECT_EQ(GetPlatform(), "Android");
    }
    EXPECT_EQ(GetPlatform(), real);
    EXPECT_EQ(real, SDL_GetPlatform());
}

TEST(EngineTest, TouchEmulationParameterReachesInput)
{
    EngineParameters p = EngineFixture::Headless();
    p.touchEmulation = true;
    EngineFixture f(p);
    EXPECT_TRUE(f.context->GetSubsystem<Input>()->GetTouchEmulation());
}

TEST(EngineTest, RepeatedStartAndShutdownInOneProcess)
{
    // Offscreen opens SDL video each time; init and quit must balance or the second run fails.
    for (int run = 0; run < 3; ++run)
    {
        EngineParameters p = EngineFixture::Headless(0.01f);
        p.mode = GraphicsMode::Offscreen;
        p.width = 64;
        p.height = 48;
        EngineFixture f(p);
        // Only the first run may skip, for a machine without offscreen rendering. If it worked
        // once, a later failure means that the previous shutdown left something behind.
        if (!f.ok && run == 0)
            GTEST_SKIP() << "no offscreen GL here";
        ASSERT_TRUE(f.ok) << "run " << run;
        f.engine->RunFrame();
        EXPECT_TRUE(f.context->GetSubsystem<Input>()->IsPumpingSDLEvents());
    }
    // The last fixture is gone by now, so SDL video must be closed again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    for (int run = 0; run < 3; ++run)
    {
        EngineFixture f(EngineFixture::Headless(0.01f));
        ASSERT_TRUE(f.ok);
        f.engine->RunFrame();
        // Headless runs leave the SDL event queue alone, even after earlier runs in the same
        // process have used it.
        EXPECT_FALSE(f.context->GetSubsystem<Input>()->IsPumpingSDLEvents());
    }
}

TEST(StdinReaderTest, ReadsCompleteLinesWithoutWaiting)
{
    int fds[2];
    // The pipe takes the place of standard input: the reader gets fds[0], and the test writes into
    // fds[1].
    ASSERT_EQ(pipe(fds), 0);
    StdinReader& reader = StdinReader::Get();
    // The reader is shared by the whole process, so lines from earlier use are dropped first and
    // its settings are put back at the end.
    reader.Clear();
    reader.SetReadStdin(true);
    reader.SetDescriptor(fds[0]);

    // Nothing written yet: returns at once with nothing.
    EXPECT_EQ(reader.GetLine(), "");
    // Two complete lines, one of them ending in a carriage return and newline, and a rest without
    // an end. The carriage return must not show up in "eat".
    const std::string data = "eat\r\nswim\npart";
    ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    reader.Poll();
    EXPECT_EQ(reader.GetLine(), "eat");
    EXPECT_EQ(reader.GetLine(), "swim");
    EXPECT_EQ(reader.GetLine(), ""); // "part" has no newline yet
    // The unfinished "part" is still waiting at this point. The fed line must come out whole and
    // not be joined to it, and GetConsoleInput must draw on the same reader.
    reader.Feed("scripted");
    EXPECT_EQ(GetConsoleInput(), "scripted");

    // Closing the write end is what makes the reader meet the end of input; an empty pipe with an
    // open writer only means that nothing has come yet.
    close(fds[1]);
    reader.Poll();
    EXPECT_TRUE(reader.IsEof());
    EXPECT_EQ(reader.GetLine(), "part"); // the last line counts at end of input

    close(fds[0]);
    // Descriptor 0 is the real standard input.
    reader.SetDescriptor(0);
    reader.SetReadStdin(false);
    reader.Clear();
}

TEST(StdinReaderTest, RealInputIsNotReadWhenForbidden)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    StdinReader& reader = StdinReader::Get();
    reader.Clear();
    reader.SetDescriptor(fds[0]);
    reader.SetReadStdin(false);
    // A complete line is waiting in the pipe, so the empty results below come from the setting and
    // not from a lack of data. Both GetLine and Poll have to respect it.
    ASSERT_EQ(write(fds[1], "x\n", 2), 2);
    EXPECT_EQ(reader.GetLine(), "");
    reader.Poll();
    EXPECT_EQ(reader.GetLine(), "");
    close(fds[1]);
    close(fds[0]);
    reader.SetDescriptor(0);
    reader.Clear();
}

TEST(EngineTest, SDLEventsChangeStateLikeInjection)
{
    EngineParameters p = EngineFixture::Headless(0.01f);
    p.mode = GraphicsMode::Offscreen;
    p.width = 200;
    p.height = 100;
    EngineFixture f(p);
    if (!f.ok)
        GTEST_SKIP() << "no offscreen GL here";
    auto* input = f.context->GetSubsystem<Input>();
    f.engine->RunFrame(); // let SDL's own start-up events pass

    // The braces set the fields that the test does not fill to zero. SDL_PushEvent copies the
    // event into its queue, where it waits for the next frame.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_d;
    key.key.keysym.scancode = SDL_SCANCODE_D;
    SDL_PushEvent(&key);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 40;
    motion.motion.y = 30;
    motion.motion.xrel = 4;
    motion.motion.yrel = -3;
    SDL_PushEvent(&motion);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = 1;
    finger.tfinger.fingerId = 987654321;
    // SDL gives finger positions as fractions of the window: 0.5 of 200 is 100 and 0.25 of 100 is
    // 25, the position expected below.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    finger.tfinger.pressure = 1.0f;
    SDL_PushEvent(&finger);

    bool pressed = false;
    // The press is noted during the update, where game code would read it, while the held state is
    // read after the frame.
    f.listener->SubscribeToEvent(E_UPDATE, [&](StringHash, VariantMap&) { pressed = input->GetKeyPress(KEY_D); });
    f.engine->RunFrame();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(input->GetKeyDown(KEY_D));
    EXPECT_TRUE(input->GetScancodeDown(SDL_SCANCODE_D));
    EXPECT_EQ(input->GetMousePosition(), IntVector2(40, 30));
    EXPECT_EQ(input->GetMouseMove(), IntVector2(4, -3));
    ASSERT_EQ(input->GetNumTouches(), 1u);
    // A device finger id becomes a small touch id; the position is in window pixels.
    EXPECT_EQ(input->GetTouch(0)->touchID_, 0);
    EXPECT_EQ(input->GetTouch(0)->position_, IntVector2(100, 25));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    f.engine->RunFrame();
    // No key-up event was sent, yet the press is over, because it belonged to the frame before.
    EXPECT_FALSE(input->GetKeyPress(KEY_D));
    EXPECT_TRUE(f.engine->IsExiting());
}

TEST(EngineTest, SDLWindowEventsResizeTheBackBufferAndReleaseHeldInput)
{
    EngineParameters p = EngineFixture::Headless(0.01f);
    p.mode = GraphicsMode::Offscreen;
    p.width = 200;
    p.height = 100;
    EngineFixture f(p);
    if (!f.ok)
        GTEST_SKIP() << "no offscreen GL here";
    auto* input = f.context->GetSubsystem<Input>();
    auto* graphics = f.context->GetSubsystem<Graphics>();
    f.engine->RunFrame();
    input->InjectKeyDown(KEY_D);
    input->InjectMouseButton(MOUSEB_LEFT, true);
    f.engine->RunFrame();
    // Both must be held at this point; otherwise the checks that they are released would pass
    // without testing anything.
    ASSERT_TRUE(input->GetKeyDown(KEY_D));
    ASSERT_TRUE(input->GetMouseButtonDown(MOUSEB_LEFT));

    IntVector2 screenMode;
    f.listener->SubscribeToEvent(
        E_SCREENMODE, [&](StringHash, VariantMap& data)
        { screenMode = IntVector2(data[ScreenMode::P_WIDTH].GetInt(), data[ScreenMode::P_HEIGHT].GetInt()); });
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The focus loss and the new size are queued together, so a single frame has to deal with
    // both.
    SDL_PushEvent(&focus);
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 320;
    resize.window.data2 = 160;
    SDL_PushEvent(&resize);
    f.engine->RunFrame();
    EXPECT_FALSE(input->GetKeyDown(KEY_D));
    EXPECT_FALSE(input->GetMouseButtonDown(MOUSEB_LEFT));
    // The event, the graphics subsystem and the window must agree on the new size.
    EXPECT_EQ(screenMode, IntVector2(320, 160));
    EXPECT_EQ(graphics->GetSize(), IntVector2(320, 160));
    EXPECT_EQ(graphics->GetWindow()->GetSize(), IntVector2(320, 160));
    // Mouse motion is kept inside the new size.
    input->InjectMouseMove(1000, 1000);
    f.engine->RunFrame();
    // The last pixel of a 320 by 160 window, since positions count from zero.
    EXPECT_EQ(input->GetMousePosition(), IntVector2(319, 159));
}

namespace
{
/// Stands in for a later module's subsystem; notes its destruction order.
class FakeModule : public Object
{
    KELO_OBJECT(FakeModule, Object);

public:
    FakeModule(Context* context, std::vector<std::string>* log) : Object(context), log_(log) {}
    ~FakeModule() override
    {
        // Subsystems registered before it must still be there while it goes.
        log_->push_back(GetSubsystem<Graphics>() ? "fake gone, graphics alive" : "fake gone after graphics");
    }

private:
    // Belongs to the test. The destructor writes to it, so the vector must outlive the engine that
    // holds this module.
    std::vector<std::string>* log_;
};
} // namespace

TEST(EngineTest, ModuleSetupsRunAtStartAndTheirSubsystemsGoFirst)
{
    // Declared before the fixture, so it is still there when the module is destroyed.
    std::vector<std::string> log;
    ModuleRegistry::AddProgramModule({.name = "fake",
                                      .setup = [&log](Context* context, const EngineParameters& params)
                                      {
                                          EXPECT_NE(context->GetSubsystem<Graphics>(),
                                                    nullptr); // core subsystems exist already
                                          // 321 is the width the test sets below, which shows that
                                          // the setup receives the parameters of this very start.
                                          EXPECT_EQ(params.width, 321);
                                          context->RegisterSubsystem(new FakeModule(context, &log));
                                          return true;
                                      }});
    {
        EngineParameters p = EngineFixture::Headless();
        p.width = 321;
        EngineFixture f(p);
        EXPECT_TRUE(f.ok);
        EXPECT_NE(f.context->GetSubsystem<FakeModule>(), nullptr);
        // Shut down by hand, so that the context is still there to be asked which subsystems are
        // left. The fixture's destructor then calls Shutdown again.
        f.engine->Shutdown();
        EXPECT_EQ(f.context->GetSubsystem<FakeModule>(), nullptr);
        EXPECT_EQ(f.context->GetSubsystem<Graphics>(), nullptr);
    }
    // A single entry shows that the module was destroyed once, and while graphics was still
    // registered.
    EXPECT_EQ(log, std::vector<std::string>{"fake gone, graphics alive"});

    // The same name puts this setup in the place of the first one, whose check for a width of 321
    // would otherwise run again. A setup that returns false must make the whole start fail.
    ModuleRegistry::AddProgramModule(
        {.name = "fake", .setup = [](Context*, const EngineParameters&) { return false; }});
    {
        EngineFixture f;
        EXPECT_FALSE(f.ok);
    }
    // The registry outlives the engines, so the failing module would stop the engines of later
    // tests from starting. The last fixture shows that it is gone.
    ModuleRegistry::RemoveProgramModule("fake");
    EngineFixture f;
    EXPECT_TRUE(f.ok);
}
