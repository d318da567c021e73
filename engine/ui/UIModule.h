#pragma once

namespace Kelo
{

class Context;
class UI;

/// The ui module as the engine's module registry runs it.
namespace UIModule
{
/// Registers Font, UIElement and every widget (BorderImage, Button, CheckBox, Cursor, LineEdit,
/// Slider, Sprite, Text, Text3D, ToolTip, Window) with the context.
void RegisterTypes(Context* context);
/// Registers the UI subsystem unless the context has one; returns the context's UI.
UI* Setup(Context* context);
} // namespace UIModule

} // namespace Kelo
