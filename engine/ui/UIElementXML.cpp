/*
 * Builds an element tree from <element> nodes and writes one back. LoadXML works on an existing
 * element: it applies the style, then the node's own attributes, then recurses into the child
 * nodes, and finishes with ApplyAttributes once the children are done. Because the style comes
 * first, values in the layout override it. LoadLayout and SaveLayout only fetch or create the root
 * node and pass it on. LoadAttributes also serves the style code, so both kinds of file share one
 * attribute format.
 */
#include "ui/UIElement.h"

#include "core/Context.h"
#include "core/Log.h"
#include "resource/XMLFile.h"

#include <algorithm>
#include <pugixml.hpp>
#include <utility>
#include <vector>

// Layout files: an element's attributes and children to and from <element> nodes.

namespace Kelo
{

/// Layouts nest at most as deeply as scenes: loading, layout and drawing recurse per level.
static const int MAX_LAYOUT_DEPTH = 2000;

/// Levels of <element> below (and including) source, counted without recursion.
static int LayoutDepth(const pugi::xml_node& source)
{
    int deepest = 0;
    std::vector<std::pair<pugi::xml_node, int>> pending{{source, 1}};
    // Each popped node is at most one level deeper than the deepest seen so far, so a tree that is
    // too deep ends the loop at 2001 and not at its true depth. A root with a child and a
    // grandchild gives 3.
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

void UIElement::LoadAttributes(const pugi::xml_node& source)
{
    for (pugi::xml_node e = source.child("attribute"); e; e = e.next_sibling("attribute"))
    {
        const std::string name = e.attribute("name").as_string();
        const int index = GetAttributeIndex(name);
        // Names this class does not have are passed over silently; a style written for another
        // class may carry them.
        if (index < 0)
            continue;
        const AttributeInfo& attr = (*GetAttributes())[static_cast<unsigned>(index)];
        Variant value;
        if (!AttributeFromString(attr, e.attribute("value").as_string(), value))
        {
            KELO_LOGWARNING("UI: Skipping malformed value of attribute " + name + " of " + GetTypeName());
            // The attribute keeps the value it had before, for example the one from the style.
            continue;
        }
        SetAttribute(static_cast<unsigned>(index), value);
    }
}

bool UIElement::LoadXML(const pugi::xml_node& source, XMLFile* styleFile)
{
    // Checked once, at the outermost call, before anything is created.
    static int nesting = 0;
    // The ancestors count too: a source three levels deep, loaded into an element with two
    // ancestors, makes 5. Nested calls skip the check, since the outermost one has already
    // measured the whole tree.
    if (nesting == 0)
    {
        int depth = LayoutDepth(source);
        for (const UIElement* e = parent_; e; e = e->parent_)
            ++depth;
        if (depth > MAX_LAYOUT_DEPTH)
        {
            KELO_LOGERROR("UI: Layout nests elements more than " + std::to_string(MAX_LAYOUT_DEPTH) + " deep; not loaded");
            return false;
        }
    }
    ++nesting;
    // The destructor lowers the counter on every way out after this point; a count left above zero
    // would switch off the depth check for later loads.
    struct Leave
    {
        ~Leave() { --nesting; }
    } leave;
    loading_ = true;
    XMLFile* style = styleFile ? styleFile : GetDefaultStyle();
    if (style)
    {
        const std::string styleName = source.attribute("style").as_string();
        // An internal child without a style name gets no automatic style, which would otherwise be
        // laid over what its parent's style has just given it.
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
            // Nodes beyond the number of internal children are ignored; no element is created for
            // them.
            if (nextInternal < internals.size())
                internals[nextInternal++]->LoadXML(e, styleFile);
            continue;
        }
        const std::string type = e.attribute("type") ? e.attribute("type").as_string() : "UIElement";
        // The shared pointer holds the new object until AddChild; an object of the wrong type is
        // released at the end of this pass.
        SharedPtr<Object> object = context_->CreateObject(StringHash(type));
        UIElement* child =
            object && object->IsInstanceOf<UIElement>() ? static_cast<UIElement*>(object.Get()) : nullptr;
        if (!child)
        {
            KELO_LOGWARNING("Layout: unknown UI element type " + type);
            continue;
        }
        // Attached before its own load, so that a default style lookup can climb from the child to
        // its parents.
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
    // A style named like the class is left out, because SetStyleAuto tries the class name first
    // when the layout is loaded.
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
        // The widget makes these itself. Written here, without an internal mark, they would be
        // created a second time on loading.
        if (child->IsInternal())
            continue;
        pugi::xml_node e = dest.append_child("element");
        child->SaveXML(e);
    }
    return true;
}

// The root node describes this element itself: its type attribute is not read, and ordinary
// children already present stay beside the loaded ones.
bool UIElement::LoadLayout(XMLFile* file, XMLFile* styleFile)
{
    if (!file)
        return false;
    pugi::xml_node root = file->GetRoot("element");
    if (!root)
    {
        KELO_LOGERROR("UI: Layout " + file->GetName() + " has no <element> root");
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
} // namespace Kelo
