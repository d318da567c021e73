// kelo-testscene [host options] [-server] [-address HOST] [-username NAME] [-nobgm]
#include "runtime/Platform.h"
#include "window/DisplayProbe.h"
#include "host/HostOptions.h"
#include "host/InputScript.h"
#include "host/SampleRunner.h"
#include "testscene/NetworkArguments.h"
#include "testscene/TestScene.h"
#include "testscene/TestSceneModules.h"

#include <iostream>
#include <string>
#include <vector>

using namespace Kelo;

// Exits with 2 when the options, the input script or the display rule out a run, 1 when the start
// fails, 0 after help, and otherwise with what the runner's Finish returns.
int main(int argc, char** argv)
{
    SetArguments(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const TestSceneCommandLine commandLine = SplitTestSceneArguments(args);

    HostOptions options;
    std::string error;
    if (!ParseHostOptions(commandLine.hostArgs, options, error, {}, false))
    {
        std::cerr << "kelo-testscene: " << error << " (see kelo-testscene --help)\n";
        return 2;
    }
    // Tested only once parsing has succeeded, so a rejected option beside the help option still
    // ends with 2. Coming before the display probe, help also prints on a machine without a
    // display.
    if (options.help)
    {
        std::cout << "Usage: kelo-testscene [options] [-server] [-address HOST] [-username NAME] [-nobgm]\n"
                     "  (no role option)  standalone\n"
                     "  -server           serve the scene on port "
                  << NetworkArguments::DEFAULT_PORT
                  << " (with --headless: no window, console on standard input and output)\n"
                     "  -address HOST     join the server at HOST\n"
                     "  -username NAME    the name sent to the server\n\n"
                  << HostOptionsUsage();
        return 0;
    }
    InputScript script;
    // Without an input file Load is skipped and the runner gets a default-constructed script.
    if (!options.inputFile.empty() && !script.Load(options.inputFile, error))
    {
        std::cerr << error << "\n";
        return 2;
    }
    // The probe comes last in the condition, so headless and offscreen runs never touch the
    // display.
    if (!options.headless && !options.offscreen && !ProbeDisplay().available)
    {
        std::cerr << "kelo-testscene: no display found; --offscreen renders without one, --headless runs without "
                     "graphics\n";
        return 2;
    }

    // Has to precede runner.Start, because an engine start sets up only the modules enabled by
    // then.
    RegisterTestSceneModules();
    SampleRunner runner(options);
    runner.SetScript(script);
    SharedPtr<Application> app(new TestScene(runner.GetContext(), commandLine.network));
    if (!runner.Start(app, error))
    {
        std::cerr << "kelo-testscene: " << error << "\n";
        runner.Finish();
        return 1;
    }
    runner.Run();
    return runner.Finish();
}
