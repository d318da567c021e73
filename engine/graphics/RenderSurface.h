#pragma once

#include "core/RefCounted.h"
#include "graphics/GraphicsDefs.h"

namespace Kelo
{

class Texture;

/// The render-target view of a texture (or one face of a cube map). The renderer attaches its
/// viewports to it and decides from the update mode when they are drawn.
class RenderSurface : public RefCounted
{
public:
    RenderSurface(Texture* parentTexture, unsigned face = 0);
    ~RenderSurface() override;

    /// Null once the texture is gone.
    Texture* GetParentTexture() const { return parentTexture_; }
    unsigned GetFace() const { return face_; }
    int GetWidth() const;
    int GetHeight() const;
    TextureUsage GetUsage() const;

    void SetUpdateMode(RenderSurfaceUpdateMode mode) { updateMode_ = mode; }
    RenderSurfaceUpdateMode GetUpdateMode() const { return updateMode_; }
    /// Asks for one update in manual mode (or while not visible).
    void QueueUpdate() { updateQueued_ = true; }
    bool IsUpdateQueued() const { return updateQueued_; }
    void ResetUpdateQueued() { updateQueued_ = false; }

    /// Called by the texture when it is destroyed.
    void OnParentDestroyed() { parentTexture_ = nullptr; }

private:
    Texture* parentTexture_;
    unsigned face_;
    RenderSurfaceUpdateMode updateMode_{SURFACE_UPDATEVISIBLE};
    bool updateQueued_{false};
};

} // namespace Kelo
