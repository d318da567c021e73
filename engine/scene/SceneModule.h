#pragma once

namespace Kelo
{

class Context;

/// The scene module as the engine's module registry runs it.
namespace SceneModule
{
/// Registers the attributes of Node, Scene, Component and LogicComponent (once per process) and the
/// factories of Node, Scene, ValueAnimation and ObjectAnimation with the context. Every module
/// whose classes copy those attributes registers after it.
void RegisterTypes(Context* context);
} // namespace SceneModule

} // namespace Kelo
