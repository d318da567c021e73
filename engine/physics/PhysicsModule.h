#pragma once

namespace Kelo
{

class Context;

/// The physics module as the engine's module registry runs it.
namespace PhysicsModule
{
/// Registers the physics world and components (factories and attributes) with the context.
void RegisterTypes(Context* context);
} // namespace PhysicsModule

} // namespace Kelo
