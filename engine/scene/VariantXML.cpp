/*
 * Writes Variant values into XML elements and reads them back. Both directions recurse: variant
 * vectors and maps become children that name their own type, string lists become plain children,
 * and a simple value ends the recursion as text in a `value` attribute. The type of the outermost
 * element is not written here, so a caller has to keep it and hand it to ReadVariantXML.
 */
#include "scene/VariantXML.h"

#include <algorithm>
#include <pugixml.hpp>

namespace Kelo
{

std::string GetVariantTypeName(VariantType type) { return Variant::GetTypeName(type); }

VariantType GetVariantTypeFromName(const std::string& name) { return Variant::GetTypeFromName(name); }

std::string VariantToXMLText(const Variant& value) { return value.ToString(); }

bool VariantFromXMLText(VariantType type, const std::string& text, Variant& dest)
{
    // Parsed into a local first, so dest keeps its old value when the text is refused.
    Variant parsed;
    if (!parsed.FromString(type, text))
        return false;
    dest = std::move(parsed);
    return true;
}

void WriteVariantXML(pugi::xml_node& element, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_VARIANTVECTOR:
        for (const Variant& v : value.GetVariantVector())
        {
            pugi::xml_node e = element.append_child("variant");
            // A vector may mix types, so the child names its own; the reader needs it to choose
            // the branch for the nested call.
            e.append_attribute("type") = Variant::GetTypeName(v.GetType()).c_str();
            WriteVariantXML(e, v);
        }
        break;
    case VAR_STRINGVECTOR:
        for (const std::string& s : value.GetStringVector())
            element.append_child("string").append_attribute("value") = s.c_str();
        break;
    case VAR_VARIANTMAP:
    {
        // Sorted by hash so that saving the same map twice gives the same text.
        std::vector<std::pair<StringHash, const Variant*>> entries;
        for (const auto& [key, v] : value.GetVariantMap())
            entries.emplace_back(key, &v);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, v] : entries)
        {
            pugi::xml_node e = element.append_child("variant");
            std::string name = StringHash::Reverse(key);
            // The readable name when it hashes back to the key, the hash otherwise.
            if (!name.empty() && StringHash(StringHash::Calculate(name.data(), name.size())) == key)
                e.append_attribute("name") = name.c_str();
            else
                e.append_attribute("hash") = key.Value();
            e.append_attribute("type") = Variant::GetTypeName(v->GetType()).c_str();
            WriteVariantXML(e, *v);
        }
        break;
    }
    default:
        element.append_attribute("value") = value.ToString().c_str();
        break;
    }
}

// Builds a container in a local and assigns dest last, so one bad child fails the whole read and
// leaves dest as it was. An element without matching children gives an empty container, not a
// failure.
bool ReadVariantXML(const pugi::xml_node& element, VariantType type, Variant& dest)
{
    switch (type)
    {
    case VAR_VARIANTVECTOR:
    {
        VariantVector result;
        for (pugi::xml_node e = element.child("variant"); e; e = e.next_sibling("variant"))
        {
            Variant v;
            VariantType t = Variant::GetTypeFromName(e.attribute("type").as_string());
            // VAR_NONE, which is also the result for an unknown type name, is no error: it adds an
            // empty Variant so that later elements keep their index. If the second of three
            // children has an unknown type, the third still lands at index 2.
            if (t != VAR_NONE && !ReadVariantXML(e, t, v))
                return false;
            result.push_back(std::move(v));
        }
        dest = Variant(result);
        return true;
    }
    case VAR_STRINGVECTOR:
    {
        StringVector result;
        for (pugi::xml_node e = element.child("string"); e; e = e.next_sibling("string"))
            result.emplace_back(e.attribute("value").as_string());
        dest = Variant(result);
        return true;
    }
    case VAR_VARIANTMAP:
    {
        VariantMap result;
        for (pugi::xml_node e = element.child("variant"); e; e = e.next_sibling("variant"))
        {
            // The name wins when both attributes are present; a child with neither has no key and
            // fails the whole map.
            StringHash key;
            if (pugi::xml_attribute name = e.attribute("name"))
                key = StringHash(std::string(name.as_string()));
            else if (pugi::xml_attribute hash = e.attribute("hash"))
                key = StringHash(hash.as_uint());
            else
                return false;
            VariantType t = Variant::GetTypeFromName(e.attribute("type").as_string());
            Variant v;
            if (t != VAR_NONE && !ReadVariantXML(e, t, v))
                return false;
            // A key that occurs twice keeps the last value read.
            result[key] = std::move(v);
        }
        dest = Variant(result);
        return true;
    }
    default:
        // A missing attribute reads as an empty string, so the parser for the type decides whether
        // that fails.
        return VariantFromXMLText(type, element.attribute("value").as_string(), dest);
    }
}

} // namespace Kelo
