/*
 * Wraps a SampleRunner so that a test can start an application, step it frame by frame and look at
 * its log, picture and scene. Bad options, an unknown sample or a script that does not parse are
 * recorded as test failures here, so callers handle no error strings. Options come first, since
 * changing them rebuilds the runner; then follow a start and the steps. The log capture lives on
 * the runner's context, so it is made after the runner and released before it.
 */
#include "harness/TestHarness.h"

#include "core/CoreEvents.h"
#include "graphics/Graphics.h"
#include "host/SampleRegistry.h"
#include "input/Input.h"
#include "resource/Image.h"

#include <gtest/gtest.h>

namespace Kelo
{

class TestHarness::LogCapture : public Object
{
    KELO_OBJECT(LogCapture, Object);

public:
    explicit LogCapture(Context* context) : Object(context)
    {
        SubscribeToEvent(E_LOGMESSAGE, [this](StringHash, VariantMap& data)
                         { lines_.push_back(data[LogMessage::P_MESSAGE].GetString()); });
    }

    std::vector<std::string> lines_;
};

TestHarness::TestHarness(float timeStep, GraphicsMode mode, int width, int height)
{
    options_.dt = timeStep;
    options_.headless = mode == GraphicsMode::Headless;
    options_.offscreen = mode == GraphicsMode::Offscreen;
    options_.width = width;
    options_.height = height;
    options_.sizeGiven = true;
    runner_ = std::make_unique<SampleRunner>(options_);
    runner_->GetParameters().readStdin = false;
    capture_ = MakeShared<LogCapture>(runner_->GetContext());
}

TestHarness::~TestHarness()
{
    Finish();
    // Objects of the context go before it.
    capture_.Reset();
    runner_.reset();
}

void TestHarness::SetOptions(const std::vector<std::string>& args)
{
    // Parsed into a fresh object, so that a bad option leaves options_ and the current runner as
    // they were.
    HostOptions parsed;
    std::string error;
    if (!ParseHostOptions(args, parsed, error, {}, false))
    {
        ADD_FAILURE() << "harness options: " << error;
        return;
    }
    // The harness's own step and mode stay unless the options name them.
    if (!parsed.dt)
        parsed.dt = options_.dt;
    // The two flags form one choice and are copied together: an Offscreen harness given --headless
    // must not end up with both set.
    if (!parsed.headless && !parsed.offscreen)
    {
        parsed.headless = options_.headless;
        parsed.offscreen = options_.offscreen;
    }
    if (!parsed.sizeGiven)
    {
        parsed.width = options_.width;
        parsed.height = options_.height;
        parsed.sizeGiven = true;
    }
    options_ = parsed;
    // The capture belongs to the old runner's context, so it goes before that runner is replaced.
    // Lines logged so far and edits made through GetParameters are lost with them.
    capture_.Reset();
    runner_ = std::make_unique<SampleRunner>(options_);
    runner_->GetParameters().readStdin = false;
    capture_ = MakeShared<LogCapture>(runner_->GetContext());
}

bool TestHarness::Start(const std::string& sampleId)
{
    const SampleInfo* info = SampleRegistry::Default().Find(sampleId);
    if (!info)
    {
        ADD_FAILURE() << "unknown sample id " << sampleId;
        return false;
    }
    if (!info->IsBuilt())
    {
        ADD_FAILURE() << "sample " << info->id << " is not built";
        return false;
    }
    std::string error;
    if (!runner_->Start(info->factory, error))
    {
        ADD_FAILURE() << info->id << ": " << error;
        return false;
    }
    return true;
}

bool TestHarness::Start(SharedPtr<Application> application)
{
    std::string error;
    if (!runner_->Start(application, error))
    {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

bool TestHarness::Script(const std::string& text)
{
    InputScript script;
    std::string error;
    if (!script.Parse(text, "script", error))
    {
        ADD_FAILURE() << error;
        return false;
    }
    runner_->SetScript(script);
    return true;
}

unsigned TestHarness::Step(unsigned frames)
{
    unsigned run = 0;
    // The limit is tested first so that no frame beyond it runs, and a step that returns false is
    // not counted: if the fifth step returns false, Step(20) gives 4.
    while (run < frames && runner_->Step())
        ++run;
    return run;
}

SharedPtr<Image> TestHarness::StepAndCapture()
{
    Engine* engine = runner_->GetEngine();
    auto* graphics = GetContext()->GetSubsystem<Graphics>();
    // Returning here happens before the step, so a null from this check uses up no frame.
    if (!engine || !graphics || graphics->IsHeadless())
        return SharedPtr<Image>();
    SharedPtr<Image> image;
    // The callback writes to locals by reference, so it must be removed before this function
    // returns. It runs inside the step below, and image stays null if the screenshot fails.
    const unsigned id = engine->AddBeforePresentCallback(
        [&]
        {
            SharedPtr<Image> shot(new Image(GetContext()));
            if (graphics->TakeScreenShot(*shot))
                image = shot;
        });
    const bool ran = runner_->Step();
    engine->RemoveBeforePresentCallback(id);
    return ran ? image : SharedPtr<Image>();
}

int TestHarness::Finish()
{
    const int code = runner_->Finish();
    return code;
}

Input* TestHarness::GetInput()
{
    return GetContext()->GetSubsystem<Input>();
}

Scene* TestHarness::GetScene() const
{
    Application* app = runner_->GetApplication();
    return app ? app->GetDumpScene() : nullptr;
}

bool TestHarness::IsExiting() const
{
    Engine* engine = runner_->GetEngine();
    // A harness without an engine counts as exiting, so a loop that waits for the end stops at
    // once.
    return !engine || engine->IsExiting();
}

const std::vector<std::string>& TestHarness::GetLogLines() const
{
    return capture_->lines_;
}

bool TestHarness::LogContains(const std::string& text) const
{
    for (const std::string& line : capture_->lines_)
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void TestHarness::ClearLog()
{
    capture_->lines_.clear();
}

} // namespace Kelo
