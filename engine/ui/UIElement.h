#pragma once

#include "core/Variant.h"
#include "math/Color.h"
#include "math/IntRect.h"
#include "math/IntVector2.h"
#include "resource/XMLForward.h"
#include "scene/Animatable.h"

#include <string>
#include <vector>

namespace Kelo
{

class Texture;
class UIBatchList;
class XMLFile;

enum HorizontalAlignment
{
    HA_LEFT = 0,
    HA_CENTER,
    HA_RIGHT
};

enum VerticalAlignment
{
    VA_TOP = 0,
    VA_CENTER,
    VA_BOTTOM
};

/// How an element places its children.
enum LayoutMode
{
    /// Children keep their own positions and sizes.
    LM_FREE = 0,
    /// Left to right, sized between their minimum and maximum to fill the inner width.
    LM_HORIZONTAL,
    /// Top to bottom, likewise.
    LM_VERTICAL
};

enum FocusMode
{
    /// Never focused; a click on it leaves the focus to a focusable parent or clears it.
    FM_NOTFOCUSABLE = 0,
    /// Clicking it clears the focus.
    FM_RESETFOCUS,
    /// Takes the focus when clicked.
    FM_FOCUSABLE,
    /// Takes the focus when clicked and gives it up on Esc.
    FM_FOCUSABLE_DEFOCUSABLE
};

enum Orientation
{
    O_HORIZONTAL = 0,
    O_VERTICAL
};

static const int M_MAX_ELEMENT_SIZE = 0x7fffffff;

/// Attribute value names of HorizontalAlignment and VerticalAlignment (null-terminated), shared by
/// every element kind that saves an alignment.
extern const char* UI_HORIZONTAL_ALIGNMENTS[];
extern const char* UI_VERTICAL_ALIGNMENTS[];

/// Base of every UI element: a rectangle in its parent with children, laid out freely or in a row or
/// column, drawn in priority order. Attributes are registered, so styles, layout files and attribute
/// animation (a Text's "Text" can be key-framed) all work from the same list.
class UIElement : public Animatable
{
    KELO_OBJECT(UIElement, Animatable);

public:
    explicit UIElement(Context* context);
    ~UIElement() override;
    static void RegisterObject(Context* context);

    void OnAttributeChanged(const AttributeInfo& attr, const Variant& value) override;
    void ApplyAttributes() override;

    // Layout files.
    /// Reads attributes and children from an <element> node. With a style file, the style named by
    /// the node's "style" attribute (or the element's type) is applied first.
    virtual bool LoadXML(const pugi::xml_node& source, XMLFile* styleFile);
    bool LoadXML(const pugi::xml_node& source) override { return LoadXML(source, nullptr); }
    /// Writes this element and its non-internal children as <element> nodes; attributes equal to the
    /// applied style's (or the default) are left out.
    bool SaveXML(pugi::xml_node& dest) const override;
    /// Builds children from a layout file (its root element describes this element).
    bool LoadLayout(XMLFile* file, XMLFile* styleFile = nullptr);
    /// Writes this element as a layout document.
    bool SaveLayout(XMLFile* file) const;

    // Styles.
    /// Applies the named style from the file (or the default style of this element or its parents).
    /// False (and nothing changes) when the style is not found.
    bool SetStyle(const std::string& styleName, XMLFile* file = nullptr);
    /// Applies the style named after this element's type.
    bool SetStyleAuto(XMLFile* file = nullptr);
    /// Applies a style node directly (its "style" attribute names the style it inherits from).
    bool SetStyle(const pugi::xml_node& styleNode, XMLFile* file = nullptr);
    const std::string& GetAppliedStyle() const { return appliedStyle_; }
    /// Style file for this element and its children without one of their own. Elements added later
    /// under it are styled by their type when they have no style yet (see UI::SetAutoStyle).
    void SetDefaultStyle(XMLFile* style);
    XMLFile* GetDefaultStyle(bool recursiveUp = true) const;

    // Geometry.
    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetName() const { return name_; }
    void SetPosition(const IntVector2& position);
    void SetPosition(int x, int y) { SetPosition(IntVector2(x, y)); }
    const IntVector2& GetPosition() const { return position_; }
    void SetSize(const IntVector2& size);
    void SetSize(int width, int height) { SetSize(IntVector2(width, height)); }
    void SetWidth(int width) { SetSize(width, size_.y_); }
    void SetHeight(int height) { SetSize(size_.x_, height); }
    const IntVector2& GetSize() const { return size_; }
    int GetWidth() const { return size_.x_; }
    int GetHeight() const { return size_.y_; }
    void SetMinSize(const IntVector2& size);
    void SetMinSize(int width, int height) { SetMinSize(IntVector2(width, height)); }
    void SetMinWidth(int width) { SetMinSize(width, minSize_.y_); }
    void SetMinHeight(int height) { SetMinSize(minSize_.x_, height); }
    const IntVector2& GetMinSize() const { return minSize_; }
    void SetMaxSize(const IntVector2& size);
    void SetMaxSize(int width, int height) { SetMaxSize(IntVector2(width, height)); }
    void SetMaxWidth(int width) { SetMaxSize(width, maxSize_.y_); }
    void SetMaxHeight(int height) { SetMaxSize(maxSize_.x_, height); }
    const IntVector2& GetMaxSize() const { return maxSize_; }
    /// Minimum, maximum and current size all set to the same value.
    void SetFixedSize(const IntVector2& size);
    void SetFixedSize(int width, int height) { SetFixedSize(IntVector2(width, height)); }
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    void SetAlignment(HorizontalAlignment h, VerticalAlignment v);
    void SetHorizontalAlignment(HorizontalAlignment align);
    void SetVerticalAlignment(VerticalAlignment align);
    HorizontalAlignment GetHorizontalAlignment() const { return horizontalAlignment_; }
    VerticalAlignment GetVerticalAlignment() const { return verticalAlignment_; }
    /// Top-left corner in window pixels.
    virtual IntVector2 GetScreenPosition() const;
    IntRect GetScreenRect() const;
    IntVector2 ScreenToElement(const IntVector2& screenPosition) const;
    IntVector2 ElementToScreen(const IntVector2& position) const;
    /// Whether a screen point lies on the element (sprites test their transformed rectangle).
    virtual bool IsInside(const IntVector2& screenPosition) const;

    // Layout.
    void SetLayout(LayoutMode mode, int spacing = 0, const IntRect& border = IntRect::ZERO);
    void SetLayoutMode(LayoutMode mode);
    void SetLayoutSpacing(int spacing);
    void SetLayoutBorder(const IntRect& border);
    LayoutMode GetLayoutMode() const { return layoutMode_; }
    int GetLayoutSpacing() const { return layoutSpacing_; }
    const IntRect& GetLayoutBorder() const { return layoutBorder_; }
    /// Re-runs the layout of this element (children changed size, were added or removed).
    void UpdateLayout();
    /// The smallest size this element's layout fits in (its minimum size for free layouts).
    IntVector2 GetEffectiveMinSize() const;

    // Appearance and state.
    void SetPriority(int priority);
    int GetPriority() const { return priority_; }
    void SetOpacity(float opacity);
    float GetOpacity() const { return opacity_; }
    /// Own opacity times every parent's.
    float GetDerivedOpacity() const;
    void SetColor(const Color& color);
    const Color& GetColor() const { return color_; }
    /// Whether the element has a colour of its own worth reporting (dumps).
    virtual bool HasColor() const { return false; }
    void SetVisible(bool enable);
    bool IsVisible() const { return visible_; }
    /// Visible and every parent visible.
    bool IsVisibleEffective() const;
    /// Enabled elements receive input (clicks, drags, hovering).
    void SetEnabled(bool enable);
    bool IsEnabled() const { return enabled_; }
    void SetEnabledRecursive(bool enable);
    void SetFocusMode(FocusMode mode) { focusMode_ = mode; }
    FocusMode GetFocusMode() const { return focusMode_; }
    void SetFocus(bool enable);
    bool HasFocus() const;
    void SetClipChildren(bool enable) { clipChildren_ = enable; }
    bool GetClipChildren() const { return clipChildren_; }
    void SetClipBorder(const IntRect& border) { clipBorder_ = border; }
    const IntRect& GetClipBorder() const { return clipBorder_; }
    bool IsHovering() const { return hovering_; }
    void SetHovering(bool enable) { hovering_ = enable; }
    /// Elements a widget makes for itself (a slider's knob, a line edit's text) are internal: not
    /// saved, styled through their owner's style.
    void SetInternal(bool enable) { internal_ = enable; }
    bool IsInternal() const { return internal_; }
    /// Whether children can be hit by the cursor; widgets own their content (a click on a button's
    /// label is a click on the button).
    virtual bool CanChildrenBeHit() const { return true; }

    // User variables.
    void SetVar(StringHash key, const Variant& value) { vars_[key] = value; }
    /// Empty variant when unset.
    const Variant& GetVar(StringHash key) const;
    const VariantMap& GetVars() const { return vars_; }

    // Hierarchy.
    /// Creates a child of the registered type T (or by type hash) and returns it.
    template <class T> T* CreateChild(const std::string& name = std::string(), unsigned index = M_MAX_UNSIGNED)
    {
        return static_cast<T*>(CreateChild(T::GetTypeStatic(), name, index));
    }
    UIElement* CreateChild(StringHash type, const std::string& name = std::string(), unsigned index = M_MAX_UNSIGNED);
    void AddChild(UIElement* element);
    void InsertChild(unsigned index, UIElement* element);
    void RemoveChild(UIElement* element);
    void RemoveChildAtIndex(unsigned index);
    void RemoveAllChildren();
    void Remove();
    UIElement* GetParent() const { return parent_; }
    UIElement* GetRoot() const;
    unsigned GetNumChildren(bool recursive = false) const;
    UIElement* GetChild(unsigned index) const;
    /// First child with the name; with recursive, searches the whole subtree depth first.
    UIElement* GetChild(const std::string& name, bool recursive = false) const;
    UIElement* GetChild(StringHash key, const Variant& value, bool recursive = false) const;
    template <class T> T* GetChildStaticCast(const std::string& name, bool recursive = false) const
    {
        return static_cast<T*>(GetChild(name, recursive));
    }
    template <class T> T* GetChildDynamicCast(const std::string& name, bool recursive = false) const
    {
        UIElement* child = GetChild(name, recursive);
        return child && child->IsInstanceOf<T>() ? static_cast<T*>(child) : nullptr;
    }
    const std::vector<SharedPtr<UIElement>>& GetChildren() const { return children_; }
    void GetChildren(std::vector<UIElement*>& dest, bool recursive = false) const;
    /// Children in drawing order (ascending priority, insertion order among equals).
    const std::vector<UIElement*>& GetSortedChildren() const;
    unsigned FindChild(UIElement* element) const;
    bool IsChildOf(const UIElement* element) const;

    // Rendering.
    /// Adds this element's own geometry (not its children's) clipped to the scissor.
    virtual void GetBatches(UIBatchList& batches, const IntRect& scissor);
    /// Called once per frame by the UI with the frame's time step (tooltips, blinking, animation).
    virtual void Update(float timeStep);

    // Input, called by the UI subsystem on the element under the cursor.
    virtual void OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers);
    virtual void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                              int qualifiers);
    virtual void OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                            int qualifiers, UIElement* beginElement);
    virtual void OnDoubleClick(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
                               int qualifiers);
    virtual void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers);
    virtual void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& delta,
                            int buttons, int qualifiers);
    virtual void OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int buttons);
    virtual void OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int buttons);
    virtual void OnWheel(int delta, int buttons, int qualifiers);
    virtual void OnKey(int key, int buttons, int qualifiers);
    virtual void OnTextInput(const std::string& text);
    virtual void OnFocusChanged(bool focused);
    /// The element's own size changed (after the layout of its children ran).
    virtual void OnResize(const IntVector2& newSize, const IntVector2& delta);
    virtual void OnPositionSet(const IntVector2& newPosition);
    virtual void OnVisibleChanged(bool visible);

    /// Marks screen positions of this subtree for recomputation.
    void MarkDirty();

    // Attribute helpers for registration (accessors take the enum types as int).
    int GetHorizontalAlignmentAttr() const { return horizontalAlignment_; }
    void SetHorizontalAlignmentAttr(int value) { SetHorizontalAlignment(static_cast<HorizontalAlignment>(value)); }
    int GetVerticalAlignmentAttr() const { return verticalAlignment_; }
    void SetVerticalAlignmentAttr(int value) { SetVerticalAlignment(static_cast<VerticalAlignment>(value)); }
    int GetLayoutModeAttr() const { return layoutMode_; }
    void SetLayoutModeAttr(int value) { SetLayoutMode(static_cast<LayoutMode>(value)); }
    int GetFocusModeAttr() const { return focusMode_; }
    void SetFocusModeAttr(int value) { SetFocusMode(static_cast<FocusMode>(value)); }

protected:
    /// Position within the parent's area from alignment and the element's own position.
    virtual IntVector2 GetAlignedOffset() const;
    /// A child element was styled or loaded: lets widgets pick up their internal children.
    virtual void OnChildAdded(UIElement* child) { (void)child; }
    /// Sets attributes from <attribute> children (unknown names are skipped silently, as styles
    /// carry attributes for several element kinds).
    void LoadAttributes(const pugi::xml_node& source);
    /// Applies a style node after the style it inherits from; its <element internal="true"> children
    /// style this element's internal children in order.
    bool ApplyStyle(const pugi::xml_node& node, XMLFile* file, int depth);
    /// Sends an element event with P_ELEMENT set to this element.
    void SendElementEvent(StringHash eventType, VariantMap& eventData);
    void SortChildren() const;
    /// Grows a laid-out element to the size its children need, within its maximum size.
    void GrowToFitChildren();
    /// Draws a nine-sliced image rectangle; used by BorderImage and its kin.
    void AddImageBatches(UIBatchList& batches, const IntRect& scissor, Texture* texture, const IntRect& imageRect,
                         const IntRect& border, const IntVector2& offset, const IntVector2& screenPos,
                         const IntVector2& size, const Color& color, int blendMode) const;

    std::string name_;
    IntVector2 position_;
    IntVector2 size_;
    IntVector2 minSize_;
    IntVector2 maxSize_{M_MAX_ELEMENT_SIZE, M_MAX_ELEMENT_SIZE};
    HorizontalAlignment horizontalAlignment_{HA_LEFT};
    VerticalAlignment verticalAlignment_{VA_TOP};
    LayoutMode layoutMode_{LM_FREE};
    int layoutSpacing_{0};
    IntRect layoutBorder_;
    int priority_{0};
    float opacity_{1.0f};
    Color color_{Color::WHITE};
    bool visible_{true};
    bool enabled_{false};
    FocusMode focusMode_{FM_NOTFOCUSABLE};
    bool clipChildren_{false};
    IntRect clipBorder_;
    bool hovering_{false};
    bool internal_{false};
    VariantMap vars_;
    std::string appliedStyle_;
    SharedPtr<XMLFile> defaultStyle_;

    UIElement* parent_{nullptr};
    std::vector<SharedPtr<UIElement>> children_;
    mutable std::vector<UIElement*> sortedChildren_;
    mutable bool sortOrderDirty_{true};
    mutable IntVector2 screenPosition_;
    mutable bool positionDirty_{true};
    /// Guards against layouts re-entering through child resizes.
    bool inLayout_{false};
    /// Layout runs are postponed while attributes load.
    bool layoutDeferred_{false};
    bool loading_{false};
};

} // namespace Kelo
