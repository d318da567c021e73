/*
 * Drives one application from start to exit code, with scripted input and output files. Start
 * creates the engine in the context, initializes it with the merged parameters and starts the
 * application. Each Step applies the script's commands for the frame and then runs it; the engine
 * calls OnBeforePresent during that frame, where after-render commands run and the last picture is
 * kept. Output errors are collected by Fail rather than ending the run, and Finish turns them into
 * the exit code. Script and parameters are to be set before Start, and Finish comes last.
 */
#include "host/SampleRunner.h"

#include "core/Context.h"
#include "core/Log.h"
#include "runtime/Engine.h"
#include "runtime/Platform.h"
#include "runtime/StdinReader.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "resource/Image.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace Kelo
{

SampleRunner::SampleRunner(const HostOptions& options) : options_(options)
{
    // Applied here so that GetParameters already shows the options to a caller that adjusts them
    // before Start.
    options_.ApplyTo(params_);
}

SampleRunner::~SampleRunner()
{
    // Finish releases the application and shuts the engine down while the context still exists;
    // only then may the runner's reference to the context go. After an explicit Finish this call
    // just returns.
    Finish();
    context_.Reset();
}

Context* SampleRunner::GetContext()
{
    if (!context_)
        context_ = SharedPtr<Context>(new Context());
    return context_;
}

unsigned SampleRunner::GetFrameIndex() const
{
    // The count lives in the engine, so this is 0 before Start and again after Finish, which
    // clears engine_.
    return engine_ ? engine_->GetFrameCount() : 0;
}

bool SampleRunner::Start(const SampleFactory& factory, std::string& error)
{
    if (!factory)
    {
        error = "the sample is not built";
        return false;
    }
    // The factory gets the same context in which the other Start creates the engine, because
    // GetContext creates it only once.
    SharedPtr<Application> app = factory(GetContext());
    if (!app)
    {
        error = "the sample could not be created";
        return false;
    }
    return Start(app, error);
}

bool SampleRunner::Start(SharedPtr<Application> application, std::string& error)
{
    if (started_)
    {
        error = "already started";
        return false;
    }
    if (!application)
    {
        error = "no application";
        return false;
    }
    Context* context = GetContext();
    application_ = application;

    SetArguments(options_.arguments);
    // engine_ is a plain pointer beside the context's registration, which is why Finish clears it
    // after removing the subsystem.
    engine_ = new Engine(context);
    context->RegisterSubsystem(engine_);

    application_->Setup(params_);
    // The command line wins over what the application asked for.
    options_.ApplyTo(params_);
    // On failure application_ and engine_ stay set while started_ is still false. Finish then
    // skips the outputs and Stop, but still releases the application and shuts the engine down.
    if (!engine_->Initialize(params_))
    {
        error = "the engine could not start (see the log)";
        return false;
    }
    // The callback holds this runner's address, so the runner must stay alive and in place for as
    // long as the engine runs frames.
    engine_->AddBeforePresentCallback([this] { OnBeforePresent(); });

    if (!options_.audioDumpFile.empty())
    {
        // A recording that cannot begin does not stop the program: the run goes on and Finish
        // returns 1.
        const auto& hook = engine_->GetAudioDumpHook();
        if (!hook)
            Fail("--audio-dump: there is no audio mixer to record");
        else if (!hook(options_.audioDumpFile))
            Fail("--audio-dump: cannot record to " + options_.audioDumpFile);
    }

    // Runs before the application's Start so that it already finds these joysticks. The flag keeps
    // ApplyBeforeUpdate from connecting them a second time at frame 0; with no such command it
    // stays false.
    for (const ScriptCommand* cmd : script_.GetCommands(0, false))
    {
        if (cmd->op == ScriptCommand::Joystick)
        {
            ConnectJoystick(*cmd);
            joysticksConnectedAtStart_ = true;
        }
    }

    started_ = true;
    application_->Start();
    return true;
}

bool SampleRunner::Step()
{
    if (!started_ || finished_ || !engine_ || engine_->IsExiting())
        return false;
    // Read before RunFrame, so the script's frame 0 commands apply ahead of the first update.
    const unsigned frame = engine_->GetFrameCount();
    ApplyBeforeUpdate(frame);
    if (engine_->IsExiting())
        return false; // "quit" ends the program before this frame's update
    engine_->RunFrame();
    return true;
}

void SampleRunner::Run()
{
    while (Step())
    {
    }
}

void SampleRunner::ApplyBeforeUpdate(unsigned frame)
{
    auto* input = context_->GetSubsystem<Input>();
    auto* graphics = context_->GetSubsystem<Graphics>();
    for (const ScriptCommand* cmd : script_.GetCommands(frame, false))
    {
        switch (cmd->op)
        {
        case ScriptCommand::KeyDown:
            input->InjectKeyDown(cmd->a);
            break;
        case ScriptCommand::KeyUp:
            input->InjectKeyUp(cmd->a);
            break;
        case ScriptCommand::MouseMove:
            input->InjectMouseMove(cmd->a, cmd->b);
            break;
        case ScriptCommand::MousePos:
            input->InjectMousePosition(cmd->a, cmd->b);
            break;
        case ScriptCommand::MouseDown:
            input->InjectMouseButton(cmd->a, true);
            break;
        case ScriptCommand::MouseUp:
            input->InjectMouseButton(cmd->a, false);
            break;
        case ScriptCommand::Wheel:
            input->InjectWheel(cmd->a);
            break;
        case ScriptCommand::Text:
            input->InjectText(cmd->text);
            break;
        case ScriptCommand::TouchBegin:
            input->InjectTouchBegin(cmd->a, cmd->b, cmd->c);
            break;
        case ScriptCommand::TouchMove:
            input->InjectTouchMove(cmd->a, cmd->b, cmd->c);
            break;
        case ScriptCommand::TouchEnd:
            input->InjectTouchEnd(cmd->a);
            break;
        case ScriptCommand::Joystick:
            // At frame 0 this is skipped if Start has connected the script's joysticks already. A
            // joystick scripted for frame 30 is connected here, whatever the flag says.
            if (frame > 0 || !joysticksConnectedAtStart_)
                ConnectJoystick(*cmd);
            break;
        case ScriptCommand::JoyAxis:
        {
            int id = -1;
            if (cmd->a < 0)
                id = scriptJoysticks_[cmd->text];
            else if (JoystickState* js = input->GetJoystickByIndex(static_cast<unsigned>(cmd->a)))
                id = js->joystickID_;
            if (id < 0)
                KELO_LOGWARNING("Input script line " + std::to_string(cmd->line) + ": no joystick " + cmd->text);
            else
                input->InjectJoystickAxis(id, static_cast<unsigned>(cmd->b), cmd->value);
            break;
        }
        case ScriptCommand::Resize:
            if (graphics)
                graphics->OnWindowResized(cmd->a, cmd->b);
            break;
        case ScriptCommand::Stdin:
            StdinReader::Get().Feed(cmd->text);
            break;
        case ScriptCommand::Quit:
            // Returning at once drops the commands listed after the quit for this frame. Step then
            // sees the exit request and does not run the frame.
            engine_->Exit();
            return;
        default:
            break;
        }
    }
}

void SampleRunner::ConnectJoystick(const ScriptCommand& cmd)
{
    // The id is kept under the script's name for the joystick so that later axis commands can
    // refer to it by name. Connecting the same name again makes the name stand for the newer id.
    if (auto* input = context_->GetSubsystem<Input>())
        scriptJoysticks_[cmd.text] =
            input->AddVirtualJoystick(cmd.text, static_cast<unsigned>(cmd.a), static_cast<unsigned>(cmd.b));
}

void SampleRunner::ApplyAfterRender(unsigned frame)
{
    for (const ScriptCommand* cmd : script_.GetCommands(frame, true))
    {
        if (cmd->op == ScriptCommand::Screenshot)
            WriteScreenshot(cmd->text);
        else if (cmd->op == ScriptCommand::DumpScene)
            WriteScene(cmd->text);
        else if (cmd->op == ScriptCommand::DumpUI)
            WriteUI(cmd->text);
    }
}

void SampleRunner::OnBeforePresent()
{
    const unsigned frame = engine_->GetFrameCount();
    // Done before the checks below, because the script's own screenshots and dumps do not depend
    // on --screenshot.
    ApplyAfterRender(frame);

    if (options_.screenshotFile.empty())
        return;
    auto* graphics = context_->GetSubsystem<Graphics>();
    if (!graphics || graphics->IsHeadless())
        return;
    // The back buffer is gone after present, so keep a copy of the frame that will be the last.
    const long long quitFrame = script_.GetQuitFrame();
    // A frame limit of 60 makes frame 59 the last, since 59 + 1 >= 60. A script that quits at
    // frame 60 also ends with frame 59, because the quit takes effect before frame 60 is updated.
    // A limit of 0 means none, and a negative quit frame means the script has no quit.
    const bool last = engine_->IsExiting() || (params_.frameLimit && frame + 1 >= params_.frameLimit) ||
                      (quitFrame >= 0 && static_cast<long long>(frame) + 1 >= quitFrame);
    if (!last)
        return;
    SharedPtr<Image> image(new Image(context_));
    // A failed capture leaves any earlier picture in place; Finish tries again if there is none.
    if (graphics->TakeScreenShot(*image))
        lastFrame_ = image;
}

bool SampleRunner::WriteScreenshot(const std::string& fileName)
{
    auto* graphics = context_->GetSubsystem<Graphics>();
    if (!graphics || graphics->IsHeadless())
    {
        Fail("screenshot " + fileName + ": nothing is rendered in headless mode");
        return false;
    }
    SharedPtr<Image> image(new Image(context_));
    if (!graphics->TakeScreenShot(*image))
    {
        Fail("screenshot " + fileName + ": the frame could not be read");
        return false;
    }
    if (!image->SavePNG(fileName))
    {
        Fail("screenshot: cannot write " + fileName);
        return false;
    }
    return true;
}

bool SampleRunner::WriteScene(const std::string& fileName)
{
    // Asked for at each dump, so a scene that the application has replaced since Start is the one
    // written.
    Scene* scene = application_ ? application_->GetDumpScene() : nullptr;
    if (!scene)
    {
        Fail("dump scene " + fileName + ": the sample has no scene");
        return false;
    }
    if (!scene->SaveXML(fileName))
    {
        Fail("dump scene: cannot write " + fileName);
        return false;
    }
    return true;
}

bool SampleRunner::WriteUI(const std::string& fileName)
{
    // With no engine this gives an empty function, so a missing engine and a missing UI hook end
    // in the same message.
    const auto& hook = engine_ ? engine_->GetUIDumpHook() : nullptr;
    if (!hook)
    {
        Fail("dump ui " + fileName + ": there is no UI");
        return false;
    }
    if (!hook(fileName))
    {
        Fail("dump ui: cannot write " + fileName);
        return false;
    }
    return true;
}

void SampleRunner::Fail(const std::string& message)
{
    // Each entry here makes Finish return 1, even if the rest of the run succeeds.
    failures_.push_back(message);
    KELO_LOGERROR(message);
}

std::string SampleRunner::FormatStats() const
{
    std::ostringstream out;
    const unsigned frames = engine_ ? engine_->GetFrameCount() : 0;
    out << "Frames: " << frames << "\n";
    if (engine_ && !engine_->GetFrameTimes().empty())
    {
        // Sorting works on a copy, so the engine's own list keeps its order.
        std::vector<float> times = engine_->GetFrameTimes();
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        // For times 4, 6, 20 the median is 6; for 4, 6, 8, 20 it is 0.5 * (6 + 8) = 7. The list is
        // not empty here, so an even n is at least 2 and n / 2 - 1 stays in range.
        const float median = n % 2 ? times[n / 2] : 0.5f * (times[n / 2 - 1] + times[n / 2]);
        char line[160];
        std::snprintf(line, sizeof line, "Frame time ms: min %.3f median %.3f max %.3f\n", times.front(), median,
                      times.back());
        out << line;
    }
    if (engine_ && engine_->GetRendererStatsHook())
    {
        std::string renderer = engine_->GetRendererStatsHook()();
        // Ends the renderer's text with a line break so that output printed after it starts on its
        // own line.
        if (!renderer.empty() && renderer.back() != '\n')
            renderer += '\n';
        out << renderer;
    }
    else if (auto* graphics = context_ ? context_->GetSubsystem<Graphics>() : nullptr)
    {
        // No renderer reports its figures: give the device's own counts of the last frame.
        out << "Draw calls: " << graphics->GetNumBatches() << "\n";
        out << "Primitives: " << graphics->GetNumPrimitives() << "\n";
    }
    return out.str();
}

int SampleRunner::Finish()
{
    if (finished_)
        return exitCode_;
    // Set before the work, so that a repeated call, such as the one from the destructor, returns
    // the stored code and writes nothing twice.
    finished_ = true;

    // Clearing the file names cancels these three outputs for this run only, as options_ is the
    // runner's own copy. Statistics are still printed.
    if (started_ && exitOutputsWanted_ && !exitOutputsWanted_())
    {
        options_.dumpSceneFile.clear();
        options_.dumpUIFile.clear();
        options_.screenshotFile.clear();
    }
    if (started_)
    {
        // The outputs come before Stop and the engine's shutdown because they read the
        // application's scene, the UI and the graphics device.
        if (!options_.dumpSceneFile.empty())
            WriteScene(options_.dumpSceneFile);
        if (!options_.dumpUIFile.empty())
            WriteUI(options_.dumpUIFile);
        if (!options_.screenshotFile.empty())
        {
            auto* graphics = context_->GetSubsystem<Graphics>();
            // Covers a run in which OnBeforePresent saw no last frame, for example when the exit
            // was requested between two frames.
            if (!lastFrame_ && graphics && !graphics->IsHeadless())
            {
                SharedPtr<Image> image(new Image(context_));
                if (graphics->TakeScreenShot(*image))
                    lastFrame_ = image;
            }
            if (!lastFrame_)
                Fail("--screenshot " + options_.screenshotFile + ": no frame was rendered" +
                     (graphics && graphics->IsHeadless() ? " (headless)" : ""));
            else if (!lastFrame_->SavePNG(options_.screenshotFile))
                Fail("--screenshot: cannot write " + options_.screenshotFile);
        }
        if (options_.stats)
        {
            std::cout << FormatStats();
            std::cout.flush();
        }
        if (!stopped_)
        {
            stopped_ = true;
            application_->Stop();
        }
    }

    // The application and its scene go first, while the subsystems they use still exist.
    lastFrame_.Reset();
    application_.Reset();
    if (engine_)
        engine_->Shutdown();
    // The context itself lives until the runner goes, so that objects a caller made for it (a
    // test's log capture) can still be released before it.
    if (context_ && engine_)
        context_->RemoveSubsystem<Engine>();
    // From here on Step returns false and the frame index reads 0.
    engine_ = nullptr;
    exitCode_ = failures_.empty() ? 0 : 1;
    return exitCode_;
}

} // namespace Kelo
