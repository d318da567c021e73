#pragma once

namespace Kelo
{

class Context;

/// Registers the 2D factories and attributes: sprites, sprite sheets, animation sets, the 2D renderer.
void Register2DLibrary(Context* context);

} // namespace Kelo
