#pragma once

// pugixml's handle types by name, for headers that only pass nodes and documents by reference. The
// parser's own header is large: only the sources that walk or build documents include it.
namespace pugi
{
class xml_attribute;
class xml_document;
class xml_node;
} // namespace pugi
