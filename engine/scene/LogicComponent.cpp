#include "scene/LogicComponent.h"

#include "core/Context.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "scene/Scene.h"

namespace Kelo
{

LogicComponent::LogicComponent(Context* context) : Component(context) {}

LogicComponent::~LogicComponent()
{
    if (registeredScene_)
        registeredScene_->UnregisterBehaviour(this);
}

void LogicComponent::RegisterObject(Context* context)
{
    (void)context;
    RegisterSceneAttributes();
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

std::vector<unsigned char> LogicComponent::GetDataAttr() const
{
    VectorBuffer buffer;
    Save(buffer);
    return buffer.GetBuffer();
}

void LogicComponent::SetDataAttr(const std::vector<unsigned char>& data)
{
    MemoryBuffer buffer(data);
    Load(buffer);
}

} // namespace Kelo
