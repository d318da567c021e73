#pragma once

namespace Kelo
{

class Context;
class Renderer;

/// The render module as the engine's module registry runs it.
namespace RenderModule
{
/// Registers the drawable components (Octree, Camera, Zone, Light, StaticModel, StaticModelGroup,
/// Skybox, BillboardSet, DecalSet, Terrain, DebugRenderer) and resources (Model, Material,
/// Technique) with the context.
void RegisterTypes(Context* context);
/// Registers the Renderer subsystem unless the context has one; returns the context's renderer.
Renderer* Setup(Context* context);
} // namespace RenderModule

} // namespace Kelo
