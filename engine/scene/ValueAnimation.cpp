/*
 * Holds a curve of timed values that share one type, samples it at a given time, and loads and
 * saves it as XML. Key frames stay sorted with distinct times, and sampling relies on that: it
 * wraps or clamps the time, finds the two key frames around it, and steps or blends between them.
 * Blending unpacks values to floats and packs the result again, except for quaternions, which are
 * slerped. Spline tangents are a cache that edits mark dirty and the next spline sample rebuilds,
 * so even const sampling can write to the object.
 */
#include "scene/ValueAnimation.h"

#include "core/Context.h"
#include "core/Log.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "math/Color.h"
#include "math/IntVector2.h"
#include "math/MathDefs.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "scene/VariantXML.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>

namespace Kelo
{

namespace
{

// The position of a name is its InterpMethod value: LoadXML casts the index to the enum and
// SaveXML indexes with the enum, so the order must follow it. The null entry ends LoadXML's
// search.
const char* interpNames[] = {"None", "Linear", "Spline", nullptr};

/// Blendable values as up to four floats, so linear and spline blending share one code path.
unsigned ToFloats(const Variant& v, float* out)
{
    switch (v.GetType())
    {
    case VAR_FLOAT:
        out[0] = v.GetFloat();
        return 1;
    case VAR_DOUBLE:
        // Blending works in float, so a double loses precision between key frames. Exactly on a
        // key frame with no blending, the stored value is returned as it is.
        out[0] = static_cast<float>(v.GetDouble());
        return 1;
    case VAR_INT:
        out[0] = static_cast<float>(v.GetInt());
        return 1;
    case VAR_VECTOR2:
    {
        Vector2 x = v.GetVector2();
        out[0] = x.x_, out[1] = x.y_;
        return 2;
    }
    case VAR_INTVECTOR2:
    {
        IntVector2 x = v.GetIntVector2();
        out[0] = static_cast<float>(x.x_), out[1] = static_cast<float>(x.y_);
        return 2;
    }
    case VAR_VECTOR3:
    {
        Vector3 x = v.GetVector3();
        out[0] = x.x_, out[1] = x.y_, out[2] = x.z_;
        return 3;
    }
    case VAR_VECTOR4:
    {
        Vector4 x = v.GetVector4();
        out[0] = x.x_, out[1] = x.y_, out[2] = x.z_, out[3] = x.w_;
        return 4;
    }
    case VAR_COLOR:
    {
        Color x = v.GetColor();
        out[0] = x.r_, out[1] = x.g_, out[2] = x.b_, out[3] = x.a_;
        return 4;
    }
    case VAR_QUATERNION:
    {
        Quaternion x = v.GetQuaternion();
        // The order w, x, y, z must match the constructor call in FromFloats.
        out[0] = x.w_, out[1] = x.x_, out[2] = x.y_, out[3] = x.z_;
        return 4;
    }
    // Zero components tells the caller that the type cannot be blended; out is then not written.
    default:
        return 0;
    }
}

// The inverse of ToFloats: it reads as many floats as that function wrote for the same type, in
// the same order.
Variant FromFloats(VariantType type, const float* f)
{
    switch (type)
    {
    case VAR_FLOAT:
        return Variant(f[0]);
    case VAR_DOUBLE:
        return Variant(static_cast<double>(f[0]));
    case VAR_INT:
        // Rounds to the nearest integer instead of truncating, with halves going away from zero:
        // 2.5 gives 3 and -2.5 gives -3.
        return Variant(static_cast<int>(std::lround(f[0])));
    case VAR_VECTOR2:
        return Variant(Vector2(f[0], f[1]));
    case VAR_INTVECTOR2:
        return Variant(IntVector2(static_cast<int>(std::lround(f[0])), static_cast<int>(std::lround(f[1]))));
    case VAR_VECTOR3:
        return Variant(Vector3(f[0], f[1], f[2]));
    case VAR_VECTOR4:
        return Variant(Vector4(f[0], f[1], f[2], f[3]));
    case VAR_COLOR:
        return Variant(Color(f[0], f[1], f[2], f[3]));
    case VAR_QUATERNION:
        return Variant(Quaternion(f[0], f[1], f[2], f[3]).Normalized());
    default:
        return Variant();
    }
}

} // namespace

ValueAnimation::ValueAnimation(Context* context) : Resource(context) {}

ValueAnimation::~ValueAnimation() = default;

void ValueAnimation::RegisterObject(Context* context) { context->RegisterFactory<ValueAnimation>(); }

// This list must agree with the cases of ToFloats and FromFloats, because types accepted here are
// sent on to the blending code.
bool ValueAnimation::IsInterpolatable(VariantType type)
{
    switch (type)
    {
    case VAR_FLOAT:
    case VAR_DOUBLE:
    case VAR_INT:
    case VAR_VECTOR2:
    case VAR_INTVECTOR2:
    case VAR_VECTOR3:
    case VAR_VECTOR4:
    case VAR_COLOR:
    case VAR_QUATERNION:
        return true;
    default:
        return false;
    }
}

void ValueAnimation::SetInterpolationMethod(InterpMethod method)
{
    interpolationMethod_ = method;
    splineTangentsDirty_ = true;
}

void ValueAnimation::SetSplineTension(float tension)
{
    splineTension_ = tension;
    // The tension is a factor in each stored tangent, so the cached ones no longer fit.
    splineTangentsDirty_ = true;
}

// Key frames share one type, so changing it drops them all and resets the time range. Setting the
// current type again keeps them.
void ValueAnimation::SetValueType(VariantType type)
{
    if (type == valueType_)
        return;
    valueType_ = type;
    keyFrames_.clear();
    beginTime_ = endTime_ = 0.0f;
    splineTangentsDirty_ = true;
}

// Adds or replaces one key frame, keeping the list sorted. A refused key frame leaves the
// animation unchanged.
bool ValueAnimation::SetKeyFrame(float time, const Variant& value)
{
    // NaN passes the test for negative times, so isfinite is needed; a NaN in the list would break
    // the ordering that the binary searches depend on.
    if (value.GetType() == VAR_NONE || time < 0.0f || !std::isfinite(time))
    {
        KELO_LOGERROR("ValueAnimation: invalid key frame at time " + std::to_string(time));
        return false;
    }
    // The first key frame fixes the type when none was set, and later ones must match it exactly,
    // without numeric conversion.
    if (valueType_ == VAR_NONE)
        valueType_ = value.GetType();
    else if (value.GetType() != valueType_)
    {
        KELO_LOGERROR("ValueAnimation: key frame type " + GetVariantTypeName(value.GetType()) +
                      " does not match the animation's " + GetVariantTypeName(valueType_));
        return false;
    }

    // Finds the first key frame later than time, so an equal one can only be just before it. With
    // keys at 0, 1 and 2, time 1 replaces the middle key and 1.5 is inserted before 2.
    auto it = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), time,
                               [](float t, const VAnimKeyFrame& k) { return t < k.time_; });
    // A key frame at an existing time replaces it instead of making a zero-length segment.
    if (it != keyFrames_.begin() && (it - 1)->time_ == time)
        (it - 1)->value_ = value;
    else
        keyFrames_.insert(it, VAnimKeyFrame{time, value});

    beginTime_ = keyFrames_.front().time_;
    endTime_ = keyFrames_.back().time_;
    splineTangentsDirty_ = true;
    return true;
}

bool ValueAnimation::IsValid() const
{
    // One key frame is a valid constant; with more, the range must have a positive length.
    return !keyFrames_.empty() && (keyFrames_.size() == 1 || endTime_ > beginTime_);
}

InterpMethod ValueAnimation::GetEffectiveInterpolationMethod() const
{
    // Types that cannot be blended, such as strings and bools, always step, whatever method was
    // set.
    return IsInterpolatable(valueType_) ? interpolationMethod_ : IM_NONE;
}

float ValueAnimation::WrapTime(float time, WrapMode wrapMode) const
{
    float length = endTime_ - beginTime_;
    // A range of zero length cannot be looped, as fmod by zero gives NaN, so it falls through to
    // the clamp. Wrap modes other than WM_LOOP clamp too.
    if (wrapMode == WM_LOOP && length > 0.0f)
    {
        // fmod keeps the sign of its first argument, so times before the start need one length
        // added. With a range of 1 to 3, time 0 gives -1, then 1, and so returns 2. The end itself
        // wraps to the start: time 3 returns 1.
        float t = std::fmod(time - beginTime_, length);
        if (t < 0.0f)
            t += length;
        return beginTime_ + t;
    }
    return Clamp(time, beginTime_, endTime_);
}

Variant ValueAnimation::Sample(float time, WrapMode wrapMode) const
{
    if (keyFrames_.empty())
        return Variant();
    return GetAnimationValue(WrapTime(time, wrapMode));
}

// Expects a time already wrapped; one outside the range gives the first or last value.
Variant ValueAnimation::GetAnimationValue(float time) const
{
    if (keyFrames_.empty())
        return Variant();
    // This test and the next leave a time strictly between the first and last key frames, so the
    // search below finds a key frame on both sides and neither index can leave the list.
    if (keyFrames_.size() == 1 || time <= beginTime_)
        return keyFrames_.front().value_;
    if (time >= endTime_)
        return keyFrames_.back().value_;

    // Last key frame at or before the time.
    auto it = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), time,
                               [](float t, const VAnimKeyFrame& k) { return t < k.time_; });
    unsigned index2 = static_cast<unsigned>(it - keyFrames_.begin());
    unsigned index1 = index2 - 1;
    const VAnimKeyFrame& k1 = keyFrames_[index1];
    const VAnimKeyFrame& k2 = keyFrames_[index2];

    InterpMethod method = GetEffectiveInterpolationMethod();
    // Stepping holds the earlier value until the next key frame's time is reached.
    if (method == IM_NONE)
        return k1.value_;
    // The position within the segment, from 0 up to but not including 1: keys at 1 and 3 with time
    // 1.5 give 0.25. Distinct key times keep the divisor above zero.
    float t = (time - k1.time_) / (k2.time_ - k1.time_);
    // Quaternions set to spline use LinearValue, which slerps them, since blending their
    // components separately would not follow a rotation.
    if (method == IM_SPLINE && valueType_ != VAR_QUATERNION)
        return SplineValue(index1, index2, t);
    return LinearValue(index1, index2, t);
}

Variant ValueAnimation::LinearValue(unsigned index1, unsigned index2, float t) const
{
    const Variant& a = keyFrames_[index1].value_;
    const Variant& b = keyFrames_[index2].value_;
    if (valueType_ == VAR_QUATERNION)
        return Variant(a.GetQuaternion().Slerp(b.GetQuaternion(), t));
    float fa[4], fb[4], r[4];
    unsigned n = ToFloats(a, fa);
    ToFloats(b, fb);
    // Blends each component on its own. From 10 to 20 at 0.25 the result is 12.5, which an int
    // animation returns as 13.
    for (unsigned i = 0; i < n; ++i)
        r[i] = fa[i] + (fb[i] - fa[i]) * t;
    return FromFloats(valueType_, r);
}

// Rebuilds one tangent per key frame from its neighbours' values, scaled by the tension. Key times
// play no part. For open float keys 0, 10 and 30 with tension 0.5, the tangents are 5, 15 and 10.
void ValueAnimation::UpdateSplineTangents() const
{
    splineTangentsDirty_ = false;
    splineTangents_.assign(keyFrames_.size(), Variant());
    size_t n = keyFrames_.size();
    if (n < 2)
        return;
    // A closed loop (last value equals the first) wraps its end tangents so the seam is smooth.
    bool closed = n > 2 && keyFrames_.front().value_ == keyFrames_.back().value_;
    for (size_t i = 0; i < n; ++i)
    {
        // At an open end the key frame stands in for its missing neighbour, giving a one-sided
        // difference. In a closed loop of four, keys 0 and 3 both use 2 as previous and 1 as next,
        // skipping the duplicate, and so get equal tangents.
        size_t prev, next;
        if (i == 0)
            prev = closed ? n - 2 : 0;
        else
            prev = i - 1;
        if (i == n - 1)
            next = closed ? 1 : n - 1;
        else
            next = i + 1;
        float fp[4], fn[4], m[4];
        unsigned count = ToFloats(keyFrames_[prev].value_, fp);
        ToFloats(keyFrames_[next].value_, fn);
        for (unsigned c = 0; c < count; ++c)
            m[c] = splineTension_ * (fn[c] - fp[c]);
        // Tangents keep the float form; stored as Vector4 regardless of the value type.
        splineTangents_[i] = Variant(Vector4(m[0], count > 1 ? m[1] : 0.0f, count > 2 ? m[2] : 0.0f,
                                             count > 3 ? m[3] : 0.0f));
    }
}

Variant ValueAnimation::SplineValue(unsigned index1, unsigned index2, float t) const
{
    // Edits just set the flag, so a run of SetKeyFrame calls costs one rebuild, here at the next
    // spline sample.
    if (splineTangentsDirty_)
        UpdateSplineTangents();
    float p1[4], p2[4], r[4];
    unsigned n = ToFloats(keyFrames_[index1].value_, p1);
    ToFloats(keyFrames_[index2].value_, p2);
    Vector4 m1 = splineTangents_[index1].GetVector4();
    Vector4 m2 = splineTangents_[index2].GetVector4();
    const float* t1 = &m1.x_;
    const float* t2 = &m2.x_;

    // Cubic Hermite basis.
    float tt = t * t, ttt = tt * t;
    // The weights make the curve pass through p1 at t 0 and approach p2 as t nears 1. At 0.5 they
    // are 0.5, 0.125, 0.5 and -0.125, so values 0 and 10 with tangents 5 and 15 give 3.75.
    float h00 = 2.0f * ttt - 3.0f * tt + 1.0f;
    float h10 = ttt - 2.0f * tt + t;
    float h01 = -2.0f * ttt + 3.0f * tt;
    float h11 = ttt - tt;
    for (unsigned i = 0; i < n; ++i)
        r[i] = h00 * p1[i] + h10 * t1[i] + h01 * p2[i] + h11 * t2[i];
    return FromFloats(valueType_, r);
}

bool ValueAnimation::BeginLoad(Deserializer& source)
{
    std::vector<unsigned char> bytes = source.ReadAll();
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result)
    {
        KELO_LOGERROR("Scene: Could not parse value animation " + source.GetName() + ": " + result.description());
        return false;
    }
    pugi::xml_node root = doc.child("valueanimation");
    if (!root)
    {
        KELO_LOGERROR("Scene: Value animation " + source.GetName() + " has no valueanimation element");
        return false;
    }
    return LoadXML(root);
}

bool ValueAnimation::Save(Serializer& dest) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("valueanimation");
    if (!SaveXML(root))
        return false;
    std::ostringstream out;
    doc.save(out, "\t");
    std::string text = out.str();
    // A short write counts as failure, so true means the whole text was accepted by the
    // serializer.
    return dest.Write(text.data(), static_cast<unsigned>(text.size())) == text.size();
}

bool ValueAnimation::LoadXML(const pugi::xml_node& source)
{
    // Parse into locals first so a bad key frame leaves the animation as it was.
    InterpMethod method = IM_LINEAR;
    // A missing method means Linear and a missing tension means 0.5, but an unknown method name or
    // a missing value type fails the load.
    std::string methodName = source.attribute("interpolationmethod").as_string("Linear");
    bool found = false;
    for (int i = 0; interpNames[i]; ++i)
    {
        if (methodName == interpNames[i])
        {
            method = static_cast<InterpMethod>(i);
            found = true;
        }
    }
    if (!found)
    {
        KELO_LOGERROR("Value animation: unknown interpolation method " + methodName);
        return false;
    }
    float tension = source.attribute("splinetension").as_float(0.5f);
    VariantType type = GetVariantTypeFromName(source.attribute("valuetype").as_string());
    if (type == VAR_NONE)
    {
        KELO_LOGERROR("Value animation: missing or unknown valuetype");
        return false;
    }
    std::vector<std::pair<float, Variant>> frames;
    for (pugi::xml_node k = source.child("keyframe"); k; k = k.next_sibling("keyframe"))
    {
        Variant value;
        // An absent time is an error instead of being read as 0, which could silently replace a
        // real key frame at the start.
        if (!k.attribute("time") || !VariantFromXMLText(type, k.attribute("value").as_string(), value))
        {
            KELO_LOGERROR("Value animation: malformed key frame");
            return false;
        }
        frames.emplace_back(k.attribute("time").as_float(), value);
    }

    keyFrames_.clear();
    // The type is set before the key frames go in, so SetKeyFrame checks against the new type, and
    // an animation without key frames still keeps it.
    valueType_ = type;
    interpolationMethod_ = method;
    splineTension_ = tension;
    beginTime_ = endTime_ = 0.0f;
    splineTangentsDirty_ = true;
    // SetKeyFrame sorts as it inserts, so the file may list key frames in any order; of two with
    // the same time, the later one in the file wins.
    for (auto& [t, v] : frames)
        SetKeyFrame(t, v);
    return true;
}

bool ValueAnimation::SaveXML(pugi::xml_node& dest) const
{
    // Saves the method that was set, not the effective one, so the choice survives for types that
    // cannot be blended.
    dest.append_attribute("interpolationmethod") = interpNames[interpolationMethod_];
    if (interpolationMethod_ == IM_SPLINE)
        dest.append_attribute("splinetension") = Variant(splineTension_).ToString().c_str();
    dest.append_attribute("valuetype") = GetVariantTypeName(valueType_).c_str();
    for (const VAnimKeyFrame& k : keyFrames_)
    {
        pugi::xml_node e = dest.append_child("keyframe");
        e.append_attribute("time") = Variant(k.time_).ToString().c_str();
        e.append_attribute("value") = VariantToXMLText(k.value_).c_str();
    }
    return true;
}

} // namespace Kelo
