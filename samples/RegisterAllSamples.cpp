#include "core/Context.h"
#include "runtime/Engine.h"
#include "framework/Launcher.h"
#include "host/SampleRegistry.h"
#include "samples/audio/SoundEffects.h"
#include "samples/navigation/CrowdNavigation.h"
#include "samples/navigation/Navigation.h"
#include "samples/network/Chat.h"
#include "samples/network/SceneReplication.h"
#include "samples/physics/CharacterDemo.h"
#include "samples/physics/Physics.h"
#include "samples/physics/PhysicsStressTest.h"
#include "samples/physics/Ragdolls.h"
#include "samples/physics/VehicleDemo.h"
#include "samples/render/Billboards.h"
#include "samples/render/Decals.h"
#include "samples/render/DynamicGeometry.h"
#include "samples/render/LightAnimation.h"
#include "samples/render/MaterialAnimation.h"
#include "samples/render/MultipleViewports.h"
#include "samples/render/RenderToTexture.h"
#include "samples/render/Water.h"
#include "samples/scene3d/AnimatingScene.h"
#include "samples/scene3d/HugeObjectCount.h"
#include "samples/scene3d/SkeletalAnimation.h"
#include "samples/scene3d/StaticScene.h"
#include "samples/twod/Constraints2D.h"
#include "samples/twod/Particles2D.h"
#include "samples/twod/Physics2D.h"
#include "samples/twod/PhysicsRope2D.h"
#include "samples/twod/SkeletalAnimation2D.h"
#include "samples/twod/Sprites2D.h"
#include "samples/twod/TileMap2D.h"
#include "samples/ui/ConsoleInput.h"
#include "samples/ui/HelloGUI.h"
#include "samples/ui/HelloWorld.h"
#include "samples/ui/SceneAndUILoad.h"
#include "samples/ui/SignedDistanceFieldText.h"
#include "samples/ui/Sprites.h"
#include "samples/ui/UIDrag.h"

namespace Kelo
{

namespace
{
template <class T> SampleFactory Factory()
{
    return [](Context* context) { return SharedPtr<Application>(new T(context)); };
}
} // namespace

void RegisterAllSamples(SampleRegistry& registry)
{
    // One line per built sample; ids are those of the gallery list in the host.
    registry.SetFactory("HelloWorld", Factory<HelloWorld>());
    registry.SetFactory("HelloGUI", Factory<HelloGUI>());
    registry.SetFactory("Sprites", Factory<Sprites>());
    registry.SetFactory("ConsoleInput", Factory<ConsoleInput>());
    registry.SetFactory("SignedDistanceFieldText", Factory<SignedDistanceFieldText>());
    registry.SetFactory("UIDrag", Factory<UIDrag>());
    registry.SetFactory("SceneAndUILoad", Factory<SceneAndUILoad>());
    registry.SetFactory("StaticScene", Factory<StaticScene>());
    registry.SetFactory("AnimatingScene", Factory<AnimatingScene>());
    registry.SetFactory("SkeletalAnimation", Factory<SkeletalAnimation>());
    registry.SetFactory("HugeObjectCount", Factory<HugeObjectCount>());
    registry.SetFactory("SoundEffects", Factory<SoundEffects>());
    registry.SetFactory("Chat", Factory<Chat>());
    registry.SetFactory("SceneReplication", Factory<SceneReplication>());
    registry.SetFactory("Physics", Factory<Physics>());
    registry.SetFactory("PhysicsStressTest", Factory<PhysicsStressTest>());
    registry.SetFactory("Ragdolls", Factory<Ragdolls>());
    registry.SetFactory("CharacterDemo", Factory<CharacterDemo>());
    registry.SetFactory("VehicleDemo", Factory<VehicleDemo>());
    registry.SetFactory("Navigation", Factory<Navigation>());
    registry.SetFactory("CrowdNavigation", Factory<CrowdNavigation>());
    registry.SetFactory("Billboards", Factory<Billboards>());
    registry.SetFactory("Decals", Factory<Decals>());
    registry.SetFactory("DynamicGeometry", Factory<DynamicGeometry>());
    registry.SetFactory("MultipleViewports", Factory<MultipleViewports>());
    registry.SetFactory("RenderToTexture", Factory<RenderToTexture>());
    registry.SetFactory("Water", Factory<Water>());
    registry.SetFactory("LightAnimation", Factory<LightAnimation>());
    registry.SetFactory("MaterialAnimation", Factory<MaterialAnimation>());
    registry.SetFactory("Sprites2D", Factory<Sprites2D>());
    registry.SetFactory("Particles2D", Factory<Particles2D>());
    registry.SetFactory("TileMap2D", Factory<TileMap2DSample>());
    registry.SetFactory("SkeletalAnimation2D", Factory<SkeletalAnimation2D>());
    registry.SetFactory("Physics2D", Factory<Physics2D>());
    registry.SetFactory("PhysicsRope2D", Factory<PhysicsRope2D>());
    registry.SetFactory("Constraints2D", Factory<Constraints2D>());

    registry.SetLauncher(
        [&registry](Context* context)
        {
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
