#include "host/SampleRegistry.h"

#include "core/StringUtils.h"

#include <algorithm>
#include <cctype>

namespace Kelo
{

namespace
{

struct GalleryEntry
{
    const char* id;
    const char* title;
    const char* description;
};

const GalleryEntry GALLERY[] = {
    {"HelloWorld", "Hello World", "A greeting text on the UI"},
    {"HelloGUI", "Hello GUI", "A window with buttons, check box, line edit and a draggable fish"},
    {"Sprites", "Sprites", "One hundred UI sprites drifting and spinning"},
    {"ConsoleInput", "Console Input", "A turn-based text game played through the console"},
    {"SignedDistanceFieldText", "Signed Distance Field Text", "Floating 3D titles in a distance-field font"},
    {"UIDrag", "UI Drag", "Buttons dragged with several mouse buttons or fingers"},
    {"SceneAndUILoad", "Scene and UI Load", "A scene and a UI loaded from files"},
    {"StaticScene", "Static Scene", "A plane with two hundred mushrooms under a directional light"},
    {"AnimatingScene", "Animating Scene", "Two thousand spinning boxes in fog"},
    {"SkeletalAnimation", "Skeletal Animation", "One hundred walking characters under cascaded shadows"},
    {"HugeObjectCount", "Huge Object Count", "63,001 boxes, one by one or in model groups"},
    {"Billboards", "Billboards", "Smoke billboards among mushrooms under spot lights"},
    {"Decals", "Decals", "Decals painted on geometry under the cursor"},
    {"MultipleViewports", "Multiple Viewports", "A rear-view viewport, bloom and edge antialiasing"},
    {"RenderToTexture", "Render to Texture", "A scene rendered into a texture on a screen"},
    {"Water", "Water", "Terrain, sky box and a reflecting water plane"},
    {"LightAnimation", "Light Animation", "A light whose colour and path follow key frames"},
    {"MaterialAnimation", "Material Animation", "A material whose specular colour animates"},
    {"DynamicGeometry", "Dynamic Geometry", "Vertex buffers rewritten every frame"},
    {"Physics", "Physics", "A pyramid of boxes and boxes shot from the camera"},
    {"PhysicsStressTest", "Physics Stress Test", "A thousand boxes on triangle-mesh mushrooms"},
    {"Ragdolls", "Ragdolls", "Characters collapsing into ragdolls"},
    {"CharacterDemo", "Character Demo", "A physics character walking and jumping"},
    {"VehicleDemo", "Vehicle Demo", "A four-wheeled vehicle over terrain"},
    {"Navigation", "Navigation", "Path finding on a navigation mesh"},
    {"CrowdNavigation", "Crowd Navigation", "A crowd on a dynamic navigation mesh"},
    {"SoundEffects", "Sound Effects", "Sound effects and looping music with volume sliders"},
    {"Chat", "Chat", "A text chat over the network"},
    {"SceneReplication", "Scene Replication", "Server-authoritative replicated balls"},
    {"Sprites2D", "2D Sprites", "Two hundred bouncing 2D sprites"},
    {"Particles2D", "2D Particles", "Two 2D particle effects"},
    {"Physics2D", "2D Physics", "Boxes and balls under 2D physics"},
    {"PhysicsRope2D", "2D Physics Rope", "A chain on revolute and rope constraints"},
    {"Constraints2D", "2D Constraints", "Eleven kinds of 2D constraints"},
    {"SkeletalAnimation2D", "2D Skeletal Animation", "A Spriter character"},
    {"TileMap2D", "2D Tile Map", "An isometric TMX tile map"},
};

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
    for (const GalleryEntry& e : GALLERY)
        samples_.push_back(SampleInfo{e.id, e.title, e.description, {}, false});
    samples_.push_back(
        SampleInfo{"_Empty", "Empty", "An application that does nothing (tests, benchmarks)",
                   [](Context* context) { return SharedPtr<Application>(new EmptyApplication(context)); }, true});
}

SampleRegistry& SampleRegistry::Default()
{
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
            existing = info;
            return;
        }
    }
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

} // namespace Kelo
