#include "models/WalkCycle.h"

#include "math/MathDefs.h"

#include <algorithm>
#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

// Gait timing as fractions of the cycle; each foot's cycle starts at its heel strike, the right foot
// half a cycle after the left.
constexpr float DUTY = 0.56f;      // part of the cycle a foot is on the ground
constexpr float HEEL_ROLL = 0.09f; // heel strike until the sole is flat
constexpr float TOE_ROLL = 0.30f;  // from here the heel lifts and the foot rolls over the ball
constexpr float HEEL_STRIKE_PITCH = 20.0f;
constexpr float TOE_OFF_PITCH = -38.0f;
constexpr float SWING_LIFT = 0.07f;
// Ground contact points relative to the ankle with the foot flat.
const Vector3 HEEL_CONTACT(0.0f, -0.08f, -0.075f);
const Vector3 BALL_CONTACT(0.0f, -0.08f, 0.12f);
// Legs never quite straighten: a locked knee would pop when interpolated.
constexpr float REACH = 0.99f;
// The pelvis stays at least this far below its bind height, keeping a soft knee at mid-stance.
constexpr float PELVIS_DROP = 0.035f;

constexpr float PELVIS_YAW = 5.0f;
constexpr float PELVIS_ROLL = 3.0f;
constexpr float SPINE_LEAN = 4.0f;
constexpr float ARM_SWING = 22.0f;
constexpr float ELBOW_BEND = 14.0f;
constexpr float ELBOW_SWING_BEND = 10.0f;

float SmoothStep01(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

float Wrap(float x)
{
    x = std::fmod(x, 1.0f);
    return x < 0.0f ? x + 1.0f : x;
}

/// Toe up by `pitch` degrees (negative: heel up), about the model's lateral axis.
Quaternion FootPitch(float pitch)
{
    return Quaternion(-pitch, Vector3::RIGHT);
}

struct Leg
{
    unsigned thigh, calf, foot;
    float phase;
};

/// Everything about the gait that does not depend on time, worked out once.
class WalkDesign
{
public:
    explicit WalkDesign(const Rig& rig) : rig_(rig)
    {
        pelvis_ = rig.Find("Bip01_Pelvis");
        spine_ = rig.Find("Bip01_Spine");
        spine1_ = rig.Find("Bip01_Spine1");
        neck_ = rig.Find("Bip01_Neck");
        head_ = rig.Find("Bip01_Head");
        legs_[0] = {rig.Find("Bip01_L_Thigh"), rig.Find("Bip01_L_Calf"), rig.Find("Bip01_L_Foot"), 0.0f};
        legs_[1] = {rig.Find("Bip01_R_Thigh"), rig.Find("Bip01_R_Calf"), rig.Find("Bip01_R_Foot"), 0.5f};
        thighLength_ = rig.LocalPosition(legs_[0].calf).Length();
        calfLength_ = rig.LocalPosition(legs_[0].foot).Length();
        BalanceStance();
        FitPelvisHeight();
    }

    Pose Sample(float time) const;

private:
    /// Foot pitch at a cycle fraction of that foot.
    float Pitch(float tau) const
    {
        if (tau < HEEL_ROLL)
            return HEEL_STRIKE_PITCH * (1.0f - SmoothStep01(tau / HEEL_ROLL));
        if (tau < TOE_ROLL)
            return 0.0f;
        if (tau < DUTY)
            return TOE_OFF_PITCH * SmoothStep01((tau - TOE_ROLL) / (DUTY - TOE_ROLL));
        return Lerp(TOE_OFF_PITCH, HEEL_STRIKE_PITCH, SmoothStep01((tau - DUTY) / (1.0f - DUTY)));
    }

    /// Ankle position on the ground during stance (x left to the caller). The sole rides a belt moving
    /// backwards at WALK_SPEED and rolls over the heel, then the ball, without slipping.
    Vector3 StanceAnkle(float tau) const
    {
        float z = stanceStart_ - WALK_SPEED * WALK_CYCLE * tau;
        float pitch = Pitch(tau);
        Vector3 pivot = pitch > 0.0f ? HEEL_CONTACT : BALL_CONTACT;
        Vector3 ground(0.0f, 0.0f, z + pivot.z_);
        return ground + FootPitch(pitch) * (-pivot);
    }

    Vector3 Ankle(float tau) const
    {
        if (tau <= DUTY)
            return StanceAnkle(tau);
        // Swing: a cubic that leaves and meets the stance path with its velocity, lifted in the middle.
        const float eps = 1e-4f;
        float duration = (1.0f - DUTY) * WALK_CYCLE;
        Vector3 p0 = StanceAnkle(DUTY), p1 = StanceAnkle(0.0f);
        Vector3 v0 = (StanceAnkle(DUTY) - StanceAnkle(DUTY - eps)) / (eps * WALK_CYCLE);
        Vector3 v1 = (StanceAnkle(eps) - StanceAnkle(0.0f)) / (eps * WALK_CYCLE);
        float u = (tau - DUTY) / (1.0f - DUTY);
        float u2 = u * u, u3 = u2 * u;
        Vector3 p = p0 * (2 * u3 - 3 * u2 + 1) + v0 * (duration * (u3 - 2 * u2 + u)) + p1 * (-2 * u3 + 3 * u2) +
                    v1 * (duration * (u3 - u2));
        p.y_ += SWING_LIFT * std::sin(float(M_PI) * u);
        return p;
    }

    Quaternion PelvisRotation(float t) const
    {
        float yaw = PELVIS_YAW * std::cos(2.0f * float(M_PI) * t / WALK_CYCLE);
        float roll = -PELVIS_ROLL * std::sin(2.0f * float(M_PI) * t / WALK_CYCLE);
        return Quaternion(yaw, Vector3::UP) * Quaternion(roll, Vector3::FORWARD) * rig_.GetBone(pelvis_).rotation;
    }

    Vector3 HipOffset(const Quaternion& pelvisRotation, const Leg& leg) const
    {
        return pelvisRotation * rig_.LocalPosition(leg.thigh);
    }

    /// Highest pelvis that lets a planted foot reach the ground.
    float PelvisLimit(float t) const
    {
        float limit = rig_.GetBone(pelvis_).position.y_ - PELVIS_DROP;
        Quaternion rot = PelvisRotation(t);
        for (const Leg& leg : legs_)
        {
            float tau = Wrap(t / WALK_CYCLE - leg.phase);
            if (tau > DUTY)
                continue;
            Vector3 hip = HipOffset(rot, leg);
            Vector3 ankle = StanceAnkle(tau);
            ankle.x_ = hip.x_;
            float reach = REACH * (thighLength_ + calfLength_);
            float dz = ankle.z_ - hip.z_;
            float dy = std::sqrt(std::max(reach * reach - dz * dz, 0.0f));
            limit = std::min(limit, ankle.y_ + dy - hip.y_);
        }
        return limit;
    }

    /// Place the stance so the foot is as hard to reach at heel strike as at toe off.
    void BalanceStance()
    {
        float lo = -1.0f, hi = 2.0f;
        for (int i = 0; i < 60; ++i)
        {
            stanceStart_ = 0.5f * (lo + hi);
            Vector3 hs = StanceAnkle(0.0f), to = StanceAnkle(DUTY);
            float reach = REACH * (thighLength_ + calfLength_);
            float hHs = hs.y_ + std::sqrt(std::max(reach * reach - hs.z_ * hs.z_, 0.0f));
            float hTo = to.y_ + std::sqrt(std::max(reach * reach - to.z_ * to.z_, 0.0f));
            if (hHs < hTo)
                hi = stanceStart_;
            else
                lo = stanceStart_;
        }
    }

    /// The pelvis height: the reach limit with its corners rounded off by a parabolic lower envelope, so it
    /// never exceeds the limit (planted feet always reach the ground) and has no kinks.
    void FitPelvisHeight()
    {
        std::vector<float> limit(PELVIS_SAMPLES);
        for (unsigned i = 0; i < PELVIS_SAMPLES; ++i)
            limit[i] = PelvisLimit(WALK_CYCLE * float(i) / float(PELVIS_SAMPLES));
        height_.assign(PELVIS_SAMPLES, 0.0f);
        for (unsigned i = 0; i < PELVIS_SAMPLES; ++i)
        {
            float best = limit[i];
            for (unsigned j = 0; j < PELVIS_SAMPLES; ++j)
            {
                float d = std::fabs(float(i) - float(j)) / float(PELVIS_SAMPLES);
                d = std::min(d, 1.0f - d);
                best = std::min(best, limit[j] + PELVIS_CURVATURE * d * d);
            }
            height_[i] = best;
        }
    }

    float PelvisHeight(float t) const
    {
        float x = Wrap(t / WALK_CYCLE) * float(PELVIS_SAMPLES);
        unsigned i = unsigned(x) % PELVIS_SAMPLES;
        float f = x - std::floor(x);
        return Lerp(height_[i], height_[(i + 1) % PELVIS_SAMPLES], f);
    }

    static constexpr unsigned PELVIS_SAMPLES = 720;
    // Metres per (cycle fraction)^2: how sharply the pelvis may turn from falling to rising.
    static constexpr float PELVIS_CURVATURE = 6.0f;
    const Rig& rig_;
    unsigned pelvis_, spine_, spine1_, neck_, head_;
    Leg legs_[2];
    float thighLength_, calfLength_;
    float stanceStart_{};
    std::vector<float> height_;
};

Pose WalkDesign::Sample(float time) const
{
    float t = Wrap(time / WALK_CYCLE) * WALK_CYCLE;
    float angle = 2.0f * float(M_PI) * t / WALK_CYCLE;
    unsigned count = rig_.GetNumBones();
    Pose pose;
    pose.positions.resize(count);
    pose.rotations.resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        pose.positions[i] = rig_.LocalPosition(i);
        pose.rotations[i] = rig_.LocalRotation(i);
    }

    // Pelvis: bob and sway in place; its parent (the root) stays at the origin.
    Quaternion pelvisRot = PelvisRotation(t);
    Vector3 pelvisPos(0.0f, PelvisHeight(t), 0.0f);
    pose.positions[pelvis_] = pelvisPos;
    pose.rotations[pelvis_] = pelvisRot;

    // Trunk: lean a little forward and turn the shoulders against the hips; the neck undoes the turn so
    // the head keeps looking ahead.
    float yaw = PELVIS_YAW * std::cos(angle);
    float roll = -PELVIS_ROLL * std::sin(angle);
    auto turn = [&](unsigned bone, float twist, float lean, float tilt)
    {
        // Trunk bones: +X up (twist), +Z right (lean forward), +Y forward (tilt sideways).
        pose.rotations[bone] = pose.rotations[bone] * Quaternion(twist, Vector3::RIGHT) *
                               Quaternion(lean, Vector3::FORWARD) * Quaternion(-tilt, Vector3::UP);
    };
    turn(spine_, -0.9f * yaw, SPINE_LEAN * 0.5f, roll * 0.6f);
    turn(spine1_, -0.9f * yaw, SPINE_LEAN * 0.5f, roll * 0.4f);
    turn(neck_, 0.8f * yaw, -SPINE_LEAN * 0.5f, 0.0f);
    turn(head_, 0.0f, -SPINE_LEAN * 0.5f, 0.0f);

    // Arms swing against the legs of their side; elbows bend more as the arm comes forward.
    for (int side = 0; side < 2; ++side)
    {
        std::string p = side == 0 ? "Bip01_L_" : "Bip01_R_";
        float swing = (side == 0 ? -1.0f : 1.0f) * ARM_SWING * std::cos(angle);
        unsigned upper = rig_.Find(p + "UpperArm"), fore = rig_.Find(p + "Forearm"), hand = rig_.Find(p + "Hand");
        // Arm bones: +Z right, +Y back, so a forward swing is a negative turn about +Z.
        pose.rotations[upper] = pose.rotations[upper] * Quaternion(-swing, Vector3::FORWARD);
        float bend = ELBOW_BEND + ELBOW_SWING_BEND * std::max(0.0f, swing / ARM_SWING);
        pose.rotations[fore] = pose.rotations[fore] * Quaternion(bend, Vector3::BACK);
        pose.rotations[hand] = pose.rotations[hand] * Quaternion(5.0f, Vector3::BACK);
    }

    // Legs: place each ankle on its path, solve the knee in the leg's plane, pitch the foot.
    float reach = REACH * (thighLength_ + calfLength_);
    for (const Leg& leg : legs_)
    {
        float tau = Wrap(t / WALK_CYCLE - leg.phase);
        Vector3 hip = pelvisPos + HipOffset(pelvisRot, leg);
        Vector3 ankle = Ankle(tau);
        ankle.x_ = hip.x_;
        Vector3 d = ankle - hip;
        float dist = std::clamp(d.Length(), std::fabs(thighLength_ - calfLength_) + 1e-3f, reach);
        Vector3 u = d.Normalized();
        float cosHip = std::clamp((thighLength_ * thighLength_ + dist * dist - calfLength_ * calfLength_) /
                                      (2.0f * thighLength_ * dist),
                                  -1.0f, 1.0f);
        Vector3 pole = (Vector3::FORWARD - u * u.Dot(Vector3::FORWARD)).Normalized();
        Vector3 knee = hip + u * (thighLength_ * cosHip) + pole * (thighLength_ * std::sqrt(1.0f - cosHip * cosHip));
        Vector3 z = u.Cross(pole).Normalized();
        Vector3 tx = (knee - hip).Normalized(), cx = (hip + u * dist - knee).Normalized();
        Quaternion thighWorld, calfWorld;
        thighWorld.FromAxes(tx, z.Cross(tx), z);
        calfWorld.FromAxes(cx, z.Cross(cx), z);
        Quaternion footWorld = FootPitch(Pitch(tau)) * rig_.GetBone(leg.foot).rotation;
        pose.rotations[leg.thigh] = (pelvisRot.Inverse() * thighWorld).Normalized();
        pose.rotations[leg.calf] = (thighWorld.Inverse() * calfWorld).Normalized();
        pose.rotations[leg.foot] = (calfWorld.Inverse() * footWorld).Normalized();
    }
    return pose;
}

} // namespace

Pose SampleWalk(const Rig& rig, float t)
{
    WalkDesign design(rig);
    return design.Sample(t);
}

AnimationData BuildWalkAnimation(const Rig& rig)
{
    WalkDesign design(rig);
    AnimationData anim;
    anim.name = "Walk";
    anim.length = WALK_CYCLE;
    unsigned keys = unsigned(std::lround(WALK_CYCLE * WALK_KEY_RATE));
    anim.tracks.resize(rig.GetNumBones());
    for (unsigned b = 0; b < rig.GetNumBones(); ++b)
    {
        anim.tracks[b].boneName = rig.GetBone(b).name;
        anim.tracks[b].channelMask = ANIMATION_CHANNEL_POSITION | ANIMATION_CHANNEL_ROTATION;
    }
    for (unsigned k = 0; k <= keys; ++k)
    {
        // The closing key repeats the first pose exactly, so the loop has no seam.
        float time = k == keys ? WALK_CYCLE : WALK_CYCLE * float(k) / float(keys);
        Pose pose = design.Sample(k == keys ? 0.0f : time);
        for (unsigned b = 0; b < rig.GetNumBones(); ++b)
        {
            AnimationTrackData& track = anim.tracks[b];
            AnimationKeyFrameData key;
            key.time = time;
            key.position = pose.positions[b];
            key.rotation = pose.rotations[b];
            // Neighbouring keys on the same hemisphere, so interpolation takes the short way.
            if (!track.keyFrames.empty() && key.rotation.Dot(track.keyFrames.back().rotation) < 0.0f)
                key.rotation = -key.rotation;
            track.keyFrames.push_back(key);
        }
    }
    anim.triggers = {{0.0f, "LeftFoot"}, {0.5f * WALK_CYCLE, "RightFoot"}};
    return anim;
}

} // namespace Kelo::AssetGen
