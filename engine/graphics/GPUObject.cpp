/*
 * Keeps an object on its Graphics' list from construction to destruction; with a null Graphics
 * both steps are skipped and no backend is reachable.
 */
#include "graphics/GPUObject.h"

#include "graphics/Graphics.h"

namespace Kelo
{

GPUObject::GPUObject(Graphics* graphics) : graphics_(graphics)
{
    if (graphics)
        graphics->AddGPUObject(this);
}

GPUObject::~GPUObject()
{
    if (graphics_)
        graphics_->RemoveGPUObject(this);
}

void GPUObject::OnDeviceLost()
{
    object_ = 0;
}

GraphicsBackend* GPUObject::GetBackend() const
{
    return graphics_ ? graphics_->GetBackend() : nullptr;
}

} // namespace Kelo
