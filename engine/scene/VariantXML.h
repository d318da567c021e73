#pragma once

#include "core/Variant.h"
#include "resource/XMLForward.h"

#include <string>

namespace Kelo
{

/// Name of a variant type as written in XML files ("Vector3", "Color", "String", ...).
std::string GetVariantTypeName(VariantType type);
/// VAR_NONE for an unknown name.
VariantType GetVariantTypeFromName(const std::string& name);

/// Text form of a value for a `value` XML attribute: vectors and colours as space-separated
/// numbers, quaternions "w x y z", bools "true"/"false", buffers as hex byte pairs.
std::string VariantToXMLText(const Variant& value);
/// Parse the text form of a value of a known type; false when it does not parse.
bool VariantFromXMLText(VariantType type, const std::string& text, Variant& dest);

/// Write a value into an element: simple values as a `value` attribute, maps, vectors and
/// string lists as nested <variant> children.
void WriteVariantXML(pugi::xml_node& element, const Variant& value);
/// Read what WriteVariantXML wrote for a value of a known type.
bool ReadVariantXML(const pugi::xml_node& element, VariantType type, Variant& dest);

} // namespace Kelo
