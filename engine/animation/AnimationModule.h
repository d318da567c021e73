#pragma once

namespace Kelo
{

class Context;

/// The animation module as the engine's module registry runs it.
namespace AnimationModule
{
/// Registers Animation, AnimatedModel and AnimationController with the context.
void RegisterTypes(Context* context);
} // namespace AnimationModule

} // namespace Kelo
