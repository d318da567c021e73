#pragma once

#include "core/Object.h"
#include "core/Ptr.h"
#include "math/IntRect.h"
#include "math/IntVector2.h"
#include "math/Ray.h"
#include "math/Vector3.h"

namespace Kelo
{

class Camera;
class RenderPath;
class Scene;
class View;
class XMLFile;

/// A scene seen through a camera in a rectangle of the screen (or of a render texture), drawn
/// with a render path. The zero rectangle covers the whole target; one turned inside out covers
/// nothing.
class Viewport : public Object
{
    KELO_OBJECT(Viewport, Object);

public:
    explicit Viewport(Context* context);
    Viewport(Context* context, Scene* scene, Camera* camera, RenderPath* renderPath = nullptr);
    Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect, RenderPath* renderPath = nullptr);
    ~Viewport() override;

    void SetScene(Scene* scene);
    void SetCamera(Camera* camera);
    void SetRect(const IntRect& rect);
    /// Null means the renderer's default path.
    void SetRenderPath(RenderPath* renderPath);
    bool SetRenderPath(XMLFile* file);
    /// Whether the renderer's debug geometry is drawn for this viewport.
    void SetDrawDebug(bool enable) { drawDebug_ = enable; }
    /// A camera that culls in place of the drawing camera (null = the drawing camera).
    void SetCullCamera(Camera* camera);

    Scene* GetScene() const;
    Camera* GetCamera() const;
    Camera* GetCullCamera() const;
    const IntRect& GetRect() const { return rect_; }
    /// The viewport's own path, or the renderer's default.
    RenderPath* GetRenderPath() const;
    bool GetDrawDebug() const { return drawDebug_; }
    /// The view that drew this viewport in the current frame, if any.
    View* GetView() const { return view_; }
    void SetView(View* view) { view_ = view; }

    /// The rectangle in pixels on a target of the given size (the whole target for the zero
    /// rectangle, an empty one for a rectangle turned inside out).
    IntRect GetEffectiveRect(const IntVector2& targetSize) const;
    /// Ray through a pixel of the window.
    Ray GetScreenRay(int x, int y) const;
    /// Window pixel of a world point.
    IntVector2 WorldToScreenPoint(const Vector3& worldPos) const;
    /// World point at a window pixel and view depth.
    Vector3 ScreenToWorldPoint(int x, int y, float depth) const;

private:
    IntVector2 GetTargetSize() const;

    WeakPtr<Scene> scene_;
    WeakPtr<Camera> camera_;
    WeakPtr<Camera> cullCamera_;
    IntRect rect_{IntRect::ZERO};
    SharedPtr<RenderPath> renderPath_;
    View* view_{nullptr};
    bool drawDebug_{true};
};

} // namespace Kelo
