#pragma once

namespace Kelo
{

class Context;

/// Registers the navigation components' factories and attributes with a context.
void RegisterNavigationLibrary(Context* context);

} // namespace Kelo
