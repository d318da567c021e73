#pragma once

#include "core/Object.h"
#include "graphics/TransientVertexBuffer.h"
#include "math/IntVector2.h"
#include "render/RenderFigures.h"
#include "ui/UIBatch.h"
#include "ui/UIElement.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Kelo
{

class Console;
class Cursor;
class DebugHud;
class ScreenJoystick;
class ShaderVariation;
class VertexBuffer;
class XMLFile;

/// The UI subsystem: a root element the size of the window, input routing (mouse, touch, keys,
/// text) to the element under the cursor or with the focus, click, double-click and drag events,
/// and drawing of the whole tree after the 3D views.
class UI : public Object
{
    KELO_OBJECT(UI, Object);

public:
    explicit UI(Context* context);
    ~UI() override;

    UIElement* GetRoot() const { return root_; }
    /// Installs the UI's cursor (null removes it); it is added to the root when it has no parent.
    void SetCursor(Cursor* cursor);
    Cursor* GetCursor() const;
    /// The UI cursor's position while it is shown, the mouse position otherwise.
    IntVector2 GetCursorPosition() const;

    void SetFocusElement(UIElement* element, bool byKey = false);
    UIElement* GetFocusElement() const;
    /// Topmost element at a screen point; with enabledOnly, elements that do not take input are
    /// looked through. The root, the cursor and tooltips are never returned.
    UIElement* GetElementAt(const IntVector2& position, bool enabledOnly = true) const;
    UIElement* GetElementAt(int x, int y, bool enabledOnly = true) const
    {
        return GetElementAt(IntVector2(x, y), enabledOnly);
    }
    /// The element a current drag moves, if any.
    UIElement* GetDragElement() const;
    bool IsDragging() const;

    /// Seconds between two clicks that make a double click.
    void SetDoubleClickInterval(float seconds) { doubleClickInterval_ = seconds; }
    float GetDoubleClickInterval() const { return doubleClickInterval_; }

    /// Builds a UI tree from a layout file; null (and one log line) on failure.
    SharedPtr<UIElement> LoadLayout(XMLFile* file, XMLFile* styleFile = nullptr);
    /// Writes an element's subtree as a layout document to a file.
    bool SaveLayout(const std::string& fileName, UIElement* element);

    /// Per-frame work: hovering, tooltips, blinking, attribute animations. Called on E_POSTUPDATE.
    void Update(float timeStep);
    /// Collects the tree's batches (also headless, where nothing is drawn).
    void GetBatches(UIBatchList& batches);
    /// Draws the UI into the back buffer. The engine calls it after the 3D views and debug geometry.
    void Render();
    /// Batches drawn by the last Render.
    unsigned GetNumBatches() const { return static_cast<unsigned>(batches_.GetBatches().size()); }

    /// Writes the element tree as <ui><element type name screen size visible [text] [color]>.
    bool DumpXML(const std::string& fileName) const;
    std::string DumpXMLString() const;

    /// The console and debug HUD, created once and registered as subsystems.
    Console* CreateConsole();
    DebugHud* CreateDebugHud();
    /// Where the debug HUD gets the renderer's figures: the engine, which knows the renderer,
    /// installs this. Zeros without it.
    void SetRenderFiguresProvider(std::function<RenderFigures()> provider)
    {
        renderFiguresProvider_ = std::move(provider);
    }
    RenderFigures GetRenderFigures() const
    {
        return renderFiguresProvider_ ? renderFiguresProvider_() : RenderFigures();
    }

    /// Builds an on-screen joystick from a layout (see Input::AddScreenJoystick); returns its
    /// joystick id or M_MAX_UNSIGNED.
    unsigned AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile = nullptr);
    ScreenJoystick* GetScreenJoystick(unsigned joystickID) const;
    bool RemoveScreenJoystick(unsigned joystickID);

private:
    struct DragData
    {
        WeakPtr<UIElement> element;
        int buttons{0};
        int numButtons{0};
        IntVector2 beginPosition;
        IntVector2 lastPosition;
        bool started{false};
        bool touch{false};
        std::vector<int> touchIDs;
    };

    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonDown(StringHash eventType, VariantMap& eventData);
    void HandleMouseButtonUp(StringHash eventType, VariantMap& eventData);
    void HandleMouseMove(StringHash eventType, VariantMap& eventData);
    void HandleMouseWheel(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleTextInput(StringHash eventType, VariantMap& eventData);
    void HandleTouchBegin(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove(StringHash eventType, VariantMap& eventData);
    void HandleTouchEnd(StringHash eventType, VariantMap& eventData);

    /// Whether the mouse points at the UI: a UI cursor is shown, or without one the system pointer is.
    bool IsMouseUsable() const;
    void PressAt(const IntVector2& position, int button, int buttons, int qualifiers, bool touch, int touchID);
    void ReleaseAt(const IntVector2& position, int button, int buttons, int qualifiers, UIElement* beginElement);
    void MoveDrags(const IntVector2& position, int buttons, int qualifiers, bool touch, int touchID);
    void EndDrag(DragData& drag, const IntVector2& position);
    void CancelDrags();
    void SendDragEvent(StringHash eventType, DragData& drag, const IntVector2& position, const IntVector2& delta);
    void UpdateHover(const IntVector2& position, int buttons, int qualifiers);
    UIElement* Pick(UIElement* element, const IntVector2& position, bool enabledOnly) const;
    void UpdateElements(UIElement* element, float timeStep);
    void CollectBatches(UIElement* element, UIBatchList& batches, const IntRect& scissor,
                        std::vector<UIElement*>& overlays);
    void DumpElement(pugi::xml_node& parent, UIElement* element) const;
    void ResizeRoot();

    SharedPtr<UIElement> root_;
    WeakPtr<Cursor> cursor_;
    WeakPtr<UIElement> focusElement_;
    WeakPtr<UIElement> hoverElement_;
    /// Element each mouse button went down on.
    std::map<int, WeakPtr<UIElement>> clickElements_;
    /// Element each touch went down on.
    std::map<int, WeakPtr<UIElement>> touchElements_;
    std::vector<DragData> drags_;
    IntVector2 mousePosition_;
    bool mouseSeen_{false};
    float elapsed_{0.0f};
    float doubleClickInterval_{0.5f};
    WeakPtr<UIElement> lastClickElement_;
    int lastClickButton_{0};
    float lastClickTime_{-1.0f};
    IntVector2 lastClickPosition_;

    UIBatchList batches_;
    TransientVertexBuffer vertices_;
    std::vector<SharedPtr<ScreenJoystick>> screenJoysticks_;
    bool ownsConsole_{false};
    bool ownsDebugHud_{false};
    std::function<RenderFigures()> renderFiguresProvider_;
};

} // namespace Kelo
