#pragma once

namespace Kelo
{

class Context;

/// The physics2d module as the engine's module registry runs it.
namespace Physics2DModule
{
/// Registers the 2D physics world and components (factories and attributes) with the context.
void RegisterTypes(Context* context);
} // namespace Physics2DModule

} // namespace Kelo
