#pragma once

namespace Kelo
{

class Context;
class XMLFile;

/// Makes every engine start in this process set up the modules the samples use (renderer, UI,
/// audio, network). Idempotent; Sample::Setup calls it, so a host need not.
void RegisterSampleModules();

/// Adds a screen joystick built from a layout (already patched) with a style; returns its index,
/// or Sample::NO_JOYSTICK when it cannot be made.
unsigned AddScreenJoystick(Context* context, XMLFile* layout, XMLFile* style);

} // namespace Kelo
