/*
 * Checks how process-wide module lists turn into registered types, running subsystems and shutdown
 * calls when a headless engine starts and stops. Tests that run an engine fill the static lists
 * first and then call Start on a fixture, because a start works from what the lists hold at that
 * moment. The fixture's destructor shuts the engine down, drops the context and takes the module
 * names out again, so one test's choices do not reach the next. Results are read from outside:
 * created objects, subsystem lookups, the planned start order, and strings logged by set-up and
 * shutdown callbacks.
 */
#include "runtime/ModuleRegistry.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Graphics.h"
#include "runtime/Engine.h"
#include "scene/LogicComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kelo;

namespace
{

/// A program's own behaviour: it copies the scene's attributes, so it must register after them.
class ProgramBehaviour : public LogicComponent
{
    KELO_OBJECT(ProgramBehaviour, LogicComponent);

public:
    explicit ProgramBehaviour(Context* context) : LogicComponent(context) {}
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<ProgramBehaviour>("Logic");
        KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
    }
};

/// Starts a headless engine; leaves the process-wide lists as it found them.
struct RegistryFixture
{
    // Runs also when a failed ASSERT leaves the test early, so the lists are restored on that path
    // too.
    ~RegistryFixture()
    {
        // The pointer is still null in a test that never calls Start.
        if (engine)
            engine->Shutdown();
        // Comes after Shutdown because the modules' shutdown callbacks are handed this context.
        context.Reset();
        for (const char* name : {"render", "ui", "audio", "network"})
            ModuleRegistry::DisableModule(name);
        // A test that uses a further module name must add it to one of these loops, or the name
        // stays listed for later tests.
        for (const char* name : {"first", "second", "third"})
            ModuleRegistry::RemoveProgramModule(name);
    }
    // Returns the result of Initialize instead of asserting, so a test can expect a failed start.
    // The context and engine stay set after a failure, and Shutdown can still be called on them.
    bool Start()
    {
        context = new Context();
        engine = new Engine(context);
        context->RegisterSubsystem(engine);
        EngineParameters params;
        params.mode = GraphicsMode::Headless;
        params.readStdin = false;
        params.resourceDirs.clear();
        return engine->Initialize(params);
    }

    SharedPtr<Context> context;
    Engine* engine{nullptr};
};

// Keeps the order of the entries, so comparing the result checks both which modules are listed and
// their sequence.
std::vector<std::string> Names(const std::vector<ModuleEntry>& modules)
{
    std::vector<std::string> names;
    for (const ModuleEntry& module : modules)
        names.push_back(module.name);
    return names;
}

} // namespace

TEST(ModuleRegistry, EveryEngineRegistersEveryModulesTypesThenTheProgramsButStartsOnlyWhatIsEnabled)
{
    RegistryFixture f;
    // Only the type registration is given; the module has no set-up or shutdown of its own.
    ModuleRegistry::AddProgramModule({.name = "first", .registerTypes = &ProgramBehaviour::RegisterObject});
    ASSERT_TRUE(f.Start());

    // One type of each module that has types, and the program's.
    for (const char* type : {"Image", "Scene", "Texture2D", "StaticModel", "AnimatedModel", "Text", "SoundSource",
                             "RigidBody", "RigidBody2D", "NavigationMesh", "StaticSprite2D", "ProgramBehaviour"})
        EXPECT_TRUE(f.context->CreateObject(StringHash(type))) << type;

    // Registered after the scene module, the behaviour has the attributes it copies.
    std::vector<std::string> attributes;
    // A null list leaves the vector empty, so the comparison below fails with a readable
    // difference instead of a crash.
    if (const auto* list = AttributeRegistry::GetAttributes(ProgramBehaviour::GetTypeStatic()))
        for (const AttributeInfo& info : *list)
            attributes.push_back(info.name_);
    EXPECT_EQ(attributes, (std::vector<std::string>{"Is Enabled", "Data"}));

    // No module was enabled: the optional subsystems are not there.
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Renderer")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("UI")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Audio")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Network")));
}

TEST(ModuleRegistry, EnabledModulesStartInDependencyOrderThenProgramModulesInTheOrderAdded)
{
    RegistryFixture f;
    // The names go in as the exact reverse of the expected start order, so the result cannot come
    // from the order of these calls.
    for (const char* name : {"network", "audio", "ui", "render"})
        EXPECT_TRUE(ModuleRegistry::EnableModule(name));
    EXPECT_TRUE(ModuleRegistry::EnableModule("ui")); // twice is once
    // Added against alphabetical order, so sorting by name would give a different result than
    // insertion order.
    ModuleRegistry::AddProgramModule({.name = "second"});
    ModuleRegistry::AddProgramModule({.name = "first"});
    EXPECT_EQ(Names(ModuleRegistry::GetModulesToStart()),
              (std::vector<std::string>{"render", "ui", "audio", "network", "second", "first"}));

    // What the program's set-up sees: every enabled module's subsystem already exists.
    std::vector<std::string> seen;
    ModuleRegistry::AddProgramModule(
        {.name = "second",
         .setup = [&seen](Context* context, const EngineParameters&)
         {
             seen.push_back(context->GetSubsystem(StringHash("Renderer")) ? "renderer" : "-");
             seen.push_back(context->GetSubsystem(StringHash("UI")) ? "ui" : "-");
             seen.push_back(context->GetSubsystem(StringHash("Audio")) ? "audio" : "-");
             seen.push_back(context->GetSubsystem(StringHash("Network")) ? "network" : "-");
             return true;
         }});
    // Index 4 is the first place after the four engine modules. Had the entry been removed and
    // appended, "first" would stand here and "second" at 5.
    EXPECT_EQ(Names(ModuleRegistry::GetModulesToStart()).at(4), "second"); // replaced in place
    ASSERT_TRUE(f.Start());
    EXPECT_EQ(seen, (std::vector<std::string>{"renderer", "ui", "audio", "network"}));
    // The engine's hooks are plugged in by the module set-ups.
    EXPECT_TRUE(f.engine->GetRendererStatsHook());
    EXPECT_TRUE(f.engine->GetUIDumpHook());
    EXPECT_TRUE(f.engine->GetAudioDumpHook());

    f.engine->Shutdown();
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Renderer")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("UI")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Audio")));
    EXPECT_FALSE(f.context->GetSubsystem(StringHash("Network")));
}

TEST(ModuleRegistry, OnlyEngineModulesWithASetUpCanBeEnabled)
{
    RegistryFixture f;
    // The quiet flag is static and would outlast this test. The checks up to the reset are EXPECT,
    // not ASSERT, so a failure cannot skip switching it back.
    Log::SetQuiet(true);
    EXPECT_FALSE(ModuleRegistry::EnableModule("physics")); // types only
    EXPECT_FALSE(ModuleRegistry::EnableModule("renderer"));
    EXPECT_FALSE(ModuleRegistry::EnableModule(""));
    Log::SetQuiet(false);
    EXPECT_FALSE(ModuleRegistry::IsModuleEnabled("physics"));
    EXPECT_TRUE(ModuleRegistry::GetModulesToStart().empty());
}

TEST(ModuleRegistry, ShutDownsRunNewestFirstWhileTheSubsystemsExistAndOnlyForModulesThatStarted)
{
    std::vector<std::string> log;
    // Builds a shutdown callback for one module. The name is captured by value because the
    // parameter is gone when the callback runs; the log is captured by reference and is declared
    // outside the blocks, so it outlives both fixtures.
    auto record = [&log](const std::string& name)
    {
        return [&log, name](Context* context)
        { log.push_back(name + (context->GetSubsystem<Graphics>() ? " down, graphics alive" : " down late")); };
    };
    {
        RegistryFixture f;
        // Without a set-up there is nothing that could fail, and the module still counts as
        // started: its shutdown is expected in the log.
        ModuleRegistry::AddProgramModule({.name = "first", .shutdown = record("first")});
        ModuleRegistry::AddProgramModule({.name = "second",
                                          .setup = [](Context*, const EngineParameters&) { return true; },
                                          .shutdown = record("second")});
        ASSERT_TRUE(f.Start());
        f.engine->Shutdown();
        f.engine->Shutdown(); // twice is once
        EXPECT_EQ(log, (std::vector<std::string>{"second down, graphics alive", "first down, graphics alive"}));
    }
    // The first fixture is destroyed by now and its modules are removed, so the same names can be
    // added again with new callbacks.
    log.clear();
    {
        // A set-up that fails: the modules before it are shut down, it and those after it are not.
        RegistryFixture f;
        ModuleRegistry::AddProgramModule({.name = "first", .shutdown = record("first")});
        ModuleRegistry::AddProgramModule({.name = "second",
                                          .setup = [](Context*, const EngineParameters&) { return false; },
                                          .shutdown = record("second")});
        ModuleRegistry::AddProgramModule({.name = "third", .shutdown = record("third")});
        Log::SetQuiet(true);
        EXPECT_FALSE(f.Start());
        Log::SetQuiet(false);
        f.engine->Shutdown();
        // "first" must appear exactly once, whether the failed start or the explicit Shutdown ran
        // its callback. "third" has no set-up that could fail, yet stays out because the start
        // never got to it.
        EXPECT_EQ(log, (std::vector<std::string>{"first down, graphics alive"}));
    }
}
