#pragma once

#include "resource/Resource.h"
#include "resource/XMLForward.h"
#include "scene/ValueAnimation.h"

#include <map>
#include <string>

namespace Kelo
{

/// One attribute's animation inside an object animation.
struct ObjectAnimationEntry
{
    SharedPtr<ValueAnimation> animation_;
    WrapMode wrapMode_{WM_LOOP};
    float speed_{1.0f};
};

/// A set of value animations by attribute name, applied together to one object.
class ObjectAnimation : public Resource
{
    KELO_OBJECT(ObjectAnimation, Resource);

public:
    explicit ObjectAnimation(Context* context);
    ~ObjectAnimation() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool Save(Serializer& dest) const override;
    bool LoadXML(const pugi::xml_node& source);
    bool SaveXML(pugi::xml_node& dest) const;

    void AddAttributeAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode = WM_LOOP,
                               float speed = 1.0f);
    void RemoveAttributeAnimation(const std::string& name);
    ValueAnimation* GetAttributeAnimation(const std::string& name) const;
    const std::map<std::string, ObjectAnimationEntry>& GetAttributeAnimations() const { return entries_; }

private:
    // Ordered so files list attributes in a stable order.
    std::map<std::string, ObjectAnimationEntry> entries_;
};

} // namespace Kelo
