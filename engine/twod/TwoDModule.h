#pragma once

namespace Kelo
{

class Context;

/// The twod module as the engine's module registry runs it.
namespace TwoDModule
{
/// Registers the 2D factories and attributes: sprites, sprite sheets, animation sets, particles, tile maps and the 2D
/// renderer with the context.
void RegisterTypes(Context* context);
} // namespace TwoDModule

} // namespace Kelo
