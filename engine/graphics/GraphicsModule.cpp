/*
 * Makes both texture classes and Shader known to the context by registering a factory for each
 * under the "Graphics" category.
 */
#include "graphics/GraphicsModule.h"

#include "core/Context.h"
#include "graphics/Shader.h"
#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"

namespace Kelo::GraphicsModule
{

void RegisterTypes(Context* context)
{
    context->RegisterFactory<Texture2D>("Graphics");
    context->RegisterFactory<TextureCube>("Graphics");
    context->RegisterFactory<Shader>("Graphics");
}

} // namespace Kelo::GraphicsModule
