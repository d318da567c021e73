/*
 * Turns command-line arguments into a HostOptions and copies the given settings into engine
 * parameters. The OPTIONS table drives both parsing and the usage text: ParseHostOptions looks an
 * argument up there, obtains a value by the row's rule and hands it to the row's apply function,
 * which checks and stores it. Dashed arguments that the table lacks are looked up among the
 * caller's extra options, and the rest count as the sample id. Parsing stops at the first error,
 * so the result is complete, and fit for ApplyTo, only when it returned true.
 */
#include "host/HostOptions.h"

#include "core/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Kelo
{

namespace
{

// Accepts plain decimal digits only: the first character must be a digit and from_chars must reach
// the end of the text, so "+5", " 5" and "5x" all fail. A number too large for the type is
// reported through ec, one above maxValue by the comparison. out is written only on success.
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
    // strtod converts nothing in an empty text and leaves end at the text's end, which the check
    // below would take for a valid 0.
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
    // "1280x720" splits at index 4 into "1280" and "720". For "1280x" the second substr starts at
    // the text's end and yields "", which ParseUnsigned refuses, and "1x2x3" fails on its "2x3"
    // half. Both sides are checked before w and h are written.
    if (!ParseUnsigned(text.substr(0, x), 16384, a) || !ParseUnsigned(text.substr(x + 1), 16384, b) || !a || !b)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

/// Takes the option's value: "" for a flag. False, with the one-line message in error, for a bad value.
using ApplyOption = bool (*)(HostOptions& out, const std::string& value, std::string& error);

enum class OptionValue
{
    /// A flag: "--flag=value" is an error.
    None,
    /// A flag that ignores a value given to it: asking for help never fails.
    Ignored,
    /// "--opt value" or "--opt=value".
    Required,
    /// As Required, and the value may not be empty.
    NonEmpty
};

struct OptionSpec
{
    const char* name;
    /// A second name ("-h"); null for none.
    const char* alias;
    OptionValue value;
    /// What the usage shows after the name ("WxH"); null for none.
    const char* valueName;
    /// The usage line; null leaves the option out of the table (the program's own usage names it).
    const char* help;
    ApplyOption apply;
};

// The member is a template argument, so each instantiation is a plain function that fits the
// ApplyOption pointer in the table.
template <bool HostOptions::*Flag> bool SetFlag(HostOptions& out, const std::string&, std::string&)
{
    out.*Flag = true;
    return true;
}

template <std::string HostOptions::*Text> bool SetText(HostOptions& out, const std::string& value, std::string&)
{
    out.*Text = value;
    return true;
}

bool ApplySize(HostOptions& out, const std::string& v, std::string& error)
{
    // A failing ParseSize leaves width and height alone, so the defaults survive. sizeGiven is
    // what makes ApplyTo copy the size; without it the engine parameters keep their own.
    if (!ParseSize(v, out.width, out.height))
    {
        error = "--size wants WxH with W and H from 1 to 16384, got '" + v + "'";
        return false;
    }
    out.sizeGiven = true;
    return true;
}

bool ApplyFrames(HostOptions& out, const std::string& v, std::string& error)
{
    unsigned long long n = 0;
    if (!ParseUnsigned(v, 0xffffffffull, n) || n == 0)
    {
        error = "--frames wants a whole number of frames from 1, got '" + v + "'";
        return false;
    }
    out.frames = static_cast<unsigned>(n);
    return true;
}

bool ApplyTimeStep(HostOptions& out, const std::string& v, std::string& error)
{
    float dt = 0.0f;
    if (!ParseTimeStep(v, dt))
    {
        error = "--dt wants a time step in seconds from 0 to 3600, got '" + v + "'";
        return false;
    }
    out.dt = dt;
    return true;
}

bool ApplyMaxFps(HostOptions& out, const std::string& v, std::string& error)
{
    unsigned long long n = 0;
    if (!ParseUnsigned(v, 100000, n))
    {
        error = "--max-fps wants a whole number from 0 (no cap) to 100000, got '" + v + "'";
        return false;
    }
    out.maxFps = static_cast<int>(n);
    return true;
}

bool ApplySeed(HostOptions& out, const std::string& v, std::string& error)
{
    unsigned long long n = 0;
    if (!ParseUnsigned(v, 0xffffffffull, n))
    {
        error = "--seed wants a whole number from 0 to 4294967295, got '" + v + "'";
        return false;
    }
    out.seed = static_cast<unsigned>(n);
    return true;
}

/// Every common option, in the order of the usage text.
const OptionSpec OPTIONS[] = {
    {"--headless", nullptr, OptionValue::None, nullptr, "no window, null graphics backend, null audio sink",
     &SetFlag<&HostOptions::headless>},
    {"--offscreen", nullptr, OptionValue::None, nullptr, "real GL rendering into an offscreen surface, no window shown",
     &SetFlag<&HostOptions::offscreen>},
    {"--size", nullptr, OptionValue::Required, "WxH", "window size in pixels (default 1280x720)", &ApplySize},
    {"--fullscreen", nullptr, OptionValue::None, nullptr, "full screen", &SetFlag<&HostOptions::fullscreen>},
    {"--frames", nullptr, OptionValue::Required, "N", "stop after N frames", &ApplyFrames},
    {"--dt", nullptr, OptionValue::Required, "S", "every frame's time step is exactly S seconds", &ApplyTimeStep},
    {"--input", nullptr, OptionValue::NonEmpty, "FILE", "scripted input", &SetText<&HostOptions::inputFile>},
    {"--screenshot", nullptr, OptionValue::NonEmpty, "FILE", "write the last rendered frame as PNG on exit",
     &SetText<&HostOptions::screenshotFile>},
    {"--dump-scene", nullptr, OptionValue::NonEmpty, "FILE", "write the sample's scene as XML on exit",
     &SetText<&HostOptions::dumpSceneFile>},
    {"--dump-ui", nullptr, OptionValue::NonEmpty, "FILE", "write the UI tree as XML on exit",
     &SetText<&HostOptions::dumpUIFile>},
    {"--stats", nullptr, OptionValue::None, nullptr, "print frame count, frame times and renderer figures on exit",
     &SetFlag<&HostOptions::stats>},
    {"--touch-emulation", nullptr, OptionValue::None, nullptr, "the mouse acts as a touch",
     &SetFlag<&HostOptions::touchEmulation>},
    {"--platform", nullptr, OptionValue::NonEmpty, "NAME", "report NAME as the platform's name",
     &SetText<&HostOptions::platform>},
    {"--seed", nullptr, OptionValue::Required, "N", "seed of the random generator", &ApplySeed},
    {"--max-fps", nullptr, OptionValue::Required, "N", "frame-rate cap (0: none)", &ApplyMaxFps},
    {"--audio-dump", nullptr, OptionValue::NonEmpty, "FILE", "write the mixer's output as a WAV file",
     &SetText<&HostOptions::audioDumpFile>},
    {"--list", nullptr, OptionValue::None, nullptr, nullptr, &SetFlag<&HostOptions::list>},
    {"--list-markdown", nullptr, OptionValue::None, nullptr, nullptr, &SetFlag<&HostOptions::listMarkdown>},
    {"--help", "-h", OptionValue::Ignored, nullptr, nullptr, &SetFlag<&HostOptions::help>},
};

const OptionSpec* FindOption(const std::string& arg)
{
    for (const OptionSpec& option : OPTIONS)
    {
        if (arg == option.name || (option.alias && arg == option.alias))
            return &option;
    }
    return nullptr;
}

const ExtraOption* FindExtra(const std::vector<ExtraOption>& extras, const std::string& lowerName)
{
    const ExtraOption* match = nullptr;
    // The loop runs to the end without a break, so of several extras with the same name, case
    // aside, the last one wins. The result points into the caller's vector.
    for (const ExtraOption& e : extras)
    {
        if (ToLower(e.name) == lowerName)
            match = &e;
    }
    return match;
}

} // namespace

bool HostOptions::HasExtra(const std::string& name) const
{
    // ParseHostOptions stores the keys in lower case, so the name is lowered before the lookup; it
    // must include its dash, as in "-address".
    return extra.count(ToLower(name)) != 0;
}

void HostOptions::ApplyTo(EngineParameters& params) const
{
    // ParseHostOptions refuses both modes together; for options filled in some other way headless
    // wins. With neither, the mode stays as it was.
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
    // Tests whether the optional holds a value, not whether that value is non-zero, so "--dt 0"
    // sets a time step of 0. The same goes for maxFps and seed, where 0 is valid too.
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
    // Starts from the defaults so that nothing remains of an earlier parse. After a failure out
    // holds whatever was read before the bad argument.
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
            // Splits at the first '=', so "--input=a=b" gives the option "--input" and the value
            // "a=b".
            const auto eq = arg.find('=');
            if (eq != std::string::npos)
            {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }

        if (const OptionSpec* option = FindOption(arg))
        {
            switch (option->value)
            {
            case OptionValue::None:
                if (hasInlineValue)
                {
                    error = "option " + arg + " takes no value";
                    return false;
                }
                [[fallthrough]];
            case OptionValue::Ignored:
                value.clear();
                break;
            case OptionValue::Required:
            case OptionValue::NonEmpty:
                if (!hasInlineValue)
                {
                    if (i + 1 >= args.size())
                    {
                        error = "option " + arg + " needs a value";
                        return false;
                    }
                    // The next argument is the value whatever it looks like, a leading dash
                    // included: "--input --stats" names a file "--stats". The increment keeps the
                    // loop from reading it again as an option.
                    value = args[++i];
                }
                // A Required value may still be empty at this point, as in "--size="; its apply
                // function then fails with a message that says what it wants.
                if (option->value == OptionValue::NonEmpty && value.empty())
                {
                    error = "option " + arg + " needs a non-empty value";
                    return false;
                }
                break;
            }
            if (!option->apply(out, value, error))
                return false;
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            // Reached only when the table has no such name; the table is matched with case, the
            // extras without. A lone "-" also ends up here rather than as a sample id.
            const std::string lower = ToLower(arg);
            const ExtraOption* match = FindExtra(extras, lower);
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
            // Tests the flag and not the text, since an empty argument counts as a sample id too:
            // "" followed by "a" is an error.
            if (out.sampleIdGiven)
            {
                error = "only one sample id may be given (got '" + out.sampleId + "' and '" + arg + "')";
                return false;
            }
            out.sampleId = arg;
            out.sampleIdGiven = true;
        }
    }

    // Checked after the loop because the two may come in either order.
    if (out.headless && out.offscreen)
    {
        error = "--headless and --offscreen exclude each other";
        return false;
    }
    return true;
}

std::string HostOptionsUsage()
{
    // The name and its value in a column wide enough for the longest, then the line.
    constexpr size_t NAME_COLUMN = 21;
    std::string out = "Options:\n";
    for (const OptionSpec& option : OPTIONS)
    {
        if (!option.help)
            continue;
        std::string name = option.name;
        if (option.valueName)
            name += std::string(" ") + option.valueName;
        // Pads with blanks to 21 characters: "--frames N" has 10 and gets 11 blanks. A name of 21
        // or more would still get one, so it cannot run into the help text.
        name.resize(std::max(NAME_COLUMN, name.size() + 1), ' ');
        out += "  " + name + option.help + "\n";
    }
    return out;
}

} // namespace Kelo
