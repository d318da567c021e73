#pragma once

namespace Kelo
{

class Context;

/// The navigation module as the engine's module registry runs it.
namespace NavigationModule
{
/// Registers the navigation components' factories and attributes with the context.
void RegisterTypes(Context* context);
} // namespace NavigationModule

} // namespace Kelo
