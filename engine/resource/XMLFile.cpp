/*
 * Loads, saves and patches XML documents kept in a pugixml tree. A patch is a list of add, replace
 * and remove operations, each aimed by an XPath selector at exactly one node or attribute.
 * ApplyPatch runs the list on a copy of the document, where each selector is checked for cost,
 * evaluated, and its hit recorded by position. Only if all of that succeeds does the same list run
 * on the real document, following the record. Both passes must therefore ask for their targets in
 * the same order, one record per operation.
 */
#include "resource/XMLFile.h"

#include "core/Log.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace Kelo
{

namespace
{

/// pugixml output sink that writes into one of our streams.
class SerializerWriter : public pugi::xml_writer
{
public:
    // Holds only a reference, so the stream must outlive the writer.
    explicit SerializerWriter(Serializer& dest) : dest_(dest) {}
    void write(const void* data, size_t size) override
    {
        // The interface returns nothing, so a short write is remembered in ok_. The flag is never
        // set back, and a later successful chunk cannot hide an earlier failure.
        if (dest_.Write(data, static_cast<unsigned>(size)) != size)
            ok_ = false;
    }
    bool ok_{true};

private:
    Serializer& dest_;
};

bool IsWhitespace(const char* text)
{
    // An empty string counts as whitespace, since the loop finds nothing against it.
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

bool IsText(pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

/// Children of an operation element that carry content (whitespace between elements does not).
std::vector<pugi::xml_node> ContentNodes(pugi::xml_node op)
{
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node child : op.children())
    {
        // Only plain text is skipped; a CDATA section holding blanks is content, and so is a
        // comment. FromString uses pugixml's default parse flags, which drop comments and
        // whitespace-only text, so this matters for documents parsed with other flags or built in
        // code.
        if (child.type() == pugi::node_pcdata && IsWhitespace(child.value()))
            continue;
        nodes.push_back(child);
    }
    return nodes;
}

/// Concatenated text of an operation element; false if it holds anything but text.
bool TextContent(pugi::xml_node op, std::string& text)
{
    // An operation without children gives an empty text and true, which lets a patch set an
    // attribute to the empty string.
    text.clear();
    for (pugi::xml_node child : op.children())
    {
        if (!IsText(child))
            return false;
        text += child.value();
    }
    return true;
}

constexpr size_t MAX_SELECTOR_LENGTH = 1024;
constexpr int MAX_PREDICATE_DEPTH = 2;
// Compared with the number of child nodes of the patch root, so comments and whitespace nodes
// count too.
constexpr size_t MAX_PATCH_OPERATIONS = 4096;

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

/// Refuse selectors whose cost could grow with a power of the document size. A location path costs
/// about one pass over the document per step; a predicate runs once for every node it filters, so a
/// predicate that searches the whole document again (an absolute path, "//", a climb with ".." or
/// another axis) multiplies the work, and nesting multiplies it again. Predicates may therefore
/// look only at the node's own attributes and children, at most two predicates deep.
bool CheckSelectorCost(const char* sel, std::string& error)
{
    const size_t length = std::strlen(sel);
    if (length > MAX_SELECTOR_LENGTH)
    {
        error = "selector longer than " + std::to_string(MAX_SELECTOR_LENGTH) + " characters";
        return false;
    }
    int depth = 0;
    // The quote character that opened the current literal, or 0 outside one. Brackets and slashes
    // in a literal are plain text, so [@id='a//b'] passes, and the other kind of quote does not
    // end it.
    char quote = 0;
    char previous = '['; // last significant character inside a predicate
    for (size_t i = 0; i < length; ++i)
    {
        const char c = sel[i];
        if (quote)
        {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
        {
            quote = c;
            // Stands for an operand, so a star right after a literal is taken as multiplication.
            previous = 'x';
            continue;
        }
        if (c == '[')
        {
            // Counts nesting, not the total: a[b][c][d] stays at depth 1, while a[b[c[d]]] reaches
            // 3 and is refused.
            if (++depth > MAX_PREDICATE_DEPTH)
            {
                error = std::string("selector nests predicates more than ") + std::to_string(MAX_PREDICATE_DEPTH) +
                        " deep: " + sel;
                return false;
            }
            previous = '[';
            continue;
        }
        if (c == ']')
        {
            // A stray closing bracket must not push the depth below zero, or the next opening one
            // would not be seen as a predicate. The malformed selector itself is left to pugixml
            // to reject.
            depth = std::max(0, depth - 1);
            previous = ']';
            continue;
        }
        // Outside predicates a step may search freely, so "//" and ".." are accepted there.
        if (!depth)
            continue;
        const char next = i + 1 < length ? sel[i + 1] : 0;
        // A slash right after a step continues its path; after anything else (an operator, a space, a
        // bracket) it starts an absolute one.
        const bool absolute =
            c == '/' && !IsNameChar(previous) && previous != '*' && previous != ']' && previous != ')';
        if ((c == '/' && next == '/') || absolute || (c == '.' && next == '.'))
        {
            error = std::string("selector searches the document again inside a predicate: ") + sel;
            return false;
        }
        if (c == ':' && next == ':')
        {
            // Walks back over the name in front of the "::". For [ancestor::b] it yields
            // "ancestor", which is refused. If a space stands before the colons the name comes out
            // empty and is refused as well.
            size_t start = i;
            while (start > 0 && IsNameChar(sel[start - 1]))
                --start;
            const std::string axis(sel + start, i - start);
            if (axis != "child" && axis != "attribute" && axis != "self")
            {
                error = "selector uses the " + axis + " axis inside a predicate: " + std::string(sel);
                return false;
            }
        }
        // A star is a name test only where a step can start; elsewhere it multiplies.
        if (c == '*' && std::strchr("/[(@:,| ", previous) == nullptr)
            previous = '+';
        else
            previous = c;
    }
    return true;
}

/// Where a selector landed, by position in the tree, so the same spot can be found again in a copy
/// of the document without evaluating the selector twice.
struct NodeLocator
{
    /// Child index at each level below the document.
    std::vector<unsigned> path;
    /// Index of the selected attribute of that node, or -1.
    int attribute{-1};
};

/// The selections of one patch. The rehearsal evaluates every selector once and records where it
/// landed; the pass over the real document follows the record.
struct Selections
{
    // One entry per successful selection, in the order the operations ran.
    std::vector<NodeLocator> found;
    bool replay{false};
    // Entry the next replayed selection uses; the rehearsal leaves it at 0.
    size_t next{0};
};

NodeLocator Locate(const pugi::xpath_node& selected)
{
    NodeLocator locator;
    // For an attribute the path leads to its owning element, and the index below picks the
    // attribute there.
    pugi::xml_node node = selected.attribute() ? selected.parent() : selected.node();
    if (pugi::xml_attribute attr = selected.attribute())
    {
        int index = 0;
        for (pugi::xml_attribute a = node.first_attribute(); a && a != attr; a = a.next_attribute())
            ++index;
        locator.attribute = index;
    }
    // Counts the earlier siblings at each level while climbing, text and comments included. In
    // <a><b/><c/></a>, with a as the document's only child, c is recorded as 0, 1. The document
    // itself gets an empty path.
    for (; node && node.type() != pugi::node_document; node = node.parent())
    {
        unsigned index = 0;
        for (pugi::xml_node sibling = node.previous_sibling(); sibling; sibling = sibling.previous_sibling())
            ++index;
        locator.path.push_back(index);
    }
    // The climb collected the deepest level first, but Find walks from the top.
    std::reverse(locator.path.begin(), locator.path.end());
    return locator;
}

pugi::xpath_node Find(pugi::xml_document& doc, const NodeLocator& locator)
{
    pugi::xml_node node = doc;
    for (unsigned index : locator.path)
    {
        node = node.first_child();
        // An index of 2 means two steps from the first child. Running out of siblings leaves an
        // empty node, reported as not found.
        for (unsigned i = 0; i < index && node; ++i)
            node = node.next_sibling();
        if (!node)
            return pugi::xpath_node();
    }
    if (locator.attribute < 0)
        return pugi::xpath_node(node);
    pugi::xml_attribute attr = node.first_attribute();
    for (int i = 0; i < locator.attribute && attr; ++i)
        attr = attr.next_attribute();
    return attr ? pugi::xpath_node(attr, node) : pugi::xpath_node();
}

/// The single node a selector names. Selectors that match nothing or several nodes are errors.
bool SelectOne(pugi::xml_document& doc, Selections& selections, const char* sel, pugi::xpath_node& result,
               std::string& error)
{
    // The selector text is ignored here. Each call uses up one record, so an operation must call
    // this function equally often in both passes.
    if (selections.replay)
    {
        // The bounds check comes first and guards the access; an empty result from Find counts as
        // failure.
        if (selections.next >= selections.found.size() || !(result = Find(doc, selections.found[selections.next++])))
        {
            error = "patch target changed between rehearsal and application";
            return false;
        }
        return true;
    }
    // pugixml returns an empty string for a missing attribute, so a missing and an empty sel end
    // up here alike.
    if (!sel || !*sel)
    {
        error = "operation without sel";
        return false;
    }
    // Has to run before the evaluation, as the cost it limits arises there.
    if (!CheckSelectorCost(sel, error))
        return false;
    // pugixml throws on a malformed expression, and also on one that does not yield nodes, such as
    // count(a).
    try
    {
        pugi::xpath_node_set set = doc.select_nodes(sel);
        if (set.empty())
        {
            error = std::string("selector matched nothing: ") + sel;
            return false;
        }
        if (set.size() > 1)
        {
            error = std::string("selector matched ") + std::to_string(set.size()) + " nodes: " + sel;
            return false;
        }
        result = set.first();
        // Recorded before the caller edits the tree. The real document is in the same state when
        // the replay reaches this operation, so the position still fits.
        selections.found.push_back(Locate(result));
        return true;
    }
    catch (const pugi::xpath_exception& e)
    {
        error = std::string("bad selector ") + sel + ": " + e.what();
        return false;
    }
}

bool ApplyAdd(pugi::xml_document& doc, Selections& selections, pugi::xml_node op, std::string& error)
{
    pugi::xpath_node selected;
    if (!SelectOne(doc, selections, op.attribute("sel").value(), selected, error))
        return false;
    if (selected.attribute())
    {
        error = "cannot add to an attribute";
        return false;
    }
    pugi::xml_node target = selected.node();
    std::string type = op.attribute("type").value();
    std::string pos = op.attribute("pos").value();

    // A type of "@name" adds an attribute called name, with the operation's text as its value; pos
    // is then ignored. A lone "@" is refused.
    if (!type.empty())
    {
        if (type[0] != '@' || type.size() < 2)
        {
            error = "unsupported add type " + type;
            return false;
        }
        if (target.type() != pugi::node_element)
        {
            error = "attributes can only be added to elements";
            return false;
        }
        std::string name = type.substr(1);
        // Adding never overwrites; changing an existing attribute is the job of replace.
        if (target.attribute(name.c_str()))
        {
            error = "attribute " + name + " already exists";
            return false;
        }
        std::string value;
        if (!TextContent(op, value))
        {
            error = "attribute value must be text";
            return false;
        }
        target.append_attribute(name.c_str()).set_value(value.c_str());
        return true;
    }

    // These nodes belong to the patch, which is const and is run twice, so the code below inserts
    // copies.
    std::vector<pugi::xml_node> content = ContentNodes(op);
    if (content.empty())
    {
        error = "add without content";
        return false;
    }

    if (pos.empty() || pos == "prepend")
    {
        if (target.type() != pugi::node_element && target.type() != pugi::node_document)
        {
            error = "children can only be added to elements";
            return false;
        }
        // Selecting the document itself is refused for any content, even a comment.
        if (target.type() == pugi::node_document)
        {
            error = "cannot add a second root";
            return false;
        }
        // Last node inserted by a prepend. Chaining on it keeps the patch order: a and b put in
        // front of x become a, b, x, whereas prepending each one would give b, a, x.
        pugi::xml_node previous;
        for (pugi::xml_node node : content)
        {
            if (pos.empty())
                target.append_copy(node);
            else
                previous = previous ? target.insert_copy_after(node, previous) : target.prepend_copy(node);
        }
        return true;
    }
    if (pos == "before" || pos == "after")
    {
        // The document node has no parent, so nothing can stand beside it.
        pugi::xml_node parent = target.parent();
        if (!parent)
        {
            error = "no parent to add beside";
            return false;
        }
        // Beside the root element only nodes such as comments and processing instructions may
        // stand; another element or text would break the rule of a single root.
        if (parent.type() == pugi::node_document)
        {
            for (pugi::xml_node node : content)
                if (node.type() == pugi::node_element || IsText(node))
                {
                    error = "cannot add a second root";
                    return false;
                }
        }
        // Inserting before the target keeps the order by itself. Inserting after it needs this
        // chain: a and b after t must give t, a, b, not t, b, a.
        pugi::xml_node previous = target;
        for (pugi::xml_node node : content)
        {
            if (pos == "before")
                parent.insert_copy_before(node, target);
            else
                previous = parent.insert_copy_after(node, previous);
        }
        return true;
    }
    error = "unknown pos " + pos;
    return false;
}

bool ApplyReplace(pugi::xml_document& doc, Selections& selections, pugi::xml_node op, std::string& error)
{
    pugi::xpath_node selected;
    if (!SelectOne(doc, selections, op.attribute("sel").value(), selected, error))
        return false;
    // Tested first because pugixml's node() is empty when the selection is an attribute.
    if (pugi::xml_attribute attr = selected.attribute())
    {
        std::string value;
        if (!TextContent(op, value))
        {
            error = "attribute value must be text";
            return false;
        }
        attr.set_value(value.c_str());
        return true;
    }

    pugi::xml_node target = selected.node();
    // The value is changed in place, so a CDATA section stays one. Whitespace in the replacement
    // is kept as written.
    if (IsText(target))
    {
        std::string value;
        if (!TextContent(op, value))
        {
            error = "text must be replaced by text";
            return false;
        }
        target.set_value(value.c_str());
        return true;
    }
    if (target.type() == pugi::node_document)
    {
        error = "cannot replace the document";
        return false;
    }

    std::vector<pugi::xml_node> content = ContentNodes(op);
    // The same kind is required so that the tree keeps its shape: a root element, for example, can
    // only give way to one other element.
    if (content.size() != 1 || content[0].type() != target.type())
    {
        error = "replacement must be one node of the same kind";
        return false;
    }
    pugi::xml_node parent = target.parent();
    // Insert first, remove second: the old node marks the position, and its handle is dead once it
    // is removed.
    parent.insert_copy_before(content[0], target);
    parent.remove_child(target);
    return true;
}

bool ApplyRemove(pugi::xml_document& doc, Selections& selections, pugi::xml_node op, std::string& error)
{
    pugi::xpath_node selected;
    if (!SelectOne(doc, selections, op.attribute("sel").value(), selected, error))
        return false;
    // A comment inside the operation also counts as content and makes it fail.
    if (!ContentNodes(op).empty())
    {
        error = "remove must be empty";
        return false;
    }
    // ws has no effect when an attribute is removed, since the function returns before reading it.
    if (pugi::xml_attribute attr = selected.attribute())
    {
        selected.parent().remove_attribute(attr);
        return true;
    }

    pugi::xml_node target = selected.node();
    pugi::xml_node parent = target.parent();
    // The missing parent catches a selection of the document itself. A comment beside the root
    // element may still be removed.
    if (!parent || (parent.type() == pugi::node_document && target.type() == pugi::node_element))
    {
        error = "cannot remove the root element";
        return false;
    }

    // Names the side, or both sides, on which the neighbouring whitespace goes too.
    std::string ws = op.attribute("ws").value();
    bool before = ws == "before" || ws == "both";
    bool after = ws == "after" || ws == "both";
    if (!ws.empty() && !before && !after)
    {
        error = "unknown ws " + ws;
        return false;
    }
    // Both neighbours are looked up from the target, so they must go before it does. A neighbour
    // holding anything but whitespace is left in place without an error.
    if (before)
    {
        pugi::xml_node prev = target.previous_sibling();
        if (prev && prev.type() == pugi::node_pcdata && IsWhitespace(prev.value()))
            parent.remove_child(prev);
    }
    if (after)
    {
        pugi::xml_node next = target.next_sibling();
        if (next && next.type() == pugi::node_pcdata && IsWhitespace(next.value()))
            parent.remove_child(next);
    }
    parent.remove_child(target);
    return true;
}

bool ApplyOperations(pugi::xml_document& doc, Selections& selections, pugi::xml_node patchRoot, std::string& error)
{
    // Operations run in document order, and each selector sees the changes made by the ones before
    // it. A node added by the first can be the target of the second.
    for (pugi::xml_node op : patchRoot.children())
    {
        if (op.type() == pugi::node_comment || op.type() == pugi::node_pi ||
            (op.type() == pugi::node_pcdata && IsWhitespace(op.value())))
            continue;
        // Stray text or a CDATA section between operations fails the whole patch.
        if (op.type() != pugi::node_element)
        {
            error = "unexpected content in patch";
            return false;
        }
        std::string name = op.name();
        bool ok = false;
        if (name == "add")
            ok = ApplyAdd(doc, selections, op, error);
        else if (name == "replace")
            ok = ApplyReplace(doc, selections, op, error);
        else if (name == "remove")
            ok = ApplyRemove(doc, selections, op, error);
        else
            error = "unknown patch operation " + name;
        // Stops with the earlier operations already applied to this document; the rehearsal in
        // ApplyPatch keeps such a half-done state away from the target.
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

XMLFile::XMLFile(Context* context) : Resource(context)
{
}

XMLFile::~XMLFile() = default;

bool XMLFile::BeginLoad(Deserializer& source)
{
    // Loads from the current position to the end. The minimum prevents unsigned wrap-around: at
    // position 10 in a stream of size 4 the result is 4 - 4 = 0.
    unsigned size = source.GetSize() - std::min(source.GetPosition(), source.GetSize());
    std::string text(size, '\0');
    // Trims the buffer to what was really read, so a short read leaves no zero bytes at the end.
    text.resize(source.Read(text.data(), size));
    if (text.empty())
    {
        // Without the reset a failed reload would keep showing the previous document.
        document_.reset();
        SetLoadError("empty XML file");
        return false;
    }
    if (!FromString(text))
        return false;
    // Counts the source text only, not the node tree built from it.
    SetMemoryUse(static_cast<unsigned>(text.size()));
    return true;
}

bool XMLFile::Save(Serializer& dest) const
{
    return Save(dest, "\t");
}

bool XMLFile::Save(Serializer& dest, const std::string& indentation) const
{
    SerializerWriter writer(dest);
    document_.save(writer, indentation.c_str());
    // False if any chunk was written short; the stream may then hold part of the document.
    return writer.ok_;
}

bool XMLFile::FromString(const std::string& text)
{
    // pugixml parses a private copy, so the text may be freed afterwards. The previous tree is
    // discarded, and node handles into it become invalid.
    pugi::xml_parse_result result = document_.load_buffer(text.data(), text.size());
    if (!result)
    {
        // A failed parse can leave the nodes read so far in the tree; callers are promised an
        // empty document.
        document_.reset();
        SetLoadError(std::string("XML parse error at offset ") + std::to_string(result.offset) + ": " +
                     result.description());
        return false;
    }
    // Clears the message of an earlier failed load.
    SetLoadError(std::string());
    return true;
}

std::string XMLFile::ToString(const std::string& indentation) const
{
    std::ostringstream out;
    document_.save(out, indentation.c_str());
    return out.str();
}

pugi::xml_node XMLFile::CreateRoot(const std::string& name)
{
    // Invalidates all node handles taken from this document before.
    document_.reset();
    return document_.append_child(name.c_str());
}

pugi::xml_node XMLFile::GetRoot(const std::string& name) const
{
    // Finds the first element child, so a declaration or comment in front of the root does not
    // matter.
    pugi::xml_node root = document_.document_element();
    if (!root || (!name.empty() && name != root.name()))
        return pugi::xml_node();
    return root;
}

bool XMLFile::Patch(const XMLFile* patch)
{
    if (!patch)
    {
        KELO_LOGWARNING("XMLFile: XML patch failed: no patch document");
        return false;
    }
    return Patch(patch->GetDocument());
}

bool XMLFile::Patch(const pugi::xml_document& patch)
{
    // The reason for a failure reaches only the log here; call ApplyPatch directly to receive it
    // as text.
    return ApplyPatch(document_, patch);
}

bool XMLFile::ApplyPatch(pugi::xml_document& target, const pugi::xml_document& patch, std::string* error)
{
    std::string reason;
    // Also empty for a document without any element, which covers a patch whose load failed.
    pugi::xml_node root = patch.document_element();
    bool ok = false;
    if (!root)
        reason = "patch document is empty";
    else if (std::string(root.name()) != "patch")
        reason = std::string("patch root must be <patch>, not <") + root.name() + ">";
    else if (static_cast<size_t>(std::distance(root.children().begin(), root.children().end())) > MAX_PATCH_OPERATIONS)
        reason = "patch has more than " + std::to_string(MAX_PATCH_OPERATIONS) + " operations";
    else
    {
        // Rehearse on a copy first so a failing operation late in the patch leaves the target untouched.
        // Every selector is evaluated once, in the rehearsal; the second pass finds the same nodes by
        // their recorded place.
        pugi::xml_document rehearsal;
        // Makes a deep copy of the whole target, so a patch briefly needs memory for a second
        // tree.
        rehearsal.reset(target);
        Selections selections;
        ok = ApplyOperations(rehearsal, selections, root, reason);
        if (ok)
        {
            // The record is complete now, and its read position is still 0, so the second pass
            // starts with the first operation.
            selections.replay = true;
            ok = ApplyOperations(target, selections, root, reason);
        }
    }
    if (!ok)
    {
        KELO_LOGWARNING("XMLFile: XML patch failed: " + reason);
        // Written only on failure; after success the caller's string keeps its old content.
        if (error)
            *error = reason;
    }
    return ok;
}

} // namespace Kelo
