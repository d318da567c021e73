#include "testscene/NetworkArguments.h"

#include "core/StringUtils.h"
#include "host/HostOptions.h"

namespace Kelo
{

namespace
{
bool IsHostOption(const std::string& arg)
{
    return arg.size() > 2 && arg[0] == '-' && arg[1] == '-';
}

/// Whether the host reads the argument after this option as its value. The host's parser is the
/// one place that knows its options, so it is asked rather than a second list kept here.
bool HostOptionTakesValue(const std::string& arg)
{
    if (arg.find('=') != std::string::npos)
        return false;
    HostOptions probe;
    std::string error;
    if (ParseHostOptions({arg}, probe, error, {}, false))
        return false;
    return error == "option " + arg + " needs a value";
}
} // namespace

NetworkArguments ParseNetworkArguments(const std::vector<std::string>& args)
{
    NetworkArguments out;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg.empty() || arg[0] != '-')
            continue;
        const std::string name = ToLower(arg.substr(1));
        // A value option at the very end takes an empty value.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (name == "server")
        {
            out.runServer = true;
            out.runClient = false;
        }
        else if (name == "address")
        {
            out.runClient = true;
            out.runServer = false;
            out.serverAddress = next();
        }
        else if (name == "username")
            out.userName = next();
        else if (name == "nobgm")
            out.nobgm = true;
    }
    return out;
}

TestSceneCommandLine SplitTestSceneArguments(const std::vector<std::string>& args)
{
    TestSceneCommandLine out;
    // The role options see the whole line, as they would alone: their parser skips what it does
    // not know.
    out.network = ParseNetworkArguments(args);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        const std::string lower = ToLower(arg);
        if (lower == "-address" || lower == "-username")
        {
            // Its value is never an option of either kind, even "--headless".
            ++i;
            continue;
        }
        if (!IsHostOption(arg))
            continue;
        out.hostArgs.push_back(arg);
        if (HostOptionTakesValue(arg) && i + 1 < args.size())
            out.hostArgs.push_back(args[++i]);
    }
    return out;
}

} // namespace Kelo
