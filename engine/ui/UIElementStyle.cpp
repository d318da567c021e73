/*
 * Finds a style node by type name and puts its values on an element. Lookups by name or class end
 * in ApplyStyle, which applies the inherited base first, then the node's own attributes through
 * LoadAttributes, then the nodes meant for internal children, so later values override inherited
 * ones. Without a file argument the default style file is looked up from the element. The loading_
 * flag is shared with LoadXML: a style applied during a layout load leaves the final
 * ApplyAttributes to that load.
 */
#include "ui/UIElement.h"

#include "core/Log.h"
#include "resource/XMLFile.h"

#include <pugixml.hpp>

// Style files: <element type="..."> nodes whose attributes an element takes on, inheriting through
// their "style" attribute.

namespace Kelo
{

/// Styles may inherit from styles; a cycle in a broken file must not recurse forever.
static const int MAX_STYLE_DEPTH = 16;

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
            // Recorded after the node was applied, because SaveXML writes this name as the
            // element's style. Applying a node directly leaves it unchanged.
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

// An unknown name gives an empty node, which tests false, so ApplyStyle carries on without a base.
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
        KELO_LOGWARNING("UI: Style file " + file->GetName() + ": styles inherit too deeply (a cycle?)");
        return false;
    }
    const std::string base = node.attribute("style").as_string();
    // A style that names its own type counts as having no base. Longer cycles, such as A on B on
    // A, run until depth 17 is refused.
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
        // Ordinary children are stepped over: with children internal, ordinary, internal, the
        // second internal node styles the third child.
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
} // namespace Kelo
