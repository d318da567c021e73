#pragma once

namespace Kelo
{

class Context;

/// The resource module as the engine's module registry runs it.
namespace ResourceModule
{
/// Registers the generic resource types (Image, XMLFile) with the context.
void RegisterTypes(Context* context);
} // namespace ResourceModule

} // namespace Kelo
