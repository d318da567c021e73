#include "scene/LogicComponent.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/MemoryBuffer.h"
#include "io/VariantStream.h"
#include "scene/Scene.h"

#include <pugixml.hpp>

namespace Kelo
{

LogicComponent::LogicComponent(Context* context) : Component(context) {}

LogicComponent::~LogicComponent()
{
    if (registeredScene_)
        registeredScene_->UnregisterBehaviour(this);
}

void LogicComponent::RegisterObject(Context*)
{
    // No factory: each behaviour registers its own and copies these.
    KELO_COPY_BASE_ATTRIBUTES(Component);
    // The behaviour's own Save/Load values, each kept with its type.
    KELO_ACCESSOR_ATTRIBUTE("Data", VAR_VARIANTVECTOR, GetDataAttr, SetDataAttr, VariantVector(), AM_FILE | AM_NOEDIT);
}

// The base hooks switch themselves off, so only hooks a subclass overrides keep being called.
void LogicComponent::Update(float timeStep)
{
    (void)timeStep;
    updateEventMask_ &= ~USE_UPDATE;
}

void LogicComponent::PostUpdate(float timeStep)
{
    (void)timeStep;
    updateEventMask_ &= ~USE_POSTUPDATE;
}

void LogicComponent::FixedUpdate(float timeStep)
{
    (void)timeStep;
    updateEventMask_ &= ~USE_FIXEDUPDATE;
}

void LogicComponent::FixedPostUpdate(float timeStep)
{
    (void)timeStep;
    updateEventMask_ &= ~USE_FIXEDPOSTUPDATE;
}

void LogicComponent::OnAttachedInternal()
{
    if (started_)
        return;
    started_ = true;
    Start();
}

void LogicComponent::OnSceneSetInternal(Scene* scene)
{
    if (registeredScene_)
        registeredScene_->UnregisterBehaviour(this);
    if (scene)
        scene->RegisterBehaviour(this);
}

VariantVector LogicComponent::GetDataAttr() const
{
    VariantRecorder recorder;
    Save(recorder);
    return recorder.GetValues();
}

void LogicComponent::SetDataAttr(const VariantVector& data)
{
    VariantReplayer replayer(data);
    Load(replayer);
    if (replayer.HasFailed())
        KELO_LOGWARNING("Scene: Saved values of " + GetTypeName() + " do not match what its Load reads");
}

bool LogicComponent::LoadXML(const pugi::xml_node& source)
{
    pugi::xml_node data = source.find_child_by_attribute("attribute", "name", "Data");
    const char* hex = data ? data.attribute("value").as_string() : "";
    if (!*hex || data.first_child())
        return Component::LoadXML(source);

    // Older files kept Save's bytes as hex: load everything else as usual, then the bytes.
    Variant bytes;
    bool parsed = bytes.FromString(VAR_BUFFER, hex);
    pugi::xml_document copy;
    pugi::xml_node rest = copy.append_copy(source);
    rest.remove_child(rest.find_child_by_attribute("attribute", "name", "Data"));
    bool ok = Component::LoadXML(rest);
    if (!parsed)
    {
        KELO_LOGWARNING("Scene: Skipping malformed value of attribute Data of " + GetTypeName());
        return ok;
    }
    MemoryBuffer buffer(bytes.GetBuffer());
    Load(buffer);
    return ok;
}

} // namespace Kelo
