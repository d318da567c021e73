// Scene files: the XML scene format with the scene, physics and audio components registered, loaded
// into a scene that then runs a few physics steps (constraints and shapes are built then).
#include "FuzzSupport.h"

#include "audio/Audio.h"
#include "audio/AudioModule.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorld.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

using namespace Kelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = Fuzz::MakeContext(
        [](Context* c)
        {
            SceneModule::RegisterTypes(c);
            PhysicsModule::RegisterTypes(c);
            AudioModule::RegisterTypes(c);
        });
    SharedPtr<Scene> scene(new Scene(context));
    MemoryBuffer source(data, static_cast<unsigned>(size));
    if (scene->LoadXML(source))
    {
        for (int i = 0; i < 3; ++i)
            scene->Update(1.0f / 60.0f);
    }
    return 0;
}
