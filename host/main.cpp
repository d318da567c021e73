/*
 * Command line entry point that lists samples or runs one. Options are parsed first; help and the
 * lists return before anything is started. Without an id the registry's launcher runs in a
 * SampleRunner of its own and leaves the chosen id in the registry, from where main takes it and
 * goes on as if it had been given. Exit code 2 stands for a request that cannot be run, such as
 * bad options, an unknown or unbuilt sample or no display, and 1 for a failed start or output.
 */
#include "framework/Launcher.h"
#include "window/DisplayProbe.h"
#include "host/HostOptions.h"
#include "host/InputScript.h"
#include "host/SampleRegistry.h"
#include "host/SampleRunner.h"
#include "runtime/Platform.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace Kelo;

namespace
{
void PrintUsage(const SampleRegistry& registry)
{
    std::cout << "Usage: kelo-samples ID [options]   run one sample (ids match without regard to case)\n"
                 "       kelo-samples --list          list the samples\n"
                 "       kelo-samples --list-markdown the sample list as the README's table\n\n"
              << HostOptionsUsage() << "\n"
              << InputScriptUsage() << "\nSamples:\n"
              << registry.FormatList();
}

/// A windowed run needs a display; without one SDL would draw on an invisible surface and the
/// program would run unseen until killed.
bool CheckDisplay(const HostOptions& options)
{
    // The display is probed only when neither option is set, so headless and offscreen runs do not
    // depend on the probe.
    if (options.headless || options.offscreen || ProbeDisplay().available)
        return true;
    std::cerr << "kelo-samples: no display found; --offscreen renders without one, --headless runs without "
                 "graphics\n";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    SetArguments(argc, argv);
    // Skips argv[0], the program's name, so the parser sees only the arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);

    HostOptions options;
    std::string error;
    if (!ParseHostOptions(args, options, error))
    {
        std::cerr << "kelo-samples: " << error << " (see kelo-samples --help)\n";
        return 2;
    }

    SampleRegistry& registry = SampleRegistry::Default();
    if (options.help)
    {
        PrintUsage(registry);
        return 0;
    }
    if (options.list)
    {
        std::cout << registry.FormatList();
        return 0;
    }
    if (options.listMarkdown)
    {
        std::cout << registry.FormatMarkdownTable();
        return 0;
    }
    InputScript script;
    if (!options.inputFile.empty() && !script.Load(options.inputFile, error))
    {
        std::cerr << error << "\n";
        return 2;
    }

    if (!options.sampleIdGiven)
    {
        if (!registry.GetLauncher())
        {
            PrintUsage(registry);
            return 0;
        }
        if (!CheckDisplay(options))
            return 2;
        // The launcher takes the script and, unless it starts a sample, writes the outputs asked
        // for; a sample it starts runs with the outputs but without the launcher's script.
        // The launcher pictures each sample by running this program offscreen for a moment.
        std::error_code ec;
        // The link is Linux's path to the running executable. With the error code overload a link
        // that cannot be read gives an empty path instead of an exception.
        Launcher::SetThumbnailProgram(std::filesystem::read_symlink("/proc/self/exe", ec).string());
        SampleRunner launcher(options);
        launcher.SetScript(script);
        // Evaluated inside Finish, when the user's choice is known: with a sample chosen the
        // launcher writes no files, so the sample's run can write them under the same names.
        launcher.SetExitOutputsWanted([&registry] { return !registry.HasNextSample(); });
        if (!launcher.Start(registry.GetLauncher(), error))
        {
            std::cerr << "kelo-samples: launcher: " << error << "\n";
            launcher.Finish();
            return 1;
        }
        launcher.Run();
        const int code = launcher.Finish();
        // Must follow Finish. Taking the id empties it in the registry, and the launcher would
        // then believe no sample was chosen and write the outputs itself.
        options.sampleId = registry.TakeNextSample();
        if (code != 0 || options.sampleId.empty())
            return code;
        // The launcher's runner is destroyed at the end of this block, before the sample gets its
        // own runner and context.
        script = InputScript();
    }

    // Hidden entries are found too, so "_Empty" can be run by id although the lists leave it out.
    const SampleInfo* info = registry.Find(options.sampleId);
    if (!info)
    {
        std::cerr << "kelo-samples: unknown sample id '" << options.sampleId << "' (kelo-samples --list shows them)\n";
        return 2;
    }
    if (!info->IsBuilt())
    {
        std::cerr << "kelo-samples: sample " << info->id << " is not built yet\n";
        return 2;
    }
    if (!CheckDisplay(options))
        return 2;

    SampleRunner runner(options);
    runner.SetScript(script);
    if (!runner.Start(info->factory, error))
    {
        std::cerr << "kelo-samples: " << info->id << ": " << error << "\n";
        runner.Finish();
        return 1;
    }
    runner.Run();
    return runner.Finish();
}
