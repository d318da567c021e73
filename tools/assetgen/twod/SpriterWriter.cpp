/*
 * Turns a rig of bones, parts and keyed poses into the text of a Spriter .scml document. RestKey
 * makes a neutral key sized to the rig's bones, the caller edits its offsets, and ToScml joins
 * these to the rest pose as it writes. Ids in the output are positions in the rig's vectors, so
 * their order is what ties files, bones, parts and timelines together. Files, bones and parts must
 * therefore be in their final order before ToScml runs.
 */
#include "SpriterWriter.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace Kelo::AssetGen
{

namespace
{
// Keeps four significant digits, so a pivot of 10/96 becomes 0.1042. From 10000 up the result
// switches to exponent form.
std::string Num(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

/// Angles as Spriter writes them, in [0, 360).
float NormalizeAngle(float degrees)
{
    // fmod keeps the sign of its input, so -150 stays -150 here and the next line lifts it to 210.
    float a = std::fmod(degrees, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

// The result starts with a space so that it can follow the last attribute of an open key tag.
// Linear or empty gives nothing, "instant" the type alone, "quadratic" adds c1, and "cubic" adds
// c1 and c2.
std::string CurveAttributes(const SpriterRig::Key& key)
{
    if (key.curve_ == "linear" || key.curve_.empty())
        return "";
    std::string text = " curve_type=\"" + key.curve_ + "\"";
    if (key.curve_ == "quadratic" || key.curve_ == "cubic")
        text += " c1=\"" + Num(key.c1_) + "\"";
    if (key.curve_ == "cubic")
        text += " c2=\"" + Num(key.c2_) + "\"";
    return text;
}
} // namespace

SpriterRig::Key SpriterRig::RestKey(int timeMs, const std::string& curve, float c1, float c2) const
{
    Key key;
    key.timeMs_ = timeMs;
    key.curve_ = curve;
    key.c1_ = c1;
    key.c2_ = c2;
    // One default state per bone: no offset, scale and alpha 1. ToScml indexes this by bone
    // without a check, so bones_ must be complete before a key is made.
    key.bones_.resize(bones_.size());
    return key;
}

// Names go into the attributes unescaped, so they must already be valid XML attribute text.
std::string SpriterRig::ToScml() const
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<spriter_data scml_version=\"1.0\" generator=\"kelo-assetgen\" generator_version=\"1\">\n";
    out << "  <folder id=\"0\">\n";
    for (size_t i = 0; i < files_.size(); ++i)
    {
        const File& f = files_[i];
        out << "    <file id=\"" << i << "\" name=\"" << f.name_ << "\" width=\"" << f.width_ << "\" height=\""
            << f.height_ << "\" pivot_x=\"" << Num(f.pivotX_) << "\" pivot_y=\"" << Num(f.pivotY_) << "\"/>\n";
    }
    out << "  </folder>\n";
    out << "  <entity id=\"0\" name=\"" << entityName_ << "\">\n";
    const size_t numBones = bones_.size();
    for (size_t a = 0; a < animations_.size(); ++a)
    {
        const Animation& anim = animations_[a];
        out << "    <animation id=\"" << a << "\" name=\"" << anim.name_ << "\" length=\"" << anim.lengthMs_ << "\"";
        if (!anim.looping_)
            out << " looping=\"false\"";
        out << ">\n      <mainline>\n";
        for (size_t k = 0; k < anim.keys_.size(); ++k)
        {
            out << "        <key id=\"" << k << "\" time=\"" << anim.keys_[k].timeMs_ << "\">\n";
            // Key k of the mainline points at key k of each timeline, which works because the
            // timelines all take their times from the same keys.
            for (size_t b = 0; b < numBones; ++b)
            {
                out << "          <bone_ref id=\"" << b << "\"";
                if (bones_[b].parent_ >= 0)
                    out << " parent=\"" << bones_[b].parent_ << "\"";
                out << " timeline=\"" << b << "\" key=\"" << k << "\"/>\n";
            }
            // Part timelines are numbered after the bones': with 9 bones, part 0 is timeline 9.
            // The timeline ids written further down must use the same offset.
            for (size_t p = 0; p < parts_.size(); ++p)
                out << "          <object_ref id=\"" << p << "\" parent=\"" << parts_[p].bone_ << "\" timeline=\""
                    << numBones + p << "\" key=\"" << k << "\" z_index=\"" << parts_[p].zIndex_ << "\"/>\n";
            out << "        </key>\n";
        }
        out << "      </mainline>\n";
        for (size_t b = 0; b < numBones; ++b)
        {
            const Bone& bone = bones_[b];
            out << "      <timeline id=\"" << b << "\" name=\"" << bone.name_ << "\" object_type=\"bone\">\n";
            for (size_t k = 0; k < anim.keys_.size(); ++k)
            {
                const Key& key = anim.keys_[k];
                const BoneState& s = key.bones_[b];
                const float angle = NormalizeAngle(bone.angle_ + s.dAngle_);
                int spin = s.spin_;
                if (spin == 0)
                {
                    // The next key (the first again after the last) decides the shorter turn.
                    const Key& next = anim.keys_[(k + 1) % anim.keys_.size()];
                    // Both angles lie in [0, 360), so a small turn across zero looks large: from 0
                    // to -2 gives 358 - 0 = 358, which wraps to -2 and a clockwise spin.
                    float delta = NormalizeAngle(bone.angle_ + next.bones_[b].dAngle_) - angle;
                    if (delta > 180.0f)
                        delta -= 360.0f;
                    else if (delta < -180.0f)
                        delta += 360.0f;
                    // No change, or a half turn of +180, counts as counter-clockwise.
                    spin = delta < 0.0f ? -1 : 1;
                }
                out << "        <key id=\"" << k << "\" time=\"" << key.timeMs_ << "\"";
                if (spin != 1)
                    out << " spin=\"" << spin << "\"";
                out << CurveAttributes(key) << ">\n";
                // Offsets add to the rest position, while scale and alpha are written as the state
                // gives them, one scale serving both axes.
                out << "          <bone x=\"" << Num(bone.x_ + s.dx_) << "\" y=\"" << Num(bone.y_ + s.dy_)
                    << "\" angle=\"" << Num(angle) << "\" scale_x=\"" << Num(s.scale_) << "\" scale_y=\""
                    << Num(s.scale_) << "\" a=\"" << Num(s.alpha_) << "\"/>\n";
                out << "        </key>\n";
            }
            out << "      </timeline>\n";
        }
        for (size_t p = 0; p < parts_.size(); ++p)
        {
            const Part& part = parts_[p];
            out << "      <timeline id=\"" << numBones + p << "\" name=\"" << part.name_ << "\">\n";
            for (size_t k = 0; k < anim.keys_.size(); ++k)
            {
                // If a part is listed twice, the last entry wins.
                float scaleX = 1.0f;
                for (const auto& [index, value] : anim.keys_[k].partScaleX_)
                    if (index == (int)p)
                        scaleX = value;
                out << "        <key id=\"" << k << "\" time=\"" << anim.keys_[k].timeMs_ << "\""
                    << CurveAttributes(anim.keys_[k]) << ">\n";
                out << "          <object folder=\"0\" file=\"" << part.file_ << "\" x=\"" << Num(part.x_) << "\" y=\""
                    << Num(part.y_) << "\" angle=\"" << Num(part.angle_) << "\" scale_x=\"" << Num(scaleX) << "\"/>\n";
                out << "        </key>\n";
            }
            out << "      </timeline>\n";
        }
        out << "    </animation>\n";
    }
    out << "  </entity>\n</spriter_data>\n";
    return out.str();
}

} // namespace Kelo::AssetGen
