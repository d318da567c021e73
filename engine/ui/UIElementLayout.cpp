/*
 * Lays out an element's visible children in a row or column. The setters store their values and
 * call UpdateLayout, which first grows the element to its children's combined minimum, then shares
 * out the main axis and places each child in turn. Minimum sizes are computed bottom-up by
 * GetEffectiveMinSize, while growth climbs the other way, from an element to its laid-out parent.
 * The inLayout_ flag keeps these two directions from re-entering an element whose layout is still
 * running.
 */
#include "ui/UIElement.h"

#include <vector>

// Row and column layouts: children sized between their minimum and maximum along the main axis,
// stretched or aligned across it.

namespace Kelo
{

namespace
{

/// Sizes along the main axis: every item starts at its minimum and what is left of innerMain is
/// spread evenly over the items that can still grow.
std::vector<int> DistributeMainAxis(const std::vector<UIElement*>& items, bool horizontal, int innerMain)
{
    const int n = static_cast<int>(items.size());
    std::vector<int> sizes(static_cast<size_t>(n)), maxima(static_cast<size_t>(n));
    int used = 0;
    for (int i = 0; i < n; ++i)
    {
        const IntVector2 childMin = items[i]->GetEffectiveMinSize();
        sizes[i] = horizontal ? childMin.x_ : childMin.y_;
        // The minimum wins over a smaller maximum, so an item never starts above its limit.
        maxima[i] = Max(sizes[i], horizontal ? items[i]->GetMaxSize().x_ : items[i]->GetMaxSize().y_);
        used += sizes[i];
    }
    // Zero or negative when the minima already fill the space; the items then keep their minima
    // and may run past the inner area.
    int remaining = innerMain - used;
    // Space refused by items that reach their maximum goes to the others in the next round. With
    // minima 10, 10, 10, a first maximum of 20 and 100 pixels, round one gives 20, 33, 33 and
    // round two shares the last 14, ending at 20, 40, 40.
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
            // The division remainder goes out one pixel at a time to the earliest growable items,
            // so no pixels are lost to rounding.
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
    return sizes;
}

/// Sizes and places one child: mainPos and mainSize along the main axis, and across it within
/// innerCross pixels from crossStart.
void PlaceChild(UIElement* child, bool horizontal, int mainPos, int mainSize, int crossStart, int innerCross)
{
    const IntVector2 childMin = child->GetEffectiveMinSize();
    const int crossMin = horizontal ? childMin.y_ : childMin.x_;
    const int crossMax = horizontal ? child->GetMaxSize().y_ : child->GetMaxSize().x_;
    // A child aligned to the centre or the far side of the cross axis asked to be placed, not
    // stretched: it keeps its own height (width) there.
    const bool stretch =
        horizontal ? child->GetVerticalAlignment() == VA_TOP : child->GetHorizontalAlignment() == HA_LEFT;
    // An unstretched child gets its effective minimum across the axis, not its current size.
    const int crossSize = stretch ? Clamp(innerCross, crossMin, Max(crossMin, crossMax)) : crossMin;
    int crossPos = crossStart;
    // Negative when the child's minimum exceeds the inner area; a centred or far-aligned child
    // then starts before crossStart.
    const int slack = innerCross - crossSize;
    if (horizontal)
    {
        if (child->GetVerticalAlignment() == VA_CENTER)
            crossPos += slack / 2;
        else if (child->GetVerticalAlignment() == VA_BOTTOM)
            crossPos += slack;
        child->SetSize(mainSize, crossSize);
        child->SetPosition(mainPos, crossPos);
    }
    else
    {
        if (child->GetHorizontalAlignment() == HA_CENTER)
            crossPos += slack / 2;
        else if (child->GetHorizontalAlignment() == HA_RIGHT)
            crossPos += slack;
        child->SetSize(crossSize, mainSize);
        child->SetPosition(crossPos, mainPos);
    }
}

} // namespace

void UIElement::SetLayout(LayoutMode mode, int spacing, const IntRect& border)
{
    layoutMode_ = mode;
    layoutSpacing_ = Max(spacing, 0);
    layoutBorder_ = border;
    UpdateLayout();
}

void UIElement::SetLayoutMode(LayoutMode mode)
{
    // Switching to LM_FREE moves nothing: UpdateLayout returns at once and children stay where
    // they were.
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
        // Hidden children take neither space nor a spacing gap, matching the item list in
        // UpdateLayout.
        if (!child->visible_)
            continue;
        const IntVector2 childMin = child->GetEffectiveMinSize();
        main += horizontal ? childMin.x_ : childMin.y_;
        cross = Max(cross, horizontal ? childMin.y_ : childMin.x_);
        ++count;
    }
    // Guarded because a count of zero would subtract one spacing.
    if (count > 1)
        main += layoutSpacing_ * (count - 1);
    const int borderX = layoutBorder_.left_ + layoutBorder_.right_;
    const int borderY = layoutBorder_.top_ + layoutBorder_.bottom_;
    IntVector2 layoutMin =
        horizontal ? IntVector2(main + borderX, cross + borderY) : IntVector2(cross + borderX, main + borderY);
    // Two children of 30x10 and 50x20 in a row, with spacing 4 and a border of 2 on each side,
    // need 88x24. The maximum size is not applied here.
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
    // Set before growing, since growth can start the parent's layout, which resizes this element
    // in turn.
    inLayout_ = true;
    GrowToFitChildren();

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
        // Read after the growth step, so the new size counts. A width of 100 with side borders of
        // 5, spacing 4 and three children leaves 82.
        const int innerMain = (horizontal ? size_.x_ - layoutBorder_.left_ - layoutBorder_.right_
                                          : size_.y_ - layoutBorder_.top_ - layoutBorder_.bottom_) -
                              layoutSpacing_ * (n - 1);
        const int innerCross = horizontal ? size_.y_ - layoutBorder_.top_ - layoutBorder_.bottom_
                                          : size_.x_ - layoutBorder_.left_ - layoutBorder_.right_;
        const std::vector<int> sizes = DistributeMainAxis(items, horizontal, innerMain);
        const int crossStart = horizontal ? layoutBorder_.top_ : layoutBorder_.left_;
        int pos = horizontal ? layoutBorder_.left_ : layoutBorder_.top_;
        for (int i = 0; i < n; ++i)
        {
            PlaceChild(items[i], horizontal, pos, sizes[i], crossStart, innerCross);
            pos += sizes[i] + layoutSpacing_;
        }
    }
    inLayout_ = false;
}

void UIElement::GrowToFitChildren()
{
    // Bounded by the maximum; growing may in turn re-lay out the parent.
    const IntVector2 needed = GetEffectiveMinSize();
    if (needed.x_ <= size_.x_ && needed.y_ <= size_.y_)
        return;
    const IntVector2 grown(Min(Max(size_.x_, needed.x_), maxSize_.x_), Min(Max(size_.y_, needed.y_), maxSize_.y_));
    // Reached when the maximum blocks growth; returning here spares a resize notice and a parent
    // layout.
    if (grown == size_)
        return;
    const IntVector2 delta = grown - size_;
    size_ = grown;
    MarkDirty();
    OnResize(size_, delta);
    // The parent may need to grow too, and so on upwards until a free layout; a parent already in
    // its own layout returns at once.
    if (parent_ && parent_->layoutMode_ != LM_FREE)
        parent_->UpdateLayout();
}

} // namespace Kelo
