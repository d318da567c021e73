/*
 * Stores attribute animations by name, each with a wrap mode and speed, and converts the set to
 * and from XML. BeginLoad parses a stream and passes the root element to LoadXML, which builds a
 * complete new set before replacing entries_. Save goes the other way, letting SaveXML fill a
 * document that is then written as text. Both directions share one table of wrap mode names.
 */
#include "scene/ObjectAnimation.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"

#include <pugixml.hpp>
#include <sstream>

namespace Kelo
{

namespace
{
// Indexed by WrapMode value in both directions, so the order must follow the enum. The closing
// null ends the search in LoadXML.
const char* wrapNames[] = {"Loop", "Once", "Clamp", nullptr};
}

ObjectAnimation::ObjectAnimation(Context* context) : Resource(context) {}

ObjectAnimation::~ObjectAnimation() = default;

void ObjectAnimation::RegisterObject(Context* context) { context->RegisterFactory<ObjectAnimation>(); }

void ObjectAnimation::AddAttributeAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode,
                                            float speed)
{
    // A null animation means removal, so entries_ gets no null pointer from here and SaveXML can
    // dereference each one.
    if (!animation)
    {
        RemoveAttributeAnimation(name);
        return;
    }
    entries_[name] = ObjectAnimationEntry{SharedPtr<ValueAnimation>(animation), wrapMode, speed};
}

void ObjectAnimation::RemoveAttributeAnimation(const std::string& name) { entries_.erase(name); }

ValueAnimation* ObjectAnimation::GetAttributeAnimation(const std::string& name) const
{
    auto it = entries_.find(name);
    return it != entries_.end() ? it->second.animation_.Get() : nullptr;
}

bool ObjectAnimation::BeginLoad(Deserializer& source)
{
    std::vector<unsigned char> bytes = source.ReadAll();
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result || !doc.child("objectanimation"))
    {
        KELO_LOGERROR("Scene: Could not load object animation " + source.GetName());
        return false;
    }
    return LoadXML(doc.child("objectanimation"));
}

bool ObjectAnimation::Save(Serializer& dest) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("objectanimation");
    SaveXML(root);
    std::ostringstream out;
    doc.save(out, "\t");
    std::string text = out.str();
    return dest.Write(text.data(), static_cast<unsigned>(text.size())) == text.size();
}

bool ObjectAnimation::LoadXML(const pugi::xml_node& source)
{
    // Filled aside and moved in at the end, so a bad animation in the middle leaves the current
    // entries untouched.
    std::map<std::string, ObjectAnimationEntry> loaded;
    for (pugi::xml_node e = source.child("attributeanimation"); e; e = e.next_sibling("attributeanimation"))
    {
        ObjectAnimationEntry entry;
        entry.animation_ = new ValueAnimation(context_);
        if (!entry.animation_->LoadXML(e.child("valueanimation")))
            return false;
        std::string wrap = e.attribute("wrapmode").as_string("Loop");
        // An unknown name matches nothing and leaves the entry's default, WM_LOOP.
        for (int i = 0; wrapNames[i]; ++i)
            if (wrap == wrapNames[i])
                entry.wrapMode_ = static_cast<WrapMode>(i);
        entry.speed_ = e.attribute("speed").as_float(1.0f);
        // If two elements carry the same name, the later one wins.
        loaded[e.attribute("name").as_string()] = entry;
    }
    entries_ = std::move(loaded);
    return true;
}

bool ObjectAnimation::SaveXML(pugi::xml_node& dest) const
{
    for (const auto& [name, entry] : entries_)
    {
        pugi::xml_node e = dest.append_child("attributeanimation");
        e.append_attribute("name") = name.c_str();
        e.append_attribute("wrapmode") = wrapNames[entry.wrapMode_];
        e.append_attribute("speed") = Variant(entry.speed_).ToString().c_str();
        pugi::xml_node anim = e.append_child("valueanimation");
        entry.animation_->SaveXML(anim);
    }
    return true;
}

} // namespace Kelo
