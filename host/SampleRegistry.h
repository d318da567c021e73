#pragma once

#include "core/Ptr.h"
#include "runtime/Application.h"

#include <functional>
#include <string>
#include <vector>

namespace Kelo
{

class Context;

/// Makes a sample's application for a context.
using SampleFactory = std::function<SharedPtr<Application>(Context*)>;

struct SampleInfo
{
    std::string id;
    std::string title;
    std::string description;
    /// Empty while the sample is not built.
    SampleFactory factory;
    /// Left out of --list and the launcher (test-only entries).
    bool hidden{false};
    /// The engine features it shows, lower case.
    std::vector<std::string> tags{};

    bool IsBuilt() const { return static_cast<bool>(factory); }
};

/// The gallery: every sample id with its title and description, in menu order (read from the
/// samples' descriptors).
class SampleRegistry
{
public:
    /// Holds the gallery's samples, none built, plus the hidden "_Empty" application.
    SampleRegistry();

    /// The registry with RegisterAllSamples applied (built once per process).
    static SampleRegistry& Default();

    /// Sets the factory of a listed sample; false for an id not in the gallery.
    bool SetFactory(const std::string& id, SampleFactory factory);
    /// Adds (or replaces) an entry, e.g. a test-only application.
    void Add(const SampleInfo& info);
    /// Case-insensitive; null if unknown.
    const SampleInfo* Find(const std::string& id) const;
    const std::vector<SampleInfo>& GetSamples() const { return samples_; }

    /// "ID\tTitle" per visible sample.
    std::string FormatList() const;
    /// The README's sample table: a Markdown table of id, description (first letter in lower case)
    /// and whether it is built, per visible sample.
    std::string FormatMarkdownTable() const;

    /// The menu application kelo-samples runs when no id is given (set by the framework). Without
    /// one, kelo-samples prints its usage and the list instead.
    void SetLauncher(SampleFactory factory) { launcher_ = std::move(factory); }
    const SampleFactory& GetLauncher() const { return launcher_; }
    /// The launcher names the sample to run once it has ended the program; "" for none.
    void SetNextSample(const std::string& id) { nextSample_ = id; }
    bool HasNextSample() const { return !nextSample_.empty(); }
    std::string TakeNextSample()
    {
        std::string id;
        id.swap(nextSample_);
        return id;
    }

private:
    std::vector<SampleInfo> samples_;
    SampleFactory launcher_;
    std::string nextSample_;
};

/// Sets the factories of the built samples and the launcher. Defined by the samples library.
void RegisterAllSamples(SampleRegistry& registry);

} // namespace Kelo
