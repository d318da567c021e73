/*
 * Keeps one process-wide table of attribute lists, keyed by class type, and drives the XML format
 * and attribute access by name or index from it. Registration fills the lists; an object then
 * finds the list of its own class or nearest listed base and reads or writes its state through
 * each entry's accessor. Writes by name, by index, from XML and from defaults all end in
 * SetAttribute(unsigned), where the value is converted, checked, stored and announced. An index is
 * a position in the class's list, so removing or inserting entries changes what later indices
 * mean.
 */
#include "scene/Serializable.h"

#include "core/Log.h"
#include "scene/LoadContext.h"
#include "scene/VariantXML.h"

#include <pugixml.hpp>
#include <unordered_map>

namespace Kelo
{

namespace
{

// The table is a function-local static, so it is built on first use and is ready even when a class
// registers during static initialisation.
std::unordered_map<StringHash, std::vector<AttributeInfo>>& Table()
{
    static std::unordered_map<StringHash, std::vector<AttributeInfo>> table;
    return table;
}

// ConvertTo lets these types stand in for each other, so its switch must cover each type listed
// here, with double as the default branch.
bool IsNumeric(VariantType type)
{
    switch (type)
    {
    case VAR_BOOL:
    case VAR_INT:
    case VAR_UINT:
    case VAR_INT64:
    case VAR_FLOAT:
    case VAR_DOUBLE:
        return true;
    default:
        return false;
    }
}

/// Numbers convert between each other; everything else must match exactly.
bool ConvertTo(VariantType type, const Variant& src, Variant& dest)
{
    if (src.GetType() == type)
    {
        dest = src;
        return true;
    }
    // The types differ at this point, so a string or vector on either side means failure, and dest
    // is left untouched.
    if (!IsNumeric(type) || !IsNumeric(src.GetType()))
        return false;
    switch (type)
    {
    case VAR_BOOL:
        dest = src.GetBool();
        break;
    case VAR_INT:
        dest = src.GetInt();
        break;
    case VAR_UINT:
        dest = src.GetUInt();
        break;
    case VAR_INT64:
        dest = src.GetInt64();
        break;
    case VAR_FLOAT:
        dest = src.GetFloat();
        break;
    // VAR_DOUBLE is the one numeric type left here, because IsNumeric has already turned the
    // others away.
    default:
        dest = src.GetDouble();
        break;
    }
    return true;
}

} // namespace

void AttributeRegistry::RegisterAttribute(StringHash type, const AttributeInfo& info)
{
    std::vector<AttributeInfo>& list = Table()[type];
    for (AttributeInfo& existing : list)
    {
        if (existing.name_ == info.name_)
        {
            // Replacing in place keeps the attribute's position, so indices stay the same when the
            // registration runs again for another context.
            existing = info;
            return;
        }
    }
    list.push_back(info);
}

// Later attributes move down by one index. A list that becomes empty stays in the table, so
// GetAttributes still finds it and does not fall back to a base class. An unknown type or name is
// ignored.
void AttributeRegistry::RemoveAttribute(StringHash type, const std::string& name)
{
    auto it = Table().find(type);
    if (it == Table().end())
        return;
    auto& list = it->second;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].name_ == name)
        {
            list.erase(list.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Inserts the base's attributes ahead of the derived class's own: base {A, B} and derived {X} give
// {A, B, X}. Running it again finds each name present and adds no duplicates. The derived list is
// a separate copy, so attributes the base registers afterwards do not appear in it.
void AttributeRegistry::CopyBaseAttributes(StringHash derived, StringHash base)
{
    auto it = Table().find(base);
    if (it == Table().end())
        return;
    // Copy first: inserting into the table may rehash and move the base list.
    std::vector<AttributeInfo> baseList = it->second;
    std::vector<AttributeInfo>& list = Table()[derived];
    size_t insertAt = 0;
    for (const AttributeInfo& info : baseList)
    {
        bool replaced = false;
        for (AttributeInfo& existing : list)
        {
            if (existing.name_ == info.name_)
            {
                // The base's entry wins over one of the same name, so a derived class must change
                // a default or re-register an attribute after the copy, or its change is
                // overwritten.
                existing = info;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            list.insert(list.begin() + static_cast<long>(insertAt++), info);
    }
}

const std::vector<AttributeInfo>* AttributeRegistry::GetAttributes(StringHash type)
{
    auto it = Table().find(type);
    return it != Table().end() ? &it->second : nullptr;
}

// Changes the entry in this type's list alone; the base's list and those of other derived classes
// keep their defaults. Objects that already exist keep their current values, since the default is
// read when asked for.
void AttributeRegistry::UpdateAttributeDefault(StringHash type, const std::string& name, const Variant& value)
{
    auto it = Table().find(type);
    if (it == Table().end())
        return;
    for (AttributeInfo& info : it->second)
        if (info.name_ == name)
            info.defaultValue_ = value;
}

Serializable::Serializable(Context* context) : Object(context) {}

Serializable::~Serializable() = default;

const std::vector<AttributeInfo>* Serializable::GetAttributes() const
{
    // Walks from the object's class towards the root and stops at the first type with a list.
    // Lists are not merged: a class that registers even one attribute hides its base's list unless
    // it copies it.
    for (const TypeInfo* info = GetTypeInfo(); info; info = info->GetBaseTypeInfo())
        if (const std::vector<AttributeInfo>* list = AttributeRegistry::GetAttributes(info->GetType()))
            return list;
    return nullptr;
}

std::string Serializable::AttributeToString(const AttributeInfo& attr, const Variant& value)
{
    if (!attr.enumNames_.empty())
    {
        int index = value.GetInt();
        // An index outside the names falls through and is written in the plain form of the value,
        // so saving does not read past the name list.
        if (index >= 0 && index < static_cast<int>(attr.enumNames_.size()))
            return attr.enumNames_[static_cast<size_t>(index)];
    }
    return VariantToXMLText(value);
}

// Tries the enum names first, with an exact, case-sensitive match, and otherwise parses the text
// as the attribute's type. The range of an enum number is not checked here; SetAttribute does
// that.
bool Serializable::AttributeFromString(const AttributeInfo& attr, const std::string& text, Variant& dest)
{
    if (!attr.enumNames_.empty())
    {
        for (size_t i = 0; i < attr.enumNames_.size(); ++i)
        {
            if (attr.enumNames_[i] == text)
            {
                dest = static_cast<int>(i);
                return true;
            }
        }
    }
    return VariantFromXMLText(attr.type_, text, dest);
}

bool Serializable::SaveXML(pugi::xml_node& dest) const
{
    // A class without any attribute list has nothing to save, which counts as success.
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return true;
    for (const AttributeInfo& attr : *attributes)
    {
        // Attributes lacking AM_FILE, such as those marked AM_NET alone, stay out of the file.
        // Values equal to their default are still written.
        if (!(attr.mode_ & AM_FILE))
            continue;
        Variant value;
        attr.accessor_->Get(this, value);
        pugi::xml_node e = dest.append_child("attribute");
        e.append_attribute("name") = attr.name_.c_str();
        // These container types go through WriteVariantXML on the element itself instead of a
        // value attribute. LoadXML tests the same three types, so both lists must change together.
        if (attr.type_ == VAR_VARIANTMAP || attr.type_ == VAR_VARIANTVECTOR || attr.type_ == VAR_STRINGVECTOR)
            WriteVariantXML(e, value);
        else
            e.append_attribute("value") = AttributeToString(attr, value).c_str();
    }
    return true;
}

// Applies the elements in document order, so setters run in the order of the file. Attributes the
// file does not mention keep their current value, and skipped ones do not make the result false.
// ApplyAttributes is left to the caller.
bool Serializable::LoadXML(const pugi::xml_node& source)
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    LoadContext* load = LoadContext::Current();
    for (pugi::xml_node e = source.child("attribute"); e; e = e.next_sibling("attribute"))
    {
        std::string name = e.attribute("name").as_string();
        const AttributeInfo* attr = nullptr;
        unsigned index = 0;
        if (attributes)
        {
            for (unsigned i = 0; i < attributes->size(); ++i)
            {
                if ((*attributes)[i].name_ == name)
                {
                    attr = &(*attributes)[i];
                    index = i;
                    break;
                }
            }
        }
        if (!attr)
        {
            // The key joins class and attribute, so the same name in two classes is tracked
            // separately. With no load context current, the warning is logged each time.
            if (!load || load->WarnOnce(GetTypeName() + "/" + name))
                KELO_LOGWARNING("Scene: Skipping unknown attribute " + name + " of " + GetTypeName());
            continue;
        }
        Variant value;
        bool ok;
        if (attr->type_ == VAR_VARIANTMAP || attr->type_ == VAR_VARIANTVECTOR || attr->type_ == VAR_STRINGVECTOR)
            ok = ReadVariantXML(e, attr->type_, value);
        else
            ok = AttributeFromString(*attr, e.attribute("value").as_string(), value);
        if (!ok)
        {
            KELO_LOGWARNING("Scene: Skipping malformed value of attribute " + name + " of " + GetTypeName());
            continue;
        }
        // The index, not the entry, is passed on, so SetAttribute looks the attribute up afresh
        // and runs its own checks.
        SetAttribute(index, value);
    }
    return true;
}

// Converts and checks before it writes, so a false result means the object was not touched. With
// three enum names, 0 to 2 pass and 3 is refused.
bool Serializable::SetAttribute(unsigned index, const Variant& value)
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes || index >= attributes->size())
        return false;
    // Copy: a setter may register attributes and move the list.
    AttributeInfo attr = (*attributes)[index];
    Variant converted;
    if (!ConvertTo(attr.type_, value, converted))
    {
        KELO_LOGERROR("Scene: Attribute " + attr.name_ + " of " + GetTypeName() + " wants " + Variant::GetTypeName(attr.type_) +
                      ", not " + value.GetTypeName());
        return false;
    }
    // Every enum attribute is checked here, so no component ever sees a value its switch lacks.
    if (!attr.enumNames_.empty() &&
        (converted.GetInt() < 0 || converted.GetInt() >= static_cast<int>(attr.enumNames_.size())))
    {
        KELO_LOGWARNING("Scene: Ignoring value " + std::to_string(converted.GetInt()) + " of attribute " + attr.name_ +
                        " of " + GetTypeName() + ": it must lie in 0.." + std::to_string(attr.enumNames_.size() - 1));
        return false;
    }
    attr.accessor_->Set(this, converted);
    // Runs after the accessor's write, so an override already sees the new value in the object. It
    // receives the converted value, which has the attribute's registered type.
    OnAttributeChanged(attr, converted);
    return true;
}

bool Serializable::SetAttribute(const std::string& name, const Variant& value)
{
    int index = GetAttributeIndex(name);
    if (index < 0)
    {
        KELO_LOGERROR("Scene: No attribute " + name + " in " + GetTypeName());
        return false;
    }
    return SetAttribute(static_cast<unsigned>(index), value);
}

Variant Serializable::GetAttribute(unsigned index) const
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    Variant value;
    // An index past the end gives an empty variant, as does a class without attributes.
    if (attributes && index < attributes->size())
        (*attributes)[index].accessor_->Get(this, value);
    return value;
}

Variant Serializable::GetAttribute(const std::string& name) const
{
    int index = GetAttributeIndex(name);
    return index >= 0 ? GetAttribute(static_cast<unsigned>(index)) : Variant();
}

Variant Serializable::GetAttributeDefault(unsigned index) const
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    return attributes && index < attributes->size() ? (*attributes)[index].defaultValue_ : Variant();
}

Variant Serializable::GetAttributeDefault(const std::string& name) const
{
    int index = GetAttributeIndex(name);
    return index >= 0 ? GetAttributeDefault(static_cast<unsigned>(index)) : Variant();
}

unsigned Serializable::GetNumAttributes() const
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    return attributes ? static_cast<unsigned>(attributes->size()) : 0;
}

// A linear search by exact name. The result is valid for the index overloads as long as the
// class's list does not change.
int Serializable::GetAttributeIndex(const std::string& name) const
{
    const std::vector<AttributeInfo>* attributes = GetAttributes();
    if (!attributes)
        return -1;
    for (size_t i = 0; i < attributes->size(); ++i)
        if ((*attributes)[i].name_ == name)
            return static_cast<int>(i);
    return -1;
}

void Serializable::ResetToDefault()
{
    unsigned count = GetNumAttributes();
    for (unsigned i = 0; i < count; ++i)
    {
        Variant def = GetAttributeDefault(i);
        // An empty default means there is nothing to restore, so that attribute keeps its current
        // value. The others go through SetAttribute, so setters and OnAttributeChanged run for
        // them too.
        if (!def.IsEmpty())
            SetAttribute(i, def);
    }
}

} // namespace Kelo
