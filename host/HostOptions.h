#pragma once

#include "runtime/EngineParameters.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kelo
{

/// A program-specific option on top of the common ones, e.g. {"-address", true}. Matched without
/// regard to case; the name includes its dash.
struct ExtraOption
{
    std::string name;
    bool takesValue{false};
};

/// The command line shared by kelo-samples and kelo-testscene.
struct HostOptions
{
    /// The positional argument (sample id); sampleIdGiven tells an empty one from none.
    std::string sampleId;
    bool sampleIdGiven{false};
    bool list{false};
    /// The sample list as the README's Markdown table.
    bool listMarkdown{false};
    bool help{false};
    bool headless{false};
    bool offscreen{false};
    int width{1280};
    int height{720};
    bool sizeGiven{false};
    bool fullscreen{false};
    std::optional<unsigned> frames;
    std::optional<float> dt;
    std::string inputFile;
    std::string screenshotFile;
    std::string dumpSceneFile;
    std::string dumpUIFile;
    bool stats{false};
    bool touchEmulation{false};
    std::string platform;
    std::optional<unsigned> seed;
    std::optional<int> maxFps;
    std::string audioDumpFile;
    /// Extra options given, by their lower-case name ("-address" -> "host"; flags map to "").
    std::map<std::string, std::string> extra;
    /// The arguments as given, without the program name.
    std::vector<std::string> arguments;

    bool HasExtra(const std::string& name) const;
    /// Copies what the command line gave (mode, size, steps, caps, touch emulation, platform, seed)
    /// into the parameters; what it did not give is left as the parameters have it.
    void ApplyTo(EngineParameters& params) const;
};

/// Parses strictly: an unknown option, a missing or malformed value, a second positional argument
/// (or any when positional is false) or a contradiction fails with a one-line message in error.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error,
                      const std::vector<ExtraOption>& extras = {}, bool positional = true);

/// The option table for --help and the no-argument usage text.
std::string HostOptionsUsage();

} // namespace Kelo
