// The role options of the test scene, alone and beside the host's general options.
#include "testscene/NetworkArguments.h"
#include "host/HostOptions.h"

#include <gtest/gtest.h>

using namespace Kelo;

namespace
{
// One command line and the parse expected from it.
struct RoleCase
{
    std::vector<std::string> args;
    bool runServer;
    bool runClient;
    std::string serverAddress;
    std::string userName;
};
} // namespace

TEST(NetworkArguments, OptionTable)
{
    // Option names match in any case. An option that takes a value swallows the next argument, so
    // "-username -server" starts no server, and a trailing "-address" still selects the client
    // with an empty address.
    const std::vector<RoleCase> cases = {
        {{}, false, false, "", ""},
        {{"-server"}, true, false, "", ""},
        {{"-SERVER"}, true, false, "", ""},
        {{"-Address", "10.0.0.1"}, false, true, "10.0.0.1", ""},
        // The later of the two decides.
        {{"-address", "host", "-server"}, true, false, "host", ""},
        {{"-server", "-address", "host"}, false, true, "host", ""},
        // The value of -address is taken whatever it looks like.
        {{"-address", "-server"}, false, true, "-server", ""},
        {{"-address"}, false, true, "", ""},
        {{"-username", "-server"}, false, false, "", "-server"},
        {{"-UserName", "Bob", "-address", "localhost"}, false, true, "localhost", "Bob"},
        // Unknown options, plain arguments and double dashes are not role options.
        {{"-fast", "server", "--server", "-", "-serverx"}, false, false, "", ""},
        {{"plain", "-server", "-unknown", "value"}, true, false, "", ""},
    };
    for (const RoleCase& c : cases)
    {
        // Quoting each argument makes a failing row recognisable, even where an argument is empty.
        std::string line;
        for (const std::string& a : c.args)
            line += "'" + a + "' ";
        const NetworkArguments parsed = ParseNetworkArguments(c.args);
        EXPECT_EQ(parsed.runServer, c.runServer) << line;
        EXPECT_EQ(parsed.runClient, c.runClient) << line;
        EXPECT_EQ(parsed.serverAddress, c.serverAddress) << line;
        EXPECT_EQ(parsed.userName, c.userName) << line;
        // No row sets a port, so the default must survive them all.
        EXPECT_EQ(parsed.serverPort, 1234) << line;
    }
    EXPECT_TRUE(ParseNetworkArguments({"-NoBGM"}).nobgm);
    EXPECT_FALSE(ParseNetworkArguments({"-server"}).nobgm);
}

TEST(NetworkArguments, HostOptionsKeepWorkingBeside)
{
    // The splitter has to know which host options take a value: "10" stays because it follows
    // "--frames", while "plain" and "-unknown" reach neither side.
    const TestSceneCommandLine line =
        SplitTestSceneArguments({"--headless", "-server", "--frames", "10", "-unknown", "--dump-scene=out.xml", "plain",
                                 "--dt", "0.5", "--input", "-script.txt", "-username", "--stats"});
    EXPECT_TRUE(line.network.runServer);
    // The value of -username is no host option; the value of --input is no role option.
    EXPECT_EQ(line.network.userName, "--stats");
    // Host arguments keep their relative order, so each value still follows its option once the
    // role options are taken out.
    const std::vector<std::string> expected = {"--headless", "--frames", "10",      "--dump-scene=out.xml",
                                               "--dt",       "0.5",      "--input", "-script.txt"};
    EXPECT_EQ(line.hostArgs, expected);

    HostOptions options;
    std::string error;
    // Stops here on failure, as the checks below would only read half-filled options.
    ASSERT_TRUE(ParseHostOptions(line.hostArgs, options, error, {}, false)) << error;
    EXPECT_TRUE(options.headless);
    // The fallback differs from the expected value, so an option that was never set fails the
    // comparison.
    EXPECT_EQ(options.frames.value_or(0), 10u);
    EXPECT_EQ(options.dumpSceneFile, "out.xml");
    EXPECT_FLOAT_EQ(options.dt.value_or(0.0f), 0.5f);
    EXPECT_EQ(options.inputFile, "-script.txt");
    // Proves that "--stats" was used up as the user name and did not also switch the host option
    // on.
    EXPECT_FALSE(options.stats);
}

TEST(NetworkArguments, BadHostOptionsStayErrors)
{
    // A missing value, a value that is no number, an unknown double-dash option, and a zero size
    // behind a role option. Only the first element names its type, because bare nested braces give
    // the compiler nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frames"}, {"--frames", "x"}, {"--nosuch"}, {"-server", "--size", "0x0"}})
    {
        // The split reports no error itself, so a bad host option must pass through it for
        // ParseHostOptions to reject.
        const TestSceneCommandLine line = SplitTestSceneArguments(args);
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(line.hostArgs, options, error, {}, false)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}
