#pragma once

namespace Kelo
{

class Context;

/// The graphics module as the engine's module registry runs it.
namespace GraphicsModule
{
/// Registers the graphics resources (Texture2D, TextureCube, Shader) with the context.
void RegisterTypes(Context* context);
} // namespace GraphicsModule

} // namespace Kelo
