/*
 * Holds the list of samples that the host lists, looks up and starts. The constructor copies id,
 * title, description and tags from the gallery's descriptors without a factory; SetFactory later
 * makes an entry count as built. SetFactory, Add and Find share one rule, a linear scan that
 * ignores case, so two ids differing only in case name the same entry. Both Format methods walk
 * the same list in order and skip hidden entries.
 */
#include "host/SampleRegistry.h"

#include "core/StringUtils.h"
#include "samples/Gallery.h"

#include <algorithm>
#include <cctype>

namespace Kelo
{

namespace
{

/// Does nothing: measures the engine's own cost per frame and drives the host's tests.
class EmptyApplication : public Application
{
    KELO_OBJECT(EmptyApplication, Application);

public:
    using Application::Application;
};

} // namespace

SampleRegistry::SampleRegistry()
{
    for (const SampleDescriptor* d : GetGallery())
        samples_.push_back(SampleInfo{d->id, d->title, d->description, {}, false, d->tags});
    samples_.push_back(
        SampleInfo{"_Empty", "Empty", "An application that does nothing (tests, benchmarks)",
                   [](Context* context) { return SharedPtr<Application>(new EmptyApplication(context)); }, true});
}

SampleRegistry& SampleRegistry::Default()
{
    // The lambda runs on the first call only. The registry is not deleted, so references to it
    // stay valid until the process ends.
    static SampleRegistry* registry = []
    {
        auto* r = new SampleRegistry();
        RegisterAllSamples(*r);
        return r;
    }();
    return *registry;
}

bool SampleRegistry::SetFactory(const std::string& id, SampleFactory factory)
{
    for (SampleInfo& info : samples_)
    {
        if (EqualsNoCase(info.id, id))
        {
            info.factory = std::move(factory);
            return true;
        }
    }
    return false;
}

void SampleRegistry::Add(const SampleInfo& info)
{
    for (SampleInfo& existing : samples_)
    {
        if (EqualsNoCase(existing.id, info.id))
        {
            // Overwriting in place keeps the entry's position in the menu order.
            existing = info;
            return;
        }
    }
    // Growing the vector may move its elements, so a pointer got from Find earlier must not be
    // used after this.
    samples_.push_back(info);
}

const SampleInfo* SampleRegistry::Find(const std::string& id) const
{
    for (const SampleInfo& info : samples_)
    {
        if (EqualsNoCase(info.id, id))
            return &info;
    }
    return nullptr;
}

std::string SampleRegistry::FormatList() const
{
    std::string out;
    for (const SampleInfo& info : samples_)
    {
        if (!info.hidden)
            out += info.id + "\t" + info.title + "\n";
    }
    return out;
}

std::string SampleRegistry::FormatMarkdownTable() const
{
    std::string out = "| Id | What it shows | Status |\n|---|---|---|\n";
    for (const SampleInfo& info : samples_)
    {
        if (info.hidden)
            continue;
        // Descriptions are written as titles of a card; in the table they continue a sentence.
        std::string description = info.description;
        // "Sound effects and looping music" becomes "sound effects and looping music". The cast to
        // unsigned char is needed because std::tolower is undefined for negative values other than
        // EOF.
        if (!description.empty())
            description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
        out += "| " + info.id + " | " + description + " | " + (info.IsBuilt() ? "built" : "not built") + " |\n";
    }
    return out;
}

} // namespace Kelo
