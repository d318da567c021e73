#include "host/HostOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Kelo
{

namespace
{

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseUnsigned(const std::string& text, unsigned long long maxValue, unsigned long long& out)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > maxValue)
        return false;
    out = value;
    return true;
}

bool ParseTimeStep(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0.0 || v > 3600.0)
        return false;
    out = v == 0.0 ? 0.0f : static_cast<float>(v); // "-0" is 0 too
    return true;
}

bool ParseSize(const std::string& text, int& w, int& h)
{
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    unsigned long long a = 0, b = 0;
    if (!ParseUnsigned(text.substr(0, x), 16384, a) || !ParseUnsigned(text.substr(x + 1), 16384, b) || !a || !b)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

} // namespace

bool HostOptions::HasExtra(const std::string& name) const
{
    return extra.count(Lower(name)) != 0;
}

void HostOptions::ApplyTo(EngineParameters& params) const
{
    if (headless)
        params.mode = GraphicsMode::Headless;
    else if (offscreen)
        params.mode = GraphicsMode::Offscreen;
    if (sizeGiven)
    {
        params.width = width;
        params.height = height;
    }
    if (fullscreen)
        params.fullscreen = true;
    if (dt)
        params.timeStep = *dt;
    if (frames)
        params.frameLimit = *frames;
    if (maxFps)
        params.maxFps = *maxFps;
    if (touchEmulation)
        params.touchEmulation = true;
    if (!platform.empty())
        params.platformName = platform;
    if (seed)
        params.randomSeed = *seed;
}

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error,
                      const std::vector<ExtraOption>& extras, bool positional)
{
    out = HostOptions();
    out.arguments = args;
    error.clear();

    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-')
        {
            const auto eq = arg.find('=');
            if (eq != std::string::npos)
            {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }

        // Takes the option's value from "--opt=value" or from the next argument.
        auto takeValue = [&](std::string& dest) -> bool
        {
            if (hasInlineValue)
            {
                dest = value;
                return true;
            }
            if (i + 1 >= args.size())
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            dest = args[++i];
            return true;
        };
        auto flag = [&]() -> bool
        {
            if (hasInlineValue)
            {
                error = "option " + arg + " takes no value";
                return false;
            }
            return true;
        };

        std::string v;
        if (arg == "--headless")
        {
            if (!flag())
                return false;
            out.headless = true;
        }
        else if (arg == "--offscreen")
        {
            if (!flag())
                return false;
            out.offscreen = true;
        }
        else if (arg == "--fullscreen")
        {
            if (!flag())
                return false;
            out.fullscreen = true;
        }
        else if (arg == "--stats")
        {
            if (!flag())
                return false;
            out.stats = true;
        }
        else if (arg == "--touch-emulation")
        {
            if (!flag())
                return false;
            out.touchEmulation = true;
        }
        else if (arg == "--list")
        {
            if (!flag())
                return false;
            out.list = true;
        }
        else if (arg == "--list-markdown")
        {
            if (!flag())
                return false;
            out.listMarkdown = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            out.help = true;
        }
        else if (arg == "--size")
        {
            if (!takeValue(v))
                return false;
            if (!ParseSize(v, out.width, out.height))
            {
                error = "--size wants WxH with W and H from 1 to 16384, got '" + v + "'";
                return false;
            }
            out.sizeGiven = true;
        }
        else if (arg == "--frames")
        {
            if (!takeValue(v))
                return false;
            unsigned long long n = 0;
            if (!ParseUnsigned(v, 0xffffffffull, n) || n == 0)
            {
                error = "--frames wants a whole number of frames from 1, got '" + v + "'";
                return false;
            }
            out.frames = static_cast<unsigned>(n);
        }
        else if (arg == "--dt")
        {
            if (!takeValue(v))
                return false;
            float dt = 0.0f;
            if (!ParseTimeStep(v, dt))
            {
                error = "--dt wants a time step in seconds from 0 to 3600, got '" + v + "'";
                return false;
            }
            out.dt = dt;
        }
        else if (arg == "--max-fps")
        {
            if (!takeValue(v))
                return false;
            unsigned long long n = 0;
            if (!ParseUnsigned(v, 100000, n))
            {
                error = "--max-fps wants a whole number from 0 (no cap) to 100000, got '" + v + "'";
                return false;
            }
            out.maxFps = static_cast<int>(n);
        }
        else if (arg == "--seed")
        {
            if (!takeValue(v))
                return false;
            unsigned long long n = 0;
            if (!ParseUnsigned(v, 0xffffffffull, n))
            {
                error = "--seed wants a whole number from 0 to 4294967295, got '" + v + "'";
                return false;
            }
            out.seed = static_cast<unsigned>(n);
        }
        else if (arg == "--platform" || arg == "--input" || arg == "--screenshot" || arg == "--dump-scene" ||
                 arg == "--dump-ui" || arg == "--audio-dump")
        {
            if (!takeValue(v))
                return false;
            if (v.empty())
            {
                error = "option " + arg + " needs a non-empty value";
                return false;
            }
            std::string& dest = arg == "--platform"     ? out.platform
                                : arg == "--input"      ? out.inputFile
                                : arg == "--screenshot" ? out.screenshotFile
                                : arg == "--dump-scene" ? out.dumpSceneFile
                                : arg == "--dump-ui"    ? out.dumpUIFile
                                                        : out.audioDumpFile;
            dest = v;
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            const std::string lower = Lower(arg);
            const ExtraOption* match = nullptr;
            for (const ExtraOption& e : extras)
            {
                if (Lower(e.name) == lower)
                    match = &e;
            }
            if (!match)
            {
                error = "unknown option " + arg;
                return false;
            }
            std::string extraValue;
            if (match->takesValue)
            {
                if (i + 1 >= args.size())
                {
                    error = "option " + arg + " needs a value";
                    return false;
                }
                extraValue = args[++i];
            }
            out.extra[lower] = extraValue;
        }
        else
        {
            if (!positional)
            {
                error = "unexpected argument " + arg;
                return false;
            }
            if (out.sampleIdGiven)
            {
                error = "only one sample id may be given (got '" + out.sampleId + "' and '" + arg + "')";
                return false;
            }
            out.sampleId = arg;
            out.sampleIdGiven = true;
        }
    }

    if (out.headless && out.offscreen)
    {
        error = "--headless and --offscreen exclude each other";
        return false;
    }
    return true;
}

std::string HostOptionsUsage()
{
    return "Options:\n"
           "  --headless           no window, null graphics backend, null audio sink\n"
           "  --offscreen          real GL rendering into an offscreen surface, no window shown\n"
           "  --size WxH           window size in pixels (default 1280x720)\n"
           "  --fullscreen         full screen\n"
           "  --frames N           stop after N frames\n"
           "  --dt S               every frame's time step is exactly S seconds\n"
           "  --input FILE         scripted input\n"
           "  --screenshot FILE    write the last rendered frame as PNG on exit\n"
           "  --dump-scene FILE    write the sample's scene as XML on exit\n"
           "  --dump-ui FILE       write the UI tree as XML on exit\n"
           "  --stats              print frame count, frame times and renderer figures on exit\n"
           "  --touch-emulation    the mouse acts as a touch\n"
           "  --platform NAME      report NAME as the platform's name\n"
           "  --seed N             seed of the random generator\n"
           "  --max-fps N          frame-rate cap (0: none)\n"
           "  --audio-dump FILE    write the mixer's output as a WAV file\n";
}

} // namespace Kelo
