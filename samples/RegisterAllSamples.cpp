/*
 * Fills the registry from the gallery: each descriptor's factory goes to the entry with the same
 * id, and a launcher is set that offers the visible entries.
 */
#include "core/Context.h"
#include "framework/Launcher.h"
#include "host/SampleRegistry.h"
#include "runtime/Engine.h"
#include "samples/Gallery.h"

namespace Kelo
{

void RegisterAllSamples(SampleRegistry& registry)
{
    for (const SampleDescriptor* descriptor : GetGallery())
        registry.SetFactory(descriptor->id, descriptor->factory);

    registry.SetLauncher(
        [&registry](Context* context)
        {
            // Built when the launcher is created, so the built state is the one at that moment.
            // The registry is captured by reference and must outlive the launcher.
            std::vector<LauncherEntry> entries;
            for (const SampleInfo& info : registry.GetSamples())
            {
                if (!info.hidden)
                    entries.push_back({info.id, info.title, info.description, info.IsBuilt()});
            }
            // The host runs the chosen sample once the launcher has ended.
            auto launch = [&registry, context](const std::string& id)
            {
                registry.SetNextSample(id);
                if (auto* engine = context->GetSubsystem<Engine>())
                    engine->Exit();
            };
            return SharedPtr<Application>(new Launcher(context, std::move(entries), launch));
        });
}

} // namespace Kelo
