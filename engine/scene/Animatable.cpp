/*
 * Drives an object's registered attributes from value animations, one entry per attribute name in
 * animations_. SetAttributeAnimation checks name and value type and stores the entry;
 * UpdateAttributeAnimations later advances its time, samples it and writes the result through
 * SetAttribute. An object animation is expanded into the same entries, flagged so that they can be
 * withdrawn together. The added and removed hooks fire as the list becomes non-empty or empty,
 * which lets owners hold a clock subscription just while it is needed. XML saving and loading
 * carry the entries with their current time, so playback resumes where it stood.
 */
#include "scene/Animatable.h"

#include "core/Log.h"
#include "scene/LoadContext.h"
#include "scene/ObjectAnimation.h"
#include "scene/SceneEvents.h"

#include <pugixml.hpp>

namespace Kelo
{

namespace
{
// The position in this table is the WrapMode value: SaveXML indexes it with the enum and
// WrapModeFromName casts the index back, so "Once" at index 1 becomes WrapMode 1. The null entry
// ends the search loop.
const char* wrapModeNames[] = {"Loop", "Once", "Clamp", nullptr};

// Matching is exact and case-sensitive. An unknown name clears ok and returns WM_LOOP merely as a
// filler, so callers must test ok.
WrapMode WrapModeFromName(const std::string& name, bool& ok)
{
    for (int i = 0; wrapModeNames[i]; ++i)
        if (name == wrapModeNames[i])
        {
            ok = true;
            return static_cast<WrapMode>(i);
        }
    ok = false;
    return WM_LOOP;
}
} // namespace

Animatable::Animatable(Context* context) : Serializable(context) {}

Animatable::~Animatable() = default;

AttributeAnimationInfo* Animatable::FindAnimation(const std::string& name)
{
    for (AttributeAnimationInfo& info : animations_)
        if (info.name_ == name)
            return &info;
    return nullptr;
}

const AttributeAnimationInfo* Animatable::FindAnimation(const std::string& name) const
{
    for (const AttributeAnimationInfo& info : animations_)
        if (info.name_ == name)
            return &info;
    return nullptr;
}

// An existing entry for the name is reused and restarted from time zero, so there is at most one
// entry per attribute.
bool Animatable::SetAttributeAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode,
                                       float speed)
{
    if (!animation)
    {
        RemoveAttributeAnimation(name);
        return true;
    }
    int index = GetAttributeIndex(name);
    if (index < 0)
    {
        KELO_LOGERROR("Scene: Cannot animate " + name + ": " + GetTypeName() + " has no such attribute");
        return false;
    }
    const AttributeInfo& attr = (*GetAttributes())[static_cast<unsigned>(index)];
    // Checked once here, so the update can pass sampled values to SetAttribute without comparing
    // types each frame.
    if (animation->GetValueType() != attr.type_)
    {
        KELO_LOGERROR("Scene: Cannot animate " + name + " of " + GetTypeName() + ": animation values are " +
                      Variant::GetTypeName(animation->GetValueType()) + ", the attribute is " +
                      Variant::GetTypeName(attr.type_));
        return false;
    }

    if (AttributeAnimationInfo* existing = FindAnimation(name))
    {
        existing->animation_ = animation;
        existing->attributeIndex_ = static_cast<unsigned>(index);
        existing->wrapMode_ = wrapMode;
        existing->speed_ = speed;
        existing->time_ = 0.0f;
        // An animation set directly takes the entry over, so a later change of object animation
        // leaves it alone. SetObjectAnimation raises the flag again after its own calls.
        existing->fromObjectAnimation_ = false;
        return true;
    }
    AttributeAnimationInfo info;
    info.name_ = name;
    info.attributeIndex_ = static_cast<unsigned>(index);
    info.animation_ = animation;
    info.wrapMode_ = wrapMode;
    info.speed_ = speed;
    animations_.push_back(std::move(info));
    // The hook marks the step from no animations to one; replacing an entry or adding a second
    // does not fire it.
    if (animations_.size() == 1)
        OnAttributeAnimationAdded();
    return true;
}

// The index must be in range. The hook runs after the erase, so HasAttributeAnimations already
// answers false when the owner drops its subscription.
void Animatable::RemoveAnimationAt(size_t index)
{
    animations_.erase(animations_.begin() + static_cast<long>(index));
    if (animations_.empty())
        OnAttributeAnimationRemoved();
}

void Animatable::RemoveAttributeAnimation(const std::string& name)
{
    for (size_t i = 0; i < animations_.size(); ++i)
    {
        if (animations_[i].name_ == name)
        {
            RemoveAnimationAt(i);
            return;
        }
    }
}

void Animatable::RemoveAllAttributeAnimations()
{
    if (animations_.empty())
        return;
    animations_.clear();
    objectAnimation_.Reset();
    OnAttributeAnimationRemoved();
}

void Animatable::SetObjectAnimation(ObjectAnimation* objectAnimation)
{
    if (objectAnimation == objectAnimation_)
        return;
    // Walking backwards keeps the indices still to be visited valid while entries are erased.
    // Animations set directly stay.
    for (size_t i = animations_.size(); i-- > 0;)
        if (animations_[i].fromObjectAnimation_)
            RemoveAnimationAt(i);
    objectAnimation_ = objectAnimation;
    if (!objectAnimation)
        return;
    for (const auto& [name, entry] : objectAnimation->GetAttributeAnimations())
    {
        // A null animation in an entry counts as a successful removal, so the lookup can still
        // find nothing. An animation set directly on the same attribute is replaced and from then
        // on belongs to the object animation.
        if (SetAttributeAnimation(name, entry.animation_, entry.wrapMode_, entry.speed_))
            if (AttributeAnimationInfo* info = FindAnimation(name))
                info->fromObjectAnimation_ = true;
    }
}

void Animatable::SetAttributeAnimationWrapMode(const std::string& name, WrapMode wrapMode)
{
    if (AttributeAnimationInfo* info = FindAnimation(name))
        info->wrapMode_ = wrapMode;
}

void Animatable::SetAttributeAnimationSpeed(const std::string& name, float speed)
{
    if (AttributeAnimationInfo* info = FindAnimation(name))
        info->speed_ = speed;
}

// Stores the time as given; wrapping and writing the attribute wait for the next update.
void Animatable::SetAttributeAnimationTime(const std::string& name, float time)
{
    if (AttributeAnimationInfo* info = FindAnimation(name))
        info->time_ = time;
}

ValueAnimation* Animatable::GetAttributeAnimation(const std::string& name) const
{
    const AttributeAnimationInfo* info = FindAnimation(name);
    return info ? info->animation_.Get() : nullptr;
}

WrapMode Animatable::GetAttributeAnimationWrapMode(const std::string& name) const
{
    const AttributeAnimationInfo* info = FindAnimation(name);
    return info ? info->wrapMode_ : WM_LOOP;
}

// Returns 0 when the attribute is not animated, which a paused animation also reports;
// GetAttributeAnimation tells the two apart.
float Animatable::GetAttributeAnimationSpeed(const std::string& name) const
{
    const AttributeAnimationInfo* info = FindAnimation(name);
    return info ? info->speed_ : 0.0f;
}

float Animatable::GetAttributeAnimationTime(const std::string& name) const
{
    const AttributeAnimationInfo* info = FindAnimation(name);
    return info ? info->time_ : 0.0f;
}

// Runs in two passes: the first advances and writes each valid animation, the second removes the
// finished ones and announces them. Removing in the first pass would shift entries under the
// running index.
void Animatable::UpdateAttributeAnimations(float timeStep)
{
    if (!animationEnabled_ || animations_.empty())
        return;
    // A setter or event handler may release the last owner, so the object holds itself until the
    // end. With no references yet it must not, because dropping this one would bring the count
    // back to zero and destroy it.
    SharedPtr<Animatable> keepAlive(Refs() > 0 ? this : nullptr);
    std::vector<std::string> finished;
    // By index: an attribute setter may add or remove animations.
    for (size_t i = 0; i < animations_.size(); ++i)
    {
        AttributeAnimationInfo& info = animations_[i];
        ValueAnimation* animation = info.animation_;
        if (!animation || !animation->IsValid())
            continue;
        // Speed scales the step: 0.5 seconds at speed 2 advances the animation by 1 second. Loop
        // then folds the time back into range, while the other modes hand the unwrapped time to
        // Sample.
        info.time_ += timeStep * info.speed_;
        bool done = false;
        if (info.wrapMode_ == WM_LOOP)
            info.time_ = animation->WrapTime(info.time_, WM_LOOP);
        else if (info.wrapMode_ == WM_ONCE && info.time_ >= animation->GetEndTime())
            done = true;
        Variant value = animation->Sample(info.time_, info.wrapMode_);
        // Name and index are copied because SetAttribute may add or remove animations, after which
        // info can refer to freed memory.
        std::string name = info.name_;
        unsigned index = info.attributeIndex_;
        SetAttribute(index, value);
        if (done)
            finished.push_back(name);
    }
    for (const std::string& name : finished)
    {
        // Removal comes before the event, so a handler can start a new animation on the same
        // attribute without losing it here. The final value was already written in the first pass.
        RemoveAttributeAnimation(name);
        VariantMap& data = GetEventDataMap();
        data[AttributeAnimationFinished::P_NAME] = name;
        SendEvent(E_ATTRIBUTEANIMATIONFINISHED, data);
    }
}

void Animatable::HandleAttributeAnimationUpdate(StringHash eventType, VariantMap& eventData)
{
    (void)eventType;
    UpdateAttributeAnimations(eventData[AttributeAnimationUpdate::P_TIMESTEP].GetFloat());
}

bool Animatable::SaveXML(pugi::xml_node& dest) const
{
    if (!Serializable::SaveXML(dest))
        return false;
    for (const AttributeAnimationInfo& info : animations_)
    {
        if (!info.animation_)
            continue;
        pugi::xml_node e = dest.append_child("attributeanimation");
        e.append_attribute("name") = info.name_.c_str();
        e.append_attribute("wrapmode") = wrapModeNames[info.wrapMode_];
        e.append_attribute("speed") = Variant(info.speed_).ToString().c_str();
        e.append_attribute("time") = Variant(info.time_).ToString().c_str();
        // A cached animation is referenced by name; one made in code is written out in full.
        if (!info.animation_->GetName().empty())
            e.append_attribute("resource") = info.animation_->GetName().c_str();
        // The keyframes are written even when a resource name exists, because LoadXML rebuilds the
        // animation from this child and keeps the name only as a label.
        pugi::xml_node anim = e.append_child("valueanimation");
        info.animation_->SaveXML(anim);
    }
    return true;
}

bool Animatable::LoadXML(const pugi::xml_node& source)
{
    if (!Serializable::LoadXML(source))
        return false;
    // Entries are added or replaced by name; animations already on the object but absent from the
    // source stay.
    for (pugi::xml_node e = source.child("attributeanimation"); e; e = e.next_sibling("attributeanimation"))
    {
        std::string name = e.attribute("name").as_string();
        bool ok = false;
        // A missing wrapmode reads as "Loop" and is accepted, whereas an unknown one skips this
        // animation without failing the load.
        WrapMode wrapMode = WrapModeFromName(e.attribute("wrapmode").as_string("Loop"), ok);
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        if (!ok || !animation->LoadXML(e.child("valueanimation")))
        {
            KELO_LOGWARNING("Scene: Skipping malformed animation of attribute " + name + " of " + GetTypeName());
            continue;
        }
        animation->SetName(e.attribute("resource").as_string());
        // The saved time must follow, since setting an animation starts it at zero.
        if (SetAttributeAnimation(name, animation, wrapMode, e.attribute("speed").as_float(1.0f)))
            SetAttributeAnimationTime(name, e.attribute("time").as_float(0.0f));
    }
    return true;
}

} // namespace Kelo
