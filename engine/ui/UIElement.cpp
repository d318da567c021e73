/*
 * Keeps a tree of rectangular screen elements: their geometry, state, parent and child links, and
 * the drawing of a bordered image. Parents own their children through shared pointers, while a
 * child's link back is cleared whenever the two part. Screen positions and the priority-sorted
 * child list are caches, marked dirty by setters and tree changes and rebuilt on the next read.
 * Changes to size, visibility or children also run the layout, and setters that notify do so last,
 * by a hook and then an event. Focus is not stored here but asked of the UI subsystem.
 */
#include "ui/UIElement.h"

#include "core/Context.h"
#include "core/Log.h"
#include "graphics/Texture.h"
#include "resource/XMLFile.h"
#include "ui/UI.h"
#include "ui/UIBatch.h"
#include "ui/UIEvents.h"

#include <algorithm>

namespace Kelo
{

// Entries stand for enum values by position and the null closes the list, so the order has to
// follow the enum. This table and the next are not static, so other source files can use them.
const char* UI_HORIZONTAL_ALIGNMENTS[] = {"Left", "Center", "Right", nullptr};
const char* UI_VERTICAL_ALIGNMENTS[] = {"Top", "Center", "Bottom", nullptr};
static const char* layoutModeNames[] = {"Free", "Horizontal", "Vertical", nullptr};
static const char* focusModeNames[] = {"NotFocusable", "ResetFocus", "Focusable", "FocusableDefocusable", nullptr};

UIElement::UIElement(Context* context) : Animatable(context)
{
}

// A child can outlive this element if something else holds a reference to it, so its link back is
// cleared rather than left pointing at a destroyed parent.
UIElement::~UIElement()
{
    for (const SharedPtr<UIElement>& child : children_)
        child->parent_ = nullptr;
}

// Attributes go through their accessors, so a value read from a file meets the same clamping,
// layout and events as a call from code. A default given here should match the value a new element
// starts with.
void UIElement::RegisterObject(Context* context)
{
    context->RegisterFactory<UIElement>("UI");
    KELO_ACCESSOR_ATTRIBUTE("Name", VAR_STRING, GetName, SetName, std::string(), AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Position", VAR_INTVECTOR2, GetPosition, SetPosition, IntVector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Size", VAR_INTVECTOR2, GetSize, SetSize, IntVector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Min Size", VAR_INTVECTOR2, GetMinSize, SetMinSize, IntVector2::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Max Size", VAR_INTVECTOR2, GetMaxSize, SetMaxSize,
                            IntVector2(M_MAX_ELEMENT_SIZE, M_MAX_ELEMENT_SIZE), AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Horiz Alignment", GetHorizontalAlignmentAttr, SetHorizontalAlignmentAttr,
                                 UI_HORIZONTAL_ALIGNMENTS, HA_LEFT, AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Vert Alignment", GetVerticalAlignmentAttr, SetVerticalAlignmentAttr,
                                 UI_VERTICAL_ALIGNMENTS, VA_TOP, AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Layout Mode", GetLayoutModeAttr, SetLayoutModeAttr, layoutModeNames, LM_FREE,
                                 AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Layout Spacing", VAR_INT, GetLayoutSpacing, SetLayoutSpacing, 0, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Layout Border", VAR_INTRECT, GetLayoutBorder, SetLayoutBorder, IntRect::ZERO, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Priority", VAR_INT, GetPriority, SetPriority, 0, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Opacity", VAR_FLOAT, GetOpacity, SetOpacity, 1.0f, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Color", VAR_COLOR, GetColor, SetColor, Color::WHITE, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Visible", VAR_BOOL, IsVisible, SetVisible, true, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Is Enabled", VAR_BOOL, IsEnabled, SetEnabled, false, AM_FILE);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Focus Mode", GetFocusModeAttr, SetFocusModeAttr, focusModeNames, FM_NOTFOCUSABLE,
                                 AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Clip Children", VAR_BOOL, GetClipChildren, SetClipChildren, false, AM_FILE);
    KELO_ACCESSOR_ATTRIBUTE("Clip Border", VAR_INTRECT, GetClipBorder, SetClipBorder, IntRect::ZERO, AM_FILE);
}

void UIElement::OnAttributeChanged(const AttributeInfo&, const Variant&)
{
}

// Runs the layout pass still owed when layoutDeferred_ is set. The flag is cleared first, so
// UpdateLayout already runs with it off, and a second call does nothing.
void UIElement::ApplyAttributes()
{
    if (layoutDeferred_)
    {
        layoutDeferred_ = false;
        UpdateLayout();
    }
}

// Geometry ------------------------------------------------------------------------------------

void UIElement::SetPosition(const IntVector2& position)
{
    // Setting the same position again sends no event and leaves the cached screen positions alone.
    if (position == position_)
        return;
    position_ = position;
    MarkDirty();
    OnPositionSet(position);
    VariantMap& eventData = GetEventDataMap();
    eventData[Positioned::P_X] = position.x_;
    eventData[Positioned::P_Y] = position.y_;
    SendElementEvent(E_POSITIONED, eventData);
}

// Clamps the request, stores it, then lets children, hook and listeners react in that order. An
// unchanged result ends the call early, so asking for 10 when the size is already at a minimum of
// 20 triggers nothing.
void UIElement::SetSize(const IntVector2& size)
{
    IntVector2 valid(Clamp(size.x_, minSize_.x_, maxSize_.x_), Clamp(size.y_, minSize_.y_, maxSize_.y_));
    // A layout never lets its element be smaller than its children need.
    if (layoutMode_ != LM_FREE)
    {
        // The maximum still wins over the layout's need: with a layout minimum of 150 and a
        // maximum of 100 the size becomes 100.
        const IntVector2 layoutMin = GetEffectiveMinSize();
        valid.x_ = Clamp(Max(valid.x_, layoutMin.x_), 0, maxSize_.x_);
        valid.y_ = Clamp(Max(valid.y_, layoutMin.y_), 0, maxSize_.y_);
    }
    if (valid == size_)
        return;
    // Taken before size_ is overwritten; growing from 100x20 to 120x20 gives (20, 0).
    const IntVector2 delta = valid - size_;
    size_ = valid;
    // Children aligned to the centre, right or bottom depend on this size, so their cached
    // positions are stale as well.
    MarkDirty();
    UpdateLayout();
    OnResize(size_, delta);
    VariantMap& eventData = GetEventDataMap();
    eventData[Resized::P_WIDTH] = size_.x_;
    eventData[Resized::P_HEIGHT] = size_.y_;
    SendElementEvent(E_RESIZED, eventData);
}

// Negative limits become 0. Passing the current size back through SetSize applies the new limit,
// and does nothing if the size already fits. The parent's layout is run separately, because the
// limit may matter to it even when this element's size did not change.
void UIElement::SetMinSize(const IntVector2& size)
{
    minSize_ = IntVector2(Max(size.x_, 0), Max(size.y_, 0));
    SetSize(size_);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

void UIElement::SetMaxSize(const IntVector2& size)
{
    maxSize_ = IntVector2(Max(size.x_, 0), Max(size.y_, 0));
    SetSize(size_);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

// Equal minimum and maximum leave SetSize only one possible result, so later SetSize calls cannot
// change it until the limits are changed.
void UIElement::SetFixedSize(const IntVector2& size)
{
    minSize_ = maxSize_ = IntVector2(Max(size.x_, 0), Max(size.y_, 0));
    SetSize(size);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

// Pins one axis and leaves the limits of the other as they were. A negative width is stored as 0
// in both limits, and SetSize then clamps the raw value to that.
void UIElement::SetFixedWidth(int width)
{
    minSize_.x_ = maxSize_.x_ = Max(width, 0);
    SetSize(width, size_.y_);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

void UIElement::SetFixedHeight(int height)
{
    minSize_.y_ = maxSize_.y_ = Max(height, 0);
    SetSize(size_.x_, height);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

void UIElement::SetAlignment(HorizontalAlignment h, VerticalAlignment v)
{
    horizontalAlignment_ = h;
    verticalAlignment_ = v;
    MarkDirty();
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

void UIElement::SetHorizontalAlignment(HorizontalAlignment align)
{
    SetAlignment(align, verticalAlignment_);
}

void UIElement::SetVerticalAlignment(VerticalAlignment align)
{
    SetAlignment(horizontalAlignment_, align);
}

// Position relative to the parent's top-left corner. Alignment picks the reference point and
// position_ is added to it: in a parent 200 wide, an element 50 wide at x = 10 lands at 10, 85 or
// 160 for left, centre and right. A right margin therefore needs a negative x. Without a parent,
// or under one that has a layout, position_ is used as it is.
IntVector2 UIElement::GetAlignedOffset() const
{
    if (!parent_ || parent_->layoutMode_ != LM_FREE)
        return position_;
    IntVector2 offset = position_;
    const IntVector2& parentSize = parent_->size_;
    if (horizontalAlignment_ == HA_CENTER)
        offset.x_ += (parentSize.x_ - size_.x_) / 2;
    else if (horizontalAlignment_ == HA_RIGHT)
        offset.x_ += parentSize.x_ - size_.x_;
    if (verticalAlignment_ == VA_CENTER)
        offset.y_ += (parentSize.y_ - size_.y_) / 2;
    else if (verticalAlignment_ == VA_BOTTOM)
        offset.y_ += parentSize.y_ - size_.y_;
    return offset;
}

// Computes on demand and caches the result. The recursion refreshes the ancestors first, so an
// element is never clean while one above it is dirty; MarkDirty relies on that.
IntVector2 UIElement::GetScreenPosition() const
{
    if (positionDirty_)
    {
        screenPosition_ = (parent_ ? parent_->GetScreenPosition() : IntVector2::ZERO) + GetAlignedOffset();
        positionDirty_ = false;
    }
    return screenPosition_;
}

IntRect UIElement::GetScreenRect() const
{
    const IntVector2 pos = GetScreenPosition();
    return IntRect(pos, pos + size_);
}

// An element at (100, 40) maps the screen point (130, 50) to (30, 10); ElementToScreen is the
// inverse.
IntVector2 UIElement::ScreenToElement(const IntVector2& screenPosition) const
{
    return screenPosition - GetScreenPosition();
}

IntVector2 UIElement::ElementToScreen(const IntVector2& position) const
{
    return position + GetScreenPosition();
}

// Tests the element's own rectangle only; visibility and clipping by a parent do not count.
bool UIElement::IsInside(const IntVector2& screenPosition) const
{
    return GetScreenRect().IsInside(screenPosition) == INSIDE;
}

void UIElement::MarkDirty()
{
    // A dirty element has only dirty descendants, so the walk can stop here. This keeps repeated
    // moves cheap, and it would leave stale positions below if a descendant were ever cleaned
    // without its ancestors.
    if (positionDirty_)
        return;
    positionDirty_ = true;
    for (const SharedPtr<UIElement>& child : children_)
        child->MarkDirty();
}

// Appearance and state ------------------------------------------------------------------------

void UIElement::SetPriority(int priority)
{
    // Only the parent's sorted list depends on the priority, so that is the one cache to
    // invalidate.
    if (priority == priority_)
        return;
    priority_ = priority;
    if (parent_)
        parent_->sortOrderDirty_ = true;
}

void UIElement::SetOpacity(float opacity)
{
    opacity_ = Clamp(opacity, 0.0f, 1.0f);
}

// Multiplies the opacities up to the root, so 0.5 inside a parent of 0.5 gives 0.25. Nothing is
// cached, and each call walks the whole chain.
float UIElement::GetDerivedOpacity() const
{
    float opacity = 1.0f;
    for (const UIElement* e = this; e; e = e->parent_)
        opacity *= e->opacity_;
    return opacity;
}

void UIElement::SetColor(const Color& color)
{
    color_ = color;
}

// The flag is stored before the parent's layout runs, so that pass sees the new state. Descendants
// keep their own flags and get no event; IsVisibleEffective is what takes the ancestors into
// account.
void UIElement::SetVisible(bool enable)
{
    if (enable == visible_)
        return;
    visible_ = enable;
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
    OnVisibleChanged(enable);
    VariantMap& eventData = GetEventDataMap();
    eventData[VisibleChanged::P_VISIBLE] = enable;
    SendElementEvent(E_VISIBLECHANGED, eventData);
}

bool UIElement::IsVisibleEffective() const
{
    for (const UIElement* e = this; e; e = e->parent_)
    {
        if (!e->visible_)
            return false;
    }
    return true;
}

void UIElement::SetEnabled(bool enable)
{
    enabled_ = enable;
}

// Overwrites the flag of every current descendant, so earlier individual settings are lost;
// children added later are not affected.
void UIElement::SetEnabledRecursive(bool enable)
{
    enabled_ = enable;
    for (const SharedPtr<UIElement>& child : children_)
        child->SetEnabledRecursive(enable);
}

// Turning focus off acts only if this element holds it, so the call cannot take the focus away
// from another element.
void UIElement::SetFocus(bool enable)
{
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    if (enable)
        ui->SetFocusElement(this);
    else if (HasFocus())
        ui->SetFocusElement(nullptr);
}

bool UIElement::HasFocus() const
{
    UI* ui = GetSubsystem<UI>();
    return ui && ui->GetFocusElement() == this;
}

const Variant& UIElement::GetVar(StringHash key) const
{
    // A shared empty value lets the method return a reference for a missing key. Callers recognise
    // it by its VAR_NONE type, as the GetChild overload that searches by key does.
    static const Variant empty;
    auto it = vars_.find(key);
    return it != vars_.end() ? it->second : empty;
}

// Hierarchy -----------------------------------------------------------------------------------

UIElement* UIElement::CreateChild(StringHash type, const std::string& name, unsigned index)
{
    SharedPtr<Object> object = context_->CreateObject(type);
    // The type may be unknown, or be registered but not a UI element; both would make the cast
    // below invalid.
    if (!object || !object->IsInstanceOf<UIElement>())
    {
        KELO_LOGERROR("UI: Could not create UI element of unknown type " + type.ToString());
        return nullptr;
    }
    UIElement* child = static_cast<UIElement*>(object.Get());
    child->SetName(name);
    InsertChild(index, child);
    return child;
}

void UIElement::AddChild(UIElement* element)
{
    InsertChild(M_MAX_UNSIGNED, element);
}

// Adds or moves a child. Null, the element itself and its own ancestors are refused silently,
// since a cycle would make the walks along parent_ endless.
void UIElement::InsertChild(unsigned index, UIElement* element)
{
    if (!element || element == this || IsChildOf(element))
        return;
    // The old parent may hold the last reference, so without this one RemoveChild could destroy
    // the element before it is inserted.
    SharedPtr<UIElement> keep(element);
    if (element->parent_)
        element->parent_->RemoveChild(element);
    // Checked after the removal, because moving a child within the same parent shortens the list:
    // with three children, moving the first to index 3 finds two left and puts it last.
    // M_MAX_UNSIGNED from AddChild becomes an append the same way.
    if (index > children_.size())
        index = static_cast<unsigned>(children_.size());
    children_.insert(children_.begin() + index, keep);
    element->parent_ = this;
    // MarkDirty returns at once for an element already dirty; clearing the flag first makes it run
    // for the new parent.
    element->positionDirty_ = false;
    element->MarkDirty();
    sortOrderDirty_ = true;
    OnChildAdded(element);
    UpdateLayout();
}

void UIElement::RemoveChild(UIElement* element)
{
    for (size_t i = 0; i < children_.size(); ++i)
    {
        if (children_[i] == element)
        {
            RemoveChildAtIndex(static_cast<unsigned>(i));
            return;
        }
    }
}

void UIElement::RemoveChildAtIndex(unsigned index)
{
    if (index >= children_.size())
        return;
    // This reference keeps the child alive past the erase, so its link and cached position can
    // still be updated.
    SharedPtr<UIElement> child = children_[index];
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    child->MarkDirty();
    sortOrderDirty_ = true;
    UpdateLayout();
}

// Swapping empties children_ before anything else happens, so UpdateLayout sees no children. The
// old ones are released when the local list goes out of scope, after that.
void UIElement::RemoveAllChildren()
{
    std::vector<SharedPtr<UIElement>> old;
    old.swap(children_);
    for (const SharedPtr<UIElement>& child : old)
    {
        child->parent_ = nullptr;
        child->MarkDirty();
    }
    sortOrderDirty_ = true;
    UpdateLayout();
}

// If the parent held the last reference, this element is destroyed during the call, so a caller
// that needs it afterwards must hold its own.
void UIElement::Remove()
{
    if (parent_)
        parent_->RemoveChild(this);
}

// Returns the element itself when it has no parent, so the result is never null.
UIElement* UIElement::GetRoot() const
{
    const UIElement* e = this;
    while (e->parent_)
        e = e->parent_;
    return const_cast<UIElement*>(e);
}

unsigned UIElement::GetNumChildren(bool recursive) const
{
    if (!recursive)
        return static_cast<unsigned>(children_.size());
    unsigned count = 0;
    for (const SharedPtr<UIElement>& child : children_)
        count += 1 + child->GetNumChildren(true);
    return count;
}

UIElement* UIElement::GetChild(unsigned index) const
{
    return index < children_.size() ? children_[index].Get() : nullptr;
}

// Searches depth first in child order: with recursion, a match inside the first child is returned
// before the second child is even looked at. Duplicate names give the first one met.
UIElement* UIElement::GetChild(const std::string& name, bool recursive) const
{
    for (const SharedPtr<UIElement>& child : children_)
    {
        if (child->name_ == name)
            return child;
        if (recursive)
        {
            if (UIElement* found = child->GetChild(name, true))
                return found;
        }
    }
    return nullptr;
}

// An empty value asks only whether the key is set to anything, while any other value must compare
// equal. The order of the search is the same as by name.
UIElement* UIElement::GetChild(StringHash key, const Variant& value, bool recursive) const
{
    for (const SharedPtr<UIElement>& child : children_)
    {
        const Variant& v = child->GetVar(key);
        if (value.GetType() == VAR_NONE ? v.GetType() != VAR_NONE : v == value)
            return child;
        if (recursive)
        {
            if (UIElement* found = child->GetChild(key, value, true))
                return found;
        }
    }
    return nullptr;
}

void UIElement::GetChildren(std::vector<UIElement*>& dest, bool recursive) const
{
    for (const SharedPtr<UIElement>& child : children_)
    {
        dest.push_back(child);
        if (recursive)
            child->GetChildren(dest, true);
    }
}

// Rebuilds the cache in ascending priority. The stable sort keeps insertion order among equals, so
// priorities 0, 5, 0 give the first, third and second child. children_ itself stays unsorted, and
// the index-based methods work on that order.
void UIElement::SortChildren() const
{
    sortedChildren_.clear();
    for (const SharedPtr<UIElement>& child : children_)
        sortedChildren_.push_back(child);
    std::stable_sort(sortedChildren_.begin(), sortedChildren_.end(),
                     [](const UIElement* a, const UIElement* b) { return a->priority_ < b->priority_; });
    sortOrderDirty_ = false;
}

// Hands out the cache itself, which the next call after a change refills in place. It holds plain
// pointers that keep no child alive, so code that may add or remove children while iterating
// should work on a copy.
const std::vector<UIElement*>& UIElement::GetSortedChildren() const
{
    if (sortOrderDirty_)
        SortChildren();
    return sortedChildren_;
}

// Looks at direct children only. The M_MAX_UNSIGNED returned for a stranger is harmless to
// RemoveChildAtIndex, which ignores it, but InsertChild takes it as an append.
unsigned UIElement::FindChild(UIElement* element) const
{
    for (size_t i = 0; i < children_.size(); ++i)
    {
        if (children_[i] == element)
            return static_cast<unsigned>(i);
    }
    return M_MAX_UNSIGNED;
}

// True at any depth below the given element, but false for the element itself, which is why
// InsertChild tests for that separately.
bool UIElement::IsChildOf(const UIElement* element) const
{
    for (const UIElement* e = parent_; e; e = e->parent_)
    {
        if (e == element)
            return true;
    }
    return false;
}

// Rendering and input defaults ----------------------------------------------------------------

void UIElement::GetBatches(UIBatchList&, const IntRect&)
{
}

// The hooks from here to OnVisibleChanged are empty, so a derived element overrides just those it
// reacts to. Those called by SetPosition, SetSize and SetVisible run once the new state is stored
// and before the event goes out.
void UIElement::Update(float)
{
}

void UIElement::OnHover(const IntVector2&, const IntVector2&, int, int)
{
}

void UIElement::OnClickBegin(const IntVector2&, const IntVector2&, int, int, int)
{
}

void UIElement::OnClickEnd(const IntVector2&, const IntVector2&, int, int, int, UIElement*)
{
}

void UIElement::OnDoubleClick(const IntVector2&, const IntVector2&, int, int, int)
{
}

void UIElement::OnDragBegin(const IntVector2&, const IntVector2&, int, int)
{
}

void UIElement::OnDragMove(const IntVector2&, const IntVector2&, const IntVector2&, int, int)
{
}

void UIElement::OnDragEnd(const IntVector2&, const IntVector2&, int)
{
}

void UIElement::OnDragCancel(const IntVector2&, const IntVector2&, int)
{
}

void UIElement::OnWheel(int, int, int)
{
}

void UIElement::OnKey(int, int, int)
{
}

void UIElement::OnTextInput(const std::string&)
{
}

void UIElement::OnFocusChanged(bool)
{
}

void UIElement::OnResize(const IntVector2&, const IntVector2&)
{
}

void UIElement::OnPositionSet(const IntVector2&)
{
}

void UIElement::OnVisibleChanged(bool)
{
}

// Adds the sender under the same key whatever the event type, so the setters above fill in only
// their own parameters.
void UIElement::SendElementEvent(StringHash eventType, VariantMap& eventData)
{
    eventData[Pressed::P_ELEMENT] = static_cast<RefCounted*>(this);
    SendEvent(eventType, eventData);
}

// Draws an image as a 3x3 grid: corners keep their pixel size, edges stretch along one axis and
// the centre along both. With a border of 8 on each side, a 120 pixel wide element is cut at 0, 8,
// 112 and 120. Without a texture it is one plain rectangle. The colour is used as passed in;
// opacity is not multiplied in here.
void UIElement::AddImageBatches(UIBatchList& batches, const IntRect& scissor, Texture* texture,
                                const IntRect& imageRect, const IntRect& border, const IntVector2& offset,
                                const IntVector2& screenPos, const IntVector2& size, const Color& color,
                                int blendMode) const
{
    if (size.x_ <= 0 || size.y_ <= 0)
        return;
    batches.SetState(texture, texture ? UITEX_DIFFUSE : UITEX_NONE, static_cast<BlendMode>(blendMode), scissor);
    const unsigned packed = color.ToUInt();
    const float x0 = static_cast<float>(screenPos.x_);
    const float y0 = static_cast<float>(screenPos.y_);
    if (!texture)
    {
        batches.AddQuad(x0, y0, x0 + static_cast<float>(size.x_), y0 + static_cast<float>(size.y_), 0, 0, 0, 0, packed);
        return;
    }
    // The lower bound of 1 avoids a division by zero for a texture that reports no size.
    const float invW = 1.0f / static_cast<float>(Max(texture->GetWidth(), 1));
    const float invH = 1.0f / static_cast<float>(Max(texture->GetHeight(), 1));
    // An empty image rectangle stands for the whole texture. The offset comes after this fallback
    // and moves whichever rectangle was chosen.
    IntRect rect = imageRect;
    if (rect.Width() <= 0 || rect.Height() <= 0)
        rect = IntRect(0, 0, texture->GetWidth(), texture->GetHeight());
    rect = rect + offset;

    // Borders shrink together when the element is smaller than they are.
    float l = static_cast<float>(border.left_), r = static_cast<float>(border.right_);
    float t = static_cast<float>(border.top_), b = static_cast<float>(border.bottom_);
    const float w = static_cast<float>(size.x_), h = static_cast<float>(size.y_);
    if (l + r > w && l + r > 0.0f)
    {
        // With borders of 8 and 8 on a width of 10 the scale is 0.625, so each becomes 5 and the
        // middle column vanishes instead of the two sides overlapping.
        const float s = w / (l + r);
        l *= s;
        r *= s;
    }
    if (t + b > h && t + b > 0.0f)
    {
        const float s = h / (t + b);
        t *= s;
        b *= s;
    }
    const float xs[4] = {x0, x0 + l, x0 + w - r, x0 + w};
    const float ys[4] = {y0, y0 + t, y0 + h - b, y0 + h};
    // Texture coordinates use the unscaled borders, so a shrunken border shows its full image
    // squeezed rather than cut off.
    const float us[4] = {static_cast<float>(rect.left_) * invW, static_cast<float>(rect.left_ + border.left_) * invW,
                         static_cast<float>(rect.right_ - border.right_) * invW,
                         static_cast<float>(rect.right_) * invW};
    const float vs[4] = {static_cast<float>(rect.top_) * invH, static_cast<float>(rect.top_ + border.top_) * invH,
                         static_cast<float>(rect.bottom_ - border.bottom_) * invH,
                         static_cast<float>(rect.bottom_) * invH};
    // Emits at most nine quads, which share the state set above and so fall into one batch.
    for (int y = 0; y < 3; ++y)
    {
        // Rows and columns without extent are skipped, so an image without borders comes down to a
        // single quad.
        if (ys[y + 1] <= ys[y])
            continue;
        for (int x = 0; x < 3; ++x)
        {
            if (xs[x + 1] <= xs[x])
                continue;
            batches.AddQuad(xs[x], ys[y], xs[x + 1], ys[y + 1], us[x], vs[y], us[x + 1], vs[y + 1], packed);
        }
    }
}
} // namespace Kelo
