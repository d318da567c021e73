// The gallery's entry point in a browser page: one sample per page, stepped by the browser's frame
// loop instead of a blocking one, with the same command line as kelo-samples (the page builds it
// from its URL). When the run ends the page is told the exit code, then reads the outputs it asked
// for (screenshot, dumps) from the in-memory file system.

#include "host/HostOptions.h"
#include "host/InputScript.h"
#include "host/SampleRegistry.h"
#include "host/SampleRunner.h"
#include "runtime/Platform.h"

#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Kelo;

/// The gallery as JSON lines ({"id","title","description","built"}), for the page generator.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelo_catalog()
{
    static std::string out;
    out.clear();
    const auto quote = [](const std::string& text)
    {
        std::string q = "\"";
        for (char c : text)
        {
            if (c == '"' || c == '\\')
                q += '\\';
            q += c;
        }
        return q + "\"";
    };
    for (const SampleInfo& info : SampleRegistry::Default().GetSamples())
    {
        if (info.hidden)
            continue;
        out += "{\"id\":" + quote(info.id) + ",\"title\":" + quote(info.title) +
               ",\"description\":" + quote(info.description) + ",\"built\":" + (info.IsBuilt() ? "true" : "false") +
               "}\n";
    }
    return out.c_str();
}

namespace
{
std::unique_ptr<SampleRunner> runner;

void Finish(int code)
{
    emscripten_cancel_main_loop();
    if (runner)
        code = std::max(code, runner->Finish());
    runner.reset();
    std::cout.flush();
    EM_ASM(
        {
            if (Module.onSampleFinished)
                Module.onSampleFinished($0);
        },
        code);
}

void StepFrame()
{
    static bool first = true;
    if (!runner->Step())
    {
        Finish(0);
        return;
    }
    if (first)
    {
        first = false;
        EM_ASM({
            if (Module.onFirstFrame)
                Module.onFirstFrame();
        });
    }
}

int Fail(int code, const std::string& message)
{
    std::cerr << "kelo-web: " << message << "\n";
    EM_ASM(
        {
            if (Module.onSampleFinished)
                Module.onSampleFinished($0);
        },
        code);
    return code;
}
} // namespace

int main(int argc, char** argv)
{
    SetArguments(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);

    HostOptions options;
    std::string error;
    if (!ParseHostOptions(args, options, error))
        return Fail(2, error);
    // The browser paces the frames (one per display refresh); the engine must not wait as well.
    if (!options.maxFps)
        options.maxFps = 0;

    InputScript script;
    if (!options.inputFile.empty() && !script.Load(options.inputFile, error))
        return Fail(2, error);

    SampleRegistry& registry = SampleRegistry::Default();
    const SampleInfo* info = registry.Find(options.sampleId);
    if (!info)
        return Fail(2, "unknown sample id '" + options.sampleId + "'");
    if (!info->IsBuilt())
        return Fail(2, "sample " + info->id + " is not part of the web build");

    runner = std::make_unique<SampleRunner>(options);
    runner->SetScript(script);
    if (!runner->Start(info->factory, error))
    {
        std::cerr << "kelo-web: " << info->id << ": " << error << "\n";
        Finish(1);
        return 1;
    }
    // No simulated infinite loop: main returns and the runtime stays alive for the frame loop.
    emscripten_set_main_loop(StepFrame, 0, 0);
    return 0;
}
