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

const char* UI_HORIZONTAL_ALIGNMENTS[] = {"Left", "Center", "Right", nullptr};
const char* UI_VERTICAL_ALIGNMENTS[] = {"Top", "Center", "Bottom", nullptr};
static const char* layoutModeNames[] = {"Free", "Horizontal", "Vertical", nullptr};
static const char* focusModeNames[] = {"NotFocusable", "ResetFocus", "Focusable", "FocusableDefocusable", nullptr};

/// Styles may inherit from styles; a cycle in a broken file must not recurse forever.
static const int MAX_STYLE_DEPTH = 16;
/// Layouts nest at most as deeply as scenes: loading, layout and drawing recurse per level.
static const int MAX_LAYOUT_DEPTH = 2000;

/// Levels of <element> below (and including) source, counted without recursion.
static int LayoutDepth(const pugi::xml_node& source)
{
    int deepest = 0;
    std::vector<std::pair<pugi::xml_node, int>> pending{{source, 1}};
    while (!pending.empty() && deepest <= MAX_LAYOUT_DEPTH)
    {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (pugi::xml_node e = node.child("element"); e; e = e.next_sibling("element"))
            pending.emplace_back(e, depth + 1);
    }
    return deepest;
}

UIElement::UIElement(Context* context) : Animatable(context)
{
}

UIElement::~UIElement()
{
    for (const SharedPtr<UIElement>& child : children_)
        child->parent_ = nullptr;
}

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

void UIElement::ApplyAttributes()
{
    if (layoutDeferred_)
    {
        layoutDeferred_ = false;
        UpdateLayout();
    }
}

// Layout files and styles ---------------------------------------------------------------------

void UIElement::LoadAttributes(const pugi::xml_node& source)
{
    for (pugi::xml_node e = source.child("attribute"); e; e = e.next_sibling("attribute"))
    {
        const std::string name = e.attribute("name").as_string();
        const int index = GetAttributeIndex(name);
        if (index < 0)
            continue;
        const AttributeInfo& attr = (*GetAttributes())[static_cast<unsigned>(index)];
        Variant value;
        if (!AttributeFromString(attr, e.attribute("value").as_string(), value))
        {
            KELO_LOGWARNING("Skipping malformed value of attribute " + name + " of " + GetTypeName());
            continue;
        }
        SetAttribute(static_cast<unsigned>(index), value);
    }
}

bool UIElement::LoadXML(const pugi::xml_node& source, XMLFile* styleFile)
{
    // Checked once, at the outermost call, before anything is created.
    static int nesting = 0;
    if (nesting == 0)
    {
        int depth = LayoutDepth(source);
        for (const UIElement* e = parent_; e; e = e->parent_)
            ++depth;
        if (depth > MAX_LAYOUT_DEPTH)
        {
            KELO_LOGERROR("Layout nests elements more than " + std::to_string(MAX_LAYOUT_DEPTH) + " deep; not loaded");
            return false;
        }
    }
    ++nesting;
    struct Leave
    {
        ~Leave() { --nesting; }
    } leave;
    loading_ = true;
    XMLFile* style = styleFile ? styleFile : GetDefaultStyle();
    if (style)
    {
        const std::string styleName = source.attribute("style").as_string();
        if (!styleName.empty())
            SetStyle(styleName, style);
        else if (!source.attribute("internal").as_bool())
            SetStyleAuto(style);
    }
    LoadAttributes(source);

    // Internal children map in order onto the ones the widget made; the others are created.
    std::vector<UIElement*> internals;
    for (const SharedPtr<UIElement>& child : children_)
    {
        if (child->IsInternal())
            internals.push_back(child);
    }
    size_t nextInternal = 0;
    for (pugi::xml_node e = source.child("element"); e; e = e.next_sibling("element"))
    {
        if (e.attribute("internal").as_bool())
        {
            if (nextInternal < internals.size())
                internals[nextInternal++]->LoadXML(e, styleFile);
            continue;
        }
        const std::string type = e.attribute("type") ? e.attribute("type").as_string() : "UIElement";
        SharedPtr<Object> object = context_->CreateObject(StringHash(type));
        UIElement* child =
            object && object->IsInstanceOf<UIElement>() ? static_cast<UIElement*>(object.Get()) : nullptr;
        if (!child)
        {
            KELO_LOGWARNING("Layout: unknown UI element type " + type);
            continue;
        }
        AddChild(child);
        child->LoadXML(e, styleFile);
    }
    loading_ = false;
    layoutDeferred_ = true;
    ApplyAttributes();
    return true;
}

bool UIElement::SaveXML(pugi::xml_node& dest) const
{
    dest.append_attribute("type") = GetTypeName().c_str();
    if (!appliedStyle_.empty() && appliedStyle_ != GetTypeName())
        dest.append_attribute("style") = appliedStyle_.c_str();
    if (const std::vector<AttributeInfo>* attributes = GetAttributes())
    {
        for (const AttributeInfo& attr : *attributes)
        {
            if (!(attr.mode_ & AM_FILE))
                continue;
            Variant value;
            attr.accessor_->Get(this, value);
            if (value == attr.defaultValue_)
                continue;
            pugi::xml_node e = dest.append_child("attribute");
            e.append_attribute("name") = attr.name_.c_str();
            e.append_attribute("value") = AttributeToString(attr, value).c_str();
        }
    }
    for (const SharedPtr<UIElement>& child : children_)
    {
        if (child->IsInternal())
            continue;
        pugi::xml_node e = dest.append_child("element");
        child->SaveXML(e);
    }
    return true;
}

bool UIElement::LoadLayout(XMLFile* file, XMLFile* styleFile)
{
    if (!file)
        return false;
    pugi::xml_node root = file->GetRoot("element");
    if (!root)
    {
        KELO_LOGERROR("Layout " + file->GetName() + " has no <element> root");
        return false;
    }
    return LoadXML(root, styleFile);
}

bool UIElement::SaveLayout(XMLFile* file) const
{
    if (!file)
        return false;
    pugi::xml_node root = file->CreateRoot("element");
    return SaveXML(root);
}

bool UIElement::SetStyle(const std::string& styleName, XMLFile* file)
{
    if (!file)
        file = GetDefaultStyle();
    if (!file || styleName.empty())
        return false;
    pugi::xml_node root = file->GetRoot();
    for (pugi::xml_node e = root.child("element"); e; e = e.next_sibling("element"))
    {
        if (styleName == e.attribute("type").as_string())
        {
            if (!SetStyle(e, file))
                return false;
            appliedStyle_ = styleName;
            return true;
        }
    }
    return false;
}

bool UIElement::SetStyleAuto(XMLFile* file)
{
    // A class without a style of its own takes its nearest styled base's.
    for (const TypeInfo* info = GetTypeInfo(); info; info = info->GetBaseTypeInfo())
    {
        if (SetStyle(info->GetTypeName(), file))
            return true;
        if (info->GetType() == UIElement::GetTypeStatic())
            break;
    }
    return false;
}

static pugi::xml_node FindStyle(XMLFile* file, const std::string& name)
{
    for (pugi::xml_node e = file->GetRoot().child("element"); e; e = e.next_sibling("element"))
    {
        if (name == e.attribute("type").as_string())
            return e;
    }
    return pugi::xml_node();
}

bool UIElement::SetStyle(const pugi::xml_node& styleNode, XMLFile* file)
{
    if (!file)
        file = GetDefaultStyle();
    if (!file || !styleNode)
        return false;
    return ApplyStyle(styleNode, file, 0);
}

bool UIElement::ApplyStyle(const pugi::xml_node& node, XMLFile* file, int depth)
{
    if (depth > MAX_STYLE_DEPTH)
    {
        KELO_LOGWARNING("Style file " + file->GetName() + ": styles inherit too deeply (a cycle?)");
        return false;
    }
    const std::string base = node.attribute("style").as_string();
    if (!base.empty() && base != node.attribute("type").as_string())
    {
        if (pugi::xml_node baseNode = FindStyle(file, base))
            ApplyStyle(baseNode, file, depth + 1);
    }
    const bool wasLoading = loading_;
    loading_ = true;
    LoadAttributes(node);
    // <element internal="true"> children style this widget's internal children, in order.
    size_t next = 0;
    for (pugi::xml_node e = node.child("element"); e; e = e.next_sibling("element"))
    {
        if (!e.attribute("internal").as_bool())
            continue;
        while (next < children_.size() && !children_[next]->IsInternal())
            ++next;
        if (next >= children_.size())
            break;
        children_[next++]->ApplyStyle(e, file, depth + 1);
    }
    loading_ = wasLoading;
    if (!loading_)
    {
        layoutDeferred_ = true;
        ApplyAttributes();
    }
    return true;
}

void UIElement::SetDefaultStyle(XMLFile* style)
{
    defaultStyle_ = style;
}

XMLFile* UIElement::GetDefaultStyle(bool recursiveUp) const
{
    for (const UIElement* e = this; e; e = recursiveUp ? e->parent_ : nullptr)
    {
        if (e->defaultStyle_)
            return e->defaultStyle_;
    }
    return nullptr;
}

// Geometry ------------------------------------------------------------------------------------

void UIElement::SetPosition(const IntVector2& position)
{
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

void UIElement::SetSize(const IntVector2& size)
{
    IntVector2 valid(Clamp(size.x_, minSize_.x_, maxSize_.x_), Clamp(size.y_, minSize_.y_, maxSize_.y_));
    // A layout never lets its element be smaller than its children need.
    if (layoutMode_ != LM_FREE)
    {
        const IntVector2 layoutMin = GetEffectiveMinSize();
        valid.x_ = Clamp(Max(valid.x_, layoutMin.x_), 0, maxSize_.x_);
        valid.y_ = Clamp(Max(valid.y_, layoutMin.y_), 0, maxSize_.y_);
    }
    if (valid == size_)
        return;
    const IntVector2 delta = valid - size_;
    size_ = valid;
    MarkDirty();
    UpdateLayout();
    OnResize(size_, delta);
    VariantMap& eventData = GetEventDataMap();
    eventData[Resized::P_WIDTH] = size_.x_;
    eventData[Resized::P_HEIGHT] = size_.y_;
    SendElementEvent(E_RESIZED, eventData);
}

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

void UIElement::SetFixedSize(const IntVector2& size)
{
    minSize_ = maxSize_ = IntVector2(Max(size.x_, 0), Max(size.y_, 0));
    SetSize(size);
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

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

IntVector2 UIElement::ScreenToElement(const IntVector2& screenPosition) const
{
    return screenPosition - GetScreenPosition();
}

IntVector2 UIElement::ElementToScreen(const IntVector2& position) const
{
    return position + GetScreenPosition();
}

bool UIElement::IsInside(const IntVector2& screenPosition) const
{
    return GetScreenRect().IsInside(screenPosition) == INSIDE;
}

void UIElement::MarkDirty()
{
    if (positionDirty_)
        return;
    positionDirty_ = true;
    for (const SharedPtr<UIElement>& child : children_)
        child->MarkDirty();
}

// Layout --------------------------------------------------------------------------------------

void UIElement::SetLayout(LayoutMode mode, int spacing, const IntRect& border)
{
    layoutMode_ = mode;
    layoutSpacing_ = Max(spacing, 0);
    layoutBorder_ = border;
    UpdateLayout();
}

void UIElement::SetLayoutMode(LayoutMode mode)
{
    layoutMode_ = mode;
    UpdateLayout();
}

void UIElement::SetLayoutSpacing(int spacing)
{
    layoutSpacing_ = Max(spacing, 0);
    UpdateLayout();
}

void UIElement::SetLayoutBorder(const IntRect& border)
{
    layoutBorder_ = border;
    UpdateLayout();
}

IntVector2 UIElement::GetEffectiveMinSize() const
{
    if (layoutMode_ == LM_FREE)
        return minSize_;
    const bool horizontal = layoutMode_ == LM_HORIZONTAL;
    int main = 0, cross = 0, count = 0;
    for (const SharedPtr<UIElement>& child : children_)
    {
        if (!child->visible_)
            continue;
        const IntVector2 childMin = child->GetEffectiveMinSize();
        main += horizontal ? childMin.x_ : childMin.y_;
        cross = Max(cross, horizontal ? childMin.y_ : childMin.x_);
        ++count;
    }
    if (count > 1)
        main += layoutSpacing_ * (count - 1);
    const int borderX = layoutBorder_.left_ + layoutBorder_.right_;
    const int borderY = layoutBorder_.top_ + layoutBorder_.bottom_;
    IntVector2 layoutMin =
        horizontal ? IntVector2(main + borderX, cross + borderY) : IntVector2(cross + borderX, main + borderY);
    return IntVector2(Max(minSize_.x_, layoutMin.x_), Max(minSize_.y_, layoutMin.y_));
}

void UIElement::UpdateLayout()
{
    if (layoutMode_ == LM_FREE || inLayout_)
        return;
    if (loading_)
    {
        layoutDeferred_ = true;
        return;
    }
    inLayout_ = true;

    // Grow to fit the children (bounded by the maximum), which may in turn re-lay out the parent.
    const IntVector2 needed = GetEffectiveMinSize();
    if (needed.x_ > size_.x_ || needed.y_ > size_.y_)
    {
        const IntVector2 grown(Min(Max(size_.x_, needed.x_), maxSize_.x_), Min(Max(size_.y_, needed.y_), maxSize_.y_));
        if (grown != size_)
        {
            const IntVector2 delta = grown - size_;
            size_ = grown;
            MarkDirty();
            OnResize(size_, delta);
            if (parent_ && parent_->layoutMode_ != LM_FREE)
                parent_->UpdateLayout();
        }
    }

    const bool horizontal = layoutMode_ == LM_HORIZONTAL;
    std::vector<UIElement*> items;
    for (const SharedPtr<UIElement>& child : children_)
    {
        if (child->visible_)
            items.push_back(child);
    }
    const int n = static_cast<int>(items.size());
    if (n)
    {
        const int innerMain = (horizontal ? size_.x_ - layoutBorder_.left_ - layoutBorder_.right_
                                          : size_.y_ - layoutBorder_.top_ - layoutBorder_.bottom_) -
                              layoutSpacing_ * (n - 1);
        const int innerCross = horizontal ? size_.y_ - layoutBorder_.top_ - layoutBorder_.bottom_
                                          : size_.x_ - layoutBorder_.left_ - layoutBorder_.right_;
        std::vector<int> sizes(static_cast<size_t>(n)), maxima(static_cast<size_t>(n));
        int used = 0;
        for (int i = 0; i < n; ++i)
        {
            const IntVector2 childMin = items[i]->GetEffectiveMinSize();
            sizes[i] = horizontal ? childMin.x_ : childMin.y_;
            maxima[i] = Max(sizes[i], horizontal ? items[i]->maxSize_.x_ : items[i]->maxSize_.y_);
            used += sizes[i];
        }
        // Spread what is left evenly over the children that can still grow.
        int remaining = innerMain - used;
        while (remaining > 0)
        {
            int growable = 0;
            for (int i = 0; i < n; ++i)
                growable += sizes[i] < maxima[i] ? 1 : 0;
            if (!growable)
                break;
            const int share = remaining / growable;
            int extra = remaining % growable;
            int given = 0;
            for (int i = 0; i < n; ++i)
            {
                if (sizes[i] >= maxima[i])
                    continue;
                int add = share + (extra > 0 ? 1 : 0);
                if (extra > 0)
                    --extra;
                add = Min(add, maxima[i] - sizes[i]);
                sizes[i] += add;
                given += add;
            }
            if (!given)
                break;
            remaining -= given;
        }

        int pos = horizontal ? layoutBorder_.left_ : layoutBorder_.top_;
        for (int i = 0; i < n; ++i)
        {
            UIElement* child = items[i];
            const IntVector2 childMin = child->GetEffectiveMinSize();
            const int crossMin = horizontal ? childMin.y_ : childMin.x_;
            const int crossMax = horizontal ? child->maxSize_.y_ : child->maxSize_.x_;
            // A child aligned to the centre or the far side of the cross axis asked to be placed,
            // not stretched: it keeps its own height (width) there.
            const bool stretch =
                horizontal ? child->verticalAlignment_ == VA_TOP : child->horizontalAlignment_ == HA_LEFT;
            const int crossSize = stretch ? Clamp(innerCross, crossMin, Max(crossMin, crossMax)) : crossMin;
            int crossPos = horizontal ? layoutBorder_.top_ : layoutBorder_.left_;
            const int slack = innerCross - crossSize;
            if (horizontal)
            {
                if (child->verticalAlignment_ == VA_CENTER)
                    crossPos += slack / 2;
                else if (child->verticalAlignment_ == VA_BOTTOM)
                    crossPos += slack;
                child->SetSize(sizes[i], crossSize);
                child->SetPosition(pos, crossPos);
            }
            else
            {
                if (child->horizontalAlignment_ == HA_CENTER)
                    crossPos += slack / 2;
                else if (child->horizontalAlignment_ == HA_RIGHT)
                    crossPos += slack;
                child->SetSize(crossSize, sizes[i]);
                child->SetPosition(crossPos, pos);
            }
            pos += sizes[i] + layoutSpacing_;
        }
    }
    inLayout_ = false;
}

// Appearance and state ------------------------------------------------------------------------

void UIElement::SetPriority(int priority)
{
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

void UIElement::SetEnabledRecursive(bool enable)
{
    enabled_ = enable;
    for (const SharedPtr<UIElement>& child : children_)
        child->SetEnabledRecursive(enable);
}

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
    static const Variant empty;
    auto it = vars_.find(key);
    return it != vars_.end() ? it->second : empty;
}

// Hierarchy -----------------------------------------------------------------------------------

UIElement* UIElement::CreateChild(StringHash type, const std::string& name, unsigned index)
{
    SharedPtr<Object> object = context_->CreateObject(type);
    if (!object || !object->IsInstanceOf<UIElement>())
    {
        KELO_LOGERROR("Could not create UI element of unknown type " + type.ToString());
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

void UIElement::InsertChild(unsigned index, UIElement* element)
{
    if (!element || element == this || IsChildOf(element))
        return;
    SharedPtr<UIElement> keep(element);
    if (element->parent_)
        element->parent_->RemoveChild(element);
    if (index > children_.size())
        index = static_cast<unsigned>(children_.size());
    children_.insert(children_.begin() + index, keep);
    element->parent_ = this;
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
    SharedPtr<UIElement> child = children_[index];
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    child->MarkDirty();
    sortOrderDirty_ = true;
    UpdateLayout();
}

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

void UIElement::Remove()
{
    if (parent_)
        parent_->RemoveChild(this);
}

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

void UIElement::SortChildren() const
{
    sortedChildren_.clear();
    for (const SharedPtr<UIElement>& child : children_)
        sortedChildren_.push_back(child);
    std::stable_sort(sortedChildren_.begin(), sortedChildren_.end(),
                     [](const UIElement* a, const UIElement* b) { return a->priority_ < b->priority_; });
    sortOrderDirty_ = false;
}

const std::vector<UIElement*>& UIElement::GetSortedChildren() const
{
    if (sortOrderDirty_)
        SortChildren();
    return sortedChildren_;
}

unsigned UIElement::FindChild(UIElement* element) const
{
    for (size_t i = 0; i < children_.size(); ++i)
    {
        if (children_[i] == element)
            return static_cast<unsigned>(i);
    }
    return M_MAX_UNSIGNED;
}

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

void UIElement::SendElementEvent(StringHash eventType, VariantMap& eventData)
{
    eventData[Pressed::P_ELEMENT] = static_cast<RefCounted*>(this);
    SendEvent(eventType, eventData);
}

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
    const float invW = 1.0f / static_cast<float>(Max(texture->GetWidth(), 1));
    const float invH = 1.0f / static_cast<float>(Max(texture->GetHeight(), 1));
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
    const float us[4] = {static_cast<float>(rect.left_) * invW, static_cast<float>(rect.left_ + border.left_) * invW,
                         static_cast<float>(rect.right_ - border.right_) * invW,
                         static_cast<float>(rect.right_) * invW};
    const float vs[4] = {static_cast<float>(rect.top_) * invH, static_cast<float>(rect.top_ + border.top_) * invH,
                         static_cast<float>(rect.bottom_ - border.bottom_) * invH,
                         static_cast<float>(rect.bottom_) * invH};
    for (int y = 0; y < 3; ++y)
    {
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
