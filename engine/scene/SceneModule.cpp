#include "scene/SceneModule.h"

#include "core/Context.h"
#include "scene/LogicComponent.h"
#include "scene/ObjectAnimation.h"
#include "scene/Scene.h"
#include "scene/ValueAnimation.h"

namespace Kelo
{

// Attributes are process-wide and registered once; factories belong to each context.
void RegisterSceneAttributes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    {
        using ClassName = Node;
        KELO_ACCESSOR_ATTRIBUTE("Is Enabled", VAR_BOOL, IsEnabled, SetEnabled, true, AM_DEFAULT);
        KELO_ACCESSOR_ATTRIBUTE("Name", VAR_STRING, GetName, SetName, std::string(), AM_DEFAULT);
        KELO_ACCESSOR_ATTRIBUTE("Position", VAR_VECTOR3, GetPosition, SetPosition, Vector3::ZERO,
                                AM_FILE | AM_LATESTDATA);
        KELO_ACCESSOR_ATTRIBUTE("Rotation", VAR_QUATERNION, GetRotation, SetRotation, Quaternion::IDENTITY,
                                AM_FILE | AM_LATESTDATA);
        KELO_ACCESSOR_ATTRIBUTE("Scale", VAR_VECTOR3, GetScale, SetScale, Vector3::ONE, AM_DEFAULT);
        KELO_ACCESSOR_ATTRIBUTE("Variables", VAR_VARIANTMAP, GetVars, SetVars, VariantMap(), AM_FILE);
    }
    {
        using ClassName = Scene;
        KELO_COPY_BASE_ATTRIBUTES(Node);
        KELO_ACCESSOR_ATTRIBUTE("Time Scale", VAR_FLOAT, GetTimeScale, SetTimeScale, 1.0f, AM_DEFAULT);
        KELO_ACCESSOR_ATTRIBUTE("Elapsed Time", VAR_FLOAT, GetElapsedTime, SetElapsedTime, 0.0f, AM_FILE);
    }
    {
        using ClassName = Component;
        KELO_ACCESSOR_ATTRIBUTE("Is Enabled", VAR_BOOL, IsEnabled, SetEnabled, true, AM_DEFAULT);
    }
    {
        using ClassName = LogicComponent;
        KELO_COPY_BASE_ATTRIBUTES(Component);
        // The behaviour's own Save/Load values, each kept with its type.
        KELO_ACCESSOR_ATTRIBUTE("Data", VAR_VARIANTVECTOR, GetDataAttr, SetDataAttr, VariantVector(),
                                AM_FILE | AM_NOEDIT);
    }
}

void SceneModule::RegisterTypes(Context* context)
{
    RegisterSceneAttributes();
    context->RegisterFactory<Node>();
    context->RegisterFactory<Scene>();
    ValueAnimation::RegisterObject(context);
    ObjectAnimation::RegisterObject(context);
}

} // namespace Kelo
