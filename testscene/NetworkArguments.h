#pragma once

#include <string>
#include <vector>

namespace Kelo
{

/// The test scene's role options, as ParseNetworkArguments leaves them.
struct NetworkArguments
{
    /// The port is fixed: servers and clients always meet on it.
    static constexpr unsigned short DEFAULT_PORT = 1234;

    bool runServer{false};
    bool runClient{false};
    std::string serverAddress;
    unsigned short serverPort{DEFAULT_PORT};
    std::string userName;
    bool nobgm{false};
};

/// Reads single-dash options in order: "-server", "-address HOST", "-username NAME", "-nobgm",
/// names in any case. "-address" and "-username" take the next argument whatever it is (even one
/// with a dash, or none at all at the end); of "-server" and "-address" the later one decides the
/// role. Plain arguments and unknown options are ignored, so other programs' options can sit
/// beside these.
NetworkArguments ParseNetworkArguments(const std::vector<std::string>& args);

/// The command line split between the host's general options ("--frames 10") and the rest, which
/// ParseNetworkArguments reads. hostArgs keeps every double-dash option with the value it takes.
struct TestSceneCommandLine
{
    std::vector<std::string> hostArgs;
    NetworkArguments network;
};

/// Splits the arguments. The role options are read from the whole line. A double-dash option goes
/// to the host with its value (the next argument when the host option takes one and was not given
/// as "--name=value"), unless it is itself the value of "-address" or "-username".
TestSceneCommandLine SplitTestSceneArguments(const std::vector<std::string>& args);

} // namespace Kelo
