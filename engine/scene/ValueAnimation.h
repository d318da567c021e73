#pragma once

#include "core/Variant.h"
#include "resource/Resource.h"
#include "resource/XMLForward.h"

#include <vector>

namespace Kelo
{

/// How values between key frames are found.
enum InterpMethod
{
    /// Hold the value of the last key frame reached (the only choice for text, bools, references).
    IM_NONE = 0,
    IM_LINEAR,
    /// Cardinal-type spline through the key frames (see SetSplineTension).
    IM_SPLINE,
};

/// What happens past the last key frame.
enum WrapMode
{
    /// Start again at the first key frame.
    WM_LOOP = 0,
    /// Play to the end, write the last value, then stop (the animation is removed from its object).
    WM_ONCE,
    /// Keep writing the last value.
    WM_CLAMP,
};

struct VAnimKeyFrame
{
    float time_{};
    Variant value_;
};

/// Key-framed animation of one value, a resource so it can be shared and loaded from XML.
class ValueAnimation : public Resource
{
    KELO_OBJECT(ValueAnimation, Resource);

public:
    explicit ValueAnimation(Context* context);
    ~ValueAnimation() override;

    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool Save(Serializer& dest) const override;
    bool LoadXML(const pugi::xml_node& source);
    bool SaveXML(pugi::xml_node& dest) const;

    void SetInterpolationMethod(InterpMethod method);
    /// Tangent at a key frame = tension * (next value - previous value); 0.5 gives Catmull-Rom.
    void SetSplineTension(float tension);
    /// Set the value type; clears existing key frames when it changes.
    void SetValueType(VariantType type);
    /// Add a key frame (kept sorted by time). The first key frame fixes the value type; a value
    /// of another type or a negative time is rejected.
    bool SetKeyFrame(float time, const Variant& value);

    bool IsValid() const;
    InterpMethod GetInterpolationMethod() const { return interpolationMethod_; }
    /// The method actually used: IM_NONE for types that cannot be blended.
    InterpMethod GetEffectiveInterpolationMethod() const;
    float GetSplineTension() const { return splineTension_; }
    VariantType GetValueType() const { return valueType_; }
    float GetBeginTime() const { return beginTime_; }
    float GetEndTime() const { return endTime_; }
    const std::vector<VAnimKeyFrame>& GetKeyFrames() const { return keyFrames_; }

    /// Value at an animation time already inside [begin, end] (clamped otherwise).
    Variant GetAnimationValue(float time) const;
    /// Value at any time t under a wrap mode: WM_LOOP wraps t into the cycle, WM_ONCE and WM_CLAMP
    /// clamp it. Handy for objects that run their own clock (materials, UI).
    Variant Sample(float time, WrapMode wrapMode) const;
    /// Map a free-running time into the animation's time range for a wrap mode.
    float WrapTime(float time, WrapMode wrapMode) const;

    /// Whether values of this type can be blended (linear or spline).
    static bool IsInterpolatable(VariantType type);

private:
    Variant LinearValue(unsigned index1, unsigned index2, float t) const;
    Variant SplineValue(unsigned index1, unsigned index2, float t) const;
    void UpdateSplineTangents() const;

    InterpMethod interpolationMethod_{IM_LINEAR};
    float splineTension_{0.5f};
    VariantType valueType_{};
    float beginTime_{};
    float endTime_{};
    std::vector<VAnimKeyFrame> keyFrames_;
    mutable std::vector<Variant> splineTangents_;
    mutable bool splineTangentsDirty_{true};
};

} // namespace Kelo
