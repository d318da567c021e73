// The 2D samples' assets: the aster sprite, the gold icon's and the imp's Spriter sets.

#include "../Generators.h"
#include "../common/FileOut.h"
#include "Painters2D.h"
#include "SpriterWriter.h"

namespace Kelo::AssetGen
{

namespace
{
using Rig = SpriterRig;

bool WritePart(const std::string& path, const Canvas& canvas, Rig& rig, const std::string& name, float pivotX,
               float pivotY)
{
    rig.files_.push_back(Rig::File{name, canvas.Width(), canvas.Height(), pivotX, pivotY});
    return SaveCanvasPng(canvas, path + name, 4);
}

/// Bone indices of the imp.
enum ImpBone
{
    HIP,
    TORSO,
    HEAD,
    ARM_BACK,
    ARM_FRONT,
    LEG_BACK,
    LEG_FRONT,
    WING,
    TAIL
};

/// Changes to the rest pose, given as a list of (bone, angle) turns plus moves of the hip.
struct PoseEdit
{
    PoseEdit(std::vector<std::pair<ImpBone, float>> turns = {}, float hipX = 0.0f, float hipY = 0.0f,
             float alpha = 1.0f, float scale = 1.0f)
        : turns_(std::move(turns)), hipX_(hipX), hipY_(hipY), alpha_(alpha), scale_(scale)
    {
    }
    std::vector<std::pair<ImpBone, float>> turns_;
    float hipX_, hipY_;
    float alpha_, scale_;
    std::vector<std::pair<ImpBone, int>> spins_;
};

Rig::Key ImpKey(const Rig& rig, int timeMs, const PoseEdit& edit, const std::string& curve = "linear", float c1 = 0.0f,
                float c2 = 0.0f)
{
    Rig::Key key = rig.RestKey(timeMs, curve, c1, c2);
    for (const auto& [bone, angle] : edit.turns_)
        key.bones_[bone].dAngle_ += angle;
    for (const auto& [bone, spin] : edit.spins_)
        key.bones_[bone].spin_ = spin;
    key.bones_[HIP].dx_ = edit.hipX_;
    key.bones_[HIP].dy_ = edit.hipY_;
    key.bones_[HIP].alpha_ = edit.alpha_;
    key.bones_[HIP].scale_ = edit.scale_;
    return key;
}

bool GenerateImp(const std::string& dataDir)
{
    const std::string dir = dataDir + "Kelo2D/imp/";
    Rig rig;
    rig.entityName_ = "imp";
    bool ok = true;
    // Pivots are the joints, measured from the image's bottom left as Spriter does.
    ok &= WritePart(dir, PaintImpBody(), rig, "body.png", 0.5f, 10.0f / 96.0f);
    ok &= WritePart(dir, PaintImpHead(), rig, "head.png", 40.0f / 96.0f, 8.0f / 88.0f);
    ok &= WritePart(dir, PaintImpArm(), rig, "arm.png", 0.5f, 64.0f / 72.0f);
    ok &= WritePart(dir, PaintImpLeg(), rig, "leg.png", 16.0f / 44.0f, 64.0f / 72.0f);
    ok &= WritePart(dir, PaintImpWing(), rig, "wing.png", 72.0f / 84.0f, 12.0f / 72.0f);
    ok &= WritePart(dir, PaintImpTail(), rig, "tail.png", 84.0f / 88.0f, 14.0f / 32.0f);
    enum File
    {
        BODY,
        HEAD_FILE,
        ARM,
        LEG,
        WING_FILE,
        TAIL_FILE
    };

    // Facing right, about 2.3 world units tall, its hips just above the origin (the feet 0.34 below), so that it stands
    // in the middle and falls above the instructions.
    rig.bones_ = {
        {"hip", -1, 0.0f, 30.0f, 0.0f},           {"torso", HIP, 0.0f, 0.0f, 0.0f},
        {"head", TORSO, 2.0f, 80.0f, 0.0f},       {"arm_back", TORSO, -8.0f, 68.0f, 0.0f},
        {"arm_front", TORSO, 10.0f, 66.0f, 0.0f}, {"leg_back", HIP, -10.0f, 8.0f, 0.0f},
        {"leg_front", HIP, 10.0f, 8.0f, 0.0f},    {"wing", TORSO, -18.0f, 62.0f, 0.0f},
        {"tail", HIP, -22.0f, 14.0f, 0.0f},
    };
    rig.parts_ = {
        {"wing", WING_FILE, WING, 0, 0, 0, 0},   {"tail", TAIL_FILE, TAIL, 0, 0, 0, 1},
        {"arm_back", ARM, ARM_BACK, 0, 0, 0, 2}, {"leg_back", LEG, LEG_BACK, 0, 0, 0, 3},
        {"body", BODY, TORSO, 0, 0, 0, 4},       {"leg_front", LEG, LEG_FRONT, 0, 0, 0, 5},
        {"head", HEAD_FILE, HEAD, 0, 0, 0, 6},   {"arm_front", ARM, ARM_FRONT, 0, 0, 0, 7},
    };

    const std::string ease = "cubic"; // with c1 = 0, c2 = 1 a smooth step
    auto smooth = [&](int t, const PoseEdit& e) { return ImpKey(rig, t, e, ease, 0.0f, 1.0f); };

    // Breathing: the hip sinks a little, wing and tail sway.
    rig.animations_.push_back(
        {"idle",
         1000,
         true,
         {smooth(0, {{{ARM_FRONT, 4}, {ARM_BACK, -4}}}),
          smooth(500,
                 {{{TORSO, -2}, {HEAD, 4}, {ARM_FRONT, -4}, {ARM_BACK, 4}, {WING, 18}, {TAIL, 8}}, 0.0f, -3.0f})}});

    // Legs and arms swing in opposition, leaning forward, bobbing twice per cycle.
    const PoseEdit stride1{{{LEG_FRONT, 40},
                            {LEG_BACK, -40},
                            {ARM_FRONT, -35},
                            {ARM_BACK, 35},
                            {TORSO, -12},
                            {WING, 25},
                            {TAIL, 10},
                            {HEAD, 6}}};
    const PoseEdit pass1{{{TORSO, -14}, {WING, -10}, {HEAD, 6}}, 0.0f, 6.0f};
    const PoseEdit stride2{{{LEG_FRONT, -40},
                            {LEG_BACK, 40},
                            {ARM_FRONT, 35},
                            {ARM_BACK, -35},
                            {TORSO, -12},
                            {WING, 25},
                            {TAIL, -6},
                            {HEAD, 6}}};
    rig.animations_.push_back(
        {"run",
         600,
         true,
         {ImpKey(rig, 0, stride1), ImpKey(rig, 150, pass1), ImpKey(rig, 300, stride2), ImpKey(rig, 450, pass1)}});

    // Wind up behind the head, then an overhand claw swipe: the arm turns clockwise over the top.
    PoseEdit windUp{{{ARM_FRONT, -150}, {ARM_BACK, -30}, {TORSO, 10}, {HEAD, 8}, {LEG_FRONT, 15}, {LEG_BACK, -10}}};
    windUp.spins_ = {{ARM_FRONT, -1}};
    const PoseEdit strike{
        {{ARM_FRONT, 100}, {ARM_BACK, 20}, {TORSO, -18}, {HEAD, -8}, {LEG_FRONT, 25}, {LEG_BACK, -25}, {WING, 30}},
        8.0f};
    PoseEdit ready{{{ARM_FRONT, 10}}};
    ready.spins_ = {{ARM_FRONT, -1}};
    rig.animations_.push_back(
        {"attack",
         700,
         true,
         {ImpKey(rig, 0, ready), smooth(250, windUp), ImpKey(rig, 380, strike), smooth(520, {{{ARM_FRONT, 10}}})}});

    // Knocked back: a sharp jolt (quadratic ease-out), then it steadies itself.
    rig.animations_.push_back(
        {"hit",
         500,
         true,
         {ImpKey(rig, 0, {}, "quadratic", 1.0f),
          ImpKey(
              rig, 100,
              {{{TORSO, 22}, {HEAD, 25}, {ARM_FRONT, -60}, {ARM_BACK, -50}, {LEG_FRONT, 20}, {WING, -20}, {TAIL, 20}},
               -14.0f},
              "quadratic", 1.0f),
          smooth(300, {{{TORSO, 8}, {HEAD, 10}, {ARM_FRONT, -20}, {ARM_BACK, -20}}, -6.0f})}});

    // Falls over backwards and lies on its back.
    rig.animations_.push_back(
        {"dead",
         1400,
         false,
         {smooth(0, {}),
          ImpKey(rig, 300, {{{HIP, 20}, {HEAD, 20}, {ARM_FRONT, -40}, {ARM_BACK, -30}, {LEG_FRONT, 30}}, -8.0f}),
          ImpKey(
              rig, 700,
              {{{HIP, 85}, {HEAD, 15}, {ARM_FRONT, -70}, {ARM_BACK, -70}, {LEG_FRONT, 60}, {LEG_BACK, 30}, {WING, -30}},
               -30.0f,
               -44.0f},
              "quadratic", 0.2f),
          ImpKey(
              rig, 1000,
              {{{HIP, 90}, {HEAD, 10}, {ARM_FRONT, -80}, {ARM_BACK, -80}, {LEG_FRONT, 50}, {LEG_BACK, 25}, {WING, -30}},
               -34.0f,
               -48.0f})}});

    // Knees give, then it topples forward onto its face, arms flung ahead.
    rig.animations_.push_back(
        {"dead2",
         1400,
         false,
         {smooth(0, {}), smooth(250, {{{LEG_FRONT, -30}, {LEG_BACK, 20}, {TORSO, -25}, {HEAD, -20}}, 0.0f, -10.0f}),
          ImpKey(rig, 600, {{{HIP, -80}, {ARM_FRONT, 120}, {ARM_BACK, 110}, {HEAD, -10}, {WING, 20}}, 24.0f, -40.0f},
                 "quadratic", 0.2f),
          ImpKey(rig, 900, {{{HIP, -90}, {ARM_FRONT, 150}, {ARM_BACK, 140}, {HEAD, 5}, {WING, 25}}, 28.0f, -46.0f})}});

    // Slumps to its knees and fades away, shrinking.
    PoseEdit slump{
        {{LEG_FRONT, -50}, {LEG_BACK, 50}, {TORSO, -20}, {HEAD, -30}, {ARM_FRONT, 40}, {ARM_BACK, -40}}, 0.0f, -16.0f};
    PoseEdit fading{
        {{LEG_FRONT, -60}, {LEG_BACK, 60}, {TORSO, -40}, {HEAD, -40}, {ARM_FRONT, 20}, {ARM_BACK, -20}, {WING, -40}},
        0.0f,
        -30.0f,
        0.4f,
        0.9f};
    PoseEdit gone = fading;
    gone.hipY_ = -34.0f;
    gone.alpha_ = 0.0f;
    gone.scale_ = 0.7f;
    rig.animations_.push_back(
        {"dead3", 1600, false, {smooth(0, {}), smooth(300, slump), ImpKey(rig, 900, fading), ImpKey(rig, 1300, gone)}});

    ok &= WriteFileBytes(dir + "imp.scml", rig.ToScml().data(), rig.ToScml().size());
    return ok;
}

bool GenerateGoldIcon(const std::string& dataDir)
{
    const std::string dir = dataDir + "Kelo2D/";
    Rig rig;
    rig.entityName_ = "GoldIcon";
    bool ok = true;
    ok &= WritePart(dir, PaintCoin(96), rig, "GoldIcon/coin.png", 0.5f, 0.5f);
    ok &= WritePart(dir, PaintSparkle(48), rig, "GoldIcon/sparkle.png", 0.5f, 0.5f);
    rig.bones_ = {{"root", -1, 0.0f, 0.0f, 0.0f}, {"glint", 0, 26.0f, 26.0f, 0.0f}};
    rig.parts_ = {{"coin", 0, 0, 0, 0, 0, 0}, {"sparkle", 1, 1, 0, 0, 0, 1}};

    // The coin turns (its width shrinks to the rim and back) while bobbing; the glint flares and turns.
    auto key = [&](int t, float coinWidth, float bob, float glintAlpha, float glintAngle, float glintScale)
    {
        Rig::Key k = rig.RestKey(t, "cubic", 0.0f, 1.0f);
        k.bones_[0].dy_ = bob;
        k.bones_[1].alpha_ = glintAlpha;
        k.bones_[1].dAngle_ = glintAngle;
        k.bones_[1].scale_ = glintScale;
        k.partScaleX_ = {{0, coinWidth}};
        return k;
    };
    rig.animations_.push_back({"idle",
                               1200,
                               true,
                               {key(0, 1.0f, 0.0f, 0.0f, 0.0f, 0.4f), key(300, 0.15f, 6.0f, 0.2f, 20.0f, 0.6f),
                                key(600, 1.0f, 0.0f, 1.0f, 45.0f, 1.0f), key(900, 0.15f, 6.0f, 0.3f, 90.0f, 0.6f)}});
    ok &= WriteFileBytes(dir + "GoldIcon.scml", rig.ToScml().data(), rig.ToScml().size());
    return ok;
}
} // namespace

bool GenerateSprites2D(const std::string& dataDir)
{
    bool ok = SaveCanvasPng(PaintAster(128), dataDir + "Kelo2D/Aster.png", 4);
    ok &= GenerateGoldIcon(dataDir);
    ok &= GenerateImp(dataDir);
    return ok;
}

} // namespace Kelo::AssetGen
