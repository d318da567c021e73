#pragma once

#include "resource/Resource.h"

#include <pugixml.hpp>
#include <string>

namespace Kelo
{

/// An XML document resource (layouts, styles, scenes, materials). Nodes are pugixml handles; they stay
/// valid while the XMLFile lives and the nodes are not removed.
class XMLFile : public Resource
{
    KELO_OBJECT(XMLFile, Resource);

public:
    explicit XMLFile(Context* context);
    ~XMLFile() override;

    bool BeginLoad(Deserializer& source) override;
    /// Writes the document indented with tabs.
    bool Save(Serializer& dest) const override;
    bool Save(Serializer& dest, const std::string& indentation) const;

    /// Parse text; on failure the document is left empty and GetLoadError() tells why. Does not log.
    bool FromString(const std::string& text);
    std::string ToString(const std::string& indentation = "\t") const;

    /// Clear the document and create a root element.
    pugi::xml_node CreateRoot(const std::string& name);
    /// Root element, or an empty node when there is none or its name differs from a non-empty name.
    pugi::xml_node GetRoot(const std::string& name = std::string()) const;
    pugi::xml_document& GetDocument() { return document_; }
    const pugi::xml_document& GetDocument() const { return document_; }

    /// Apply an XML patch document (root <patch> with add/replace/remove). All or nothing: if any
    /// operation fails the document stays as it was, a warning is logged and false is returned.
    bool Patch(const XMLFile* patch);
    bool Patch(const pugi::xml_document& patch);

    /// Apply a patch to any pugixml document, all or nothing. On failure error (if given) says why and a
    /// warning is logged.
    static bool ApplyPatch(pugi::xml_document& target, const pugi::xml_document& patch, std::string* error = nullptr);

private:
    pugi::xml_document document_;
};

} // namespace Kelo
