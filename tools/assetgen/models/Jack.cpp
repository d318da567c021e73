/*
 * Builds the gallery's humanoid: a skeleton from fixed proportions and a skinned mesh of revolved
 * outlines and ellipsoids around it. The rig comes first, since the body part builders look up
 * bones by name and read joint positions from it. Each part is shaped, mapped to its rectangle of
 * a shared texture, given bone weights and then merged into one mesh. Some outline heights are
 * literal numbers that match the proportions, so a changed bone length may need a changed outline
 * too.
 */
#include "models/Jack.h"

#include "models/Shapes.h"

#include "math/MathDefs.h"
#include "math/Matrix3x4.h"

#include <algorithm>
#include <cmath>

namespace Kelo::AssetGen
{

namespace
{

// Proportions, metres. The ragdoll shapes sized for this character assume a thigh of about 0.45-0.5,
// a calf of 0.45-0.55, an upper arm of about 0.3 and a forearm of 0.3-0.4 along each bone's +X.
constexpr float ANKLE_Y = 0.08f;
constexpr float CALF_LENGTH = 0.46f;
constexpr float THIGH_LENGTH = 0.48f;
constexpr float HIP_Y = ANKLE_Y + CALF_LENGTH + THIGH_LENGTH; // 1.02
constexpr float HIP_X = 0.095f;
constexpr float PELVIS_Y = 1.07f;
constexpr float SPINE_Y = 1.16f;
constexpr float SPINE1_Y = 1.29f;
constexpr float NECK_Y = 1.52f;
constexpr float HEAD_Y = 1.60f;
constexpr float CLAVICLE_Y = 1.47f;
constexpr float CLAVICLE_X = 0.03f;
constexpr float SHOULDER_X = 0.19f;
constexpr float UPPER_ARM_LENGTH = 0.29f;
constexpr float FOREARM_LENGTH = 0.3f;
// No bone starts at the fingertips; this length only gives the hand an end point when the arm is
// skinned.
constexpr float HAND_LENGTH = 0.17f;
// Arms hang this far out from vertical so that they clear the hips while swinging.
constexpr float ARM_SPREAD = 6.0f;
const Vector3 TOE(0.0f, 0.025f, 0.15f);

// Add returns the index that children pass as their parent, so each bone is added after its
// parent; -1 marks the root. Positions are in model space, not relative to the parent.
Rig BuildRig()
{
    Rig rig;
    const Vector3 up = Vector3::UP, down = Vector3::DOWN, fwd = Vector3::FORWARD, back = Vector3::BACK;
    unsigned root = rig.Add("Bip01", -1, Vector3::ZERO, Vector3::RIGHT, up);
    unsigned pelvis = rig.Add("Bip01_Pelvis", int(root), {0, PELVIS_Y, 0}, up, fwd);
    unsigned spine = rig.Add("Bip01_Spine", int(pelvis), {0, SPINE_Y, 0}, up, fwd);
    unsigned spine1 = rig.Add("Bip01_Spine1", int(spine), {0, SPINE1_Y, 0}, up, fwd);
    unsigned neck = rig.Add("Bip01_Neck", int(spine1), {0, NECK_Y, 0}, up, fwd);
    rig.Add("Bip01_Head", int(neck), {0, HEAD_Y, 0}, up, fwd);
    for (int side = 0; side < 2; ++side)
    {
        // The character faces +Z in a left-handed frame, so its left is -X.
        float sx = side == 0 ? -1.0f : 1.0f;
        std::string p = side == 0 ? "Bip01_L_" : "Bip01_R_";
        unsigned thigh = rig.Add(p + "Thigh", int(pelvis), {sx * HIP_X, HIP_Y, 0}, down, fwd);
        unsigned calf = rig.Add(p + "Calf", int(thigh), {sx * HIP_X, HIP_Y - THIGH_LENGTH, 0}, down, fwd);
        Vector3 ankle(sx * HIP_X, ANKLE_Y, 0);
        // The foot bone points from the ankle to the toe. TOE is relative to the floor below the
        // ankle, so the ankle height is taken off: (0, -0.055, 0.15), forward and slightly down.
        rig.Add(p + "Foot", int(calf), ankle, TOE - Vector3(0, ANKLE_Y, 0), up);

        // A unit vector, mostly down and a little outwards, mirrored by sx. The elbow and wrist
        // are both laid along it, so the arm is straight in the bind pose, and BuildArm relies on
        // that.
        Vector3 armDir(sx * Sin(ARM_SPREAD), -Cos(ARM_SPREAD), 0);
        Vector3 shoulder(sx * SHOULDER_X, CLAVICLE_Y, 0);
        unsigned clavicle = rig.Add(p + "Clavicle", int(spine1), {sx * CLAVICLE_X, CLAVICLE_Y, 0}, {sx, 0, 0}, back);
        unsigned upper = rig.Add(p + "UpperArm", int(clavicle), shoulder, armDir, back);
        Vector3 elbow = shoulder + armDir * UPPER_ARM_LENGTH;
        unsigned fore = rig.Add(p + "Forearm", int(upper), elbow, armDir, back);
        rig.Add(p + "Hand", int(fore), elbow + armDir * FOREARM_LENGTH, armDir, back);
    }
    return rig;
}

// Each pair is a radius and a height. The texture coordinate and the normal start at zero and are
// filled in later.
std::vector<ProfilePoint> Profile(std::initializer_list<std::pair<float, float>> points)
{
    std::vector<ProfilePoint> out;
    for (auto [r, y] : points)
        out.push_back({r, y, 0.0f, {0.0f, 0.0f}});
    return out;
}

/// Give a profile slice v from 0 at its first point to 1 at its last, by arc length.
void ArcLengthV(std::vector<ProfilePoint>& profile)
{
    float total = 0.0f;
    std::vector<float> acc{0.0f};
    for (size_t i = 1; i < profile.size(); ++i)
    {
        total += Vector2(profile[i].r - profile[i - 1].r, profile[i].y - profile[i - 1].y).Length();
        acc.push_back(total);
    }
    // The first point gets v 1 and the last 0: lengths 0, 1 and 3 give 1, 0.67 and 0. The total is
    // the divisor, so a profile needs two points that differ.
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i].v = 1.0f - acc[i] / total;
}

/// Revolve a slice [first, last] of a profile whose normals were computed over the whole outline.
Mesh LatheSlice(const std::vector<ProfilePoint>& full, size_t first, size_t last, const UVRect& uv, unsigned segments)
{
    // The slice is a copy because its v is spread anew over this part alone. last is inclusive,
    // hence the + 1.
    std::vector<ProfilePoint> slice(full.begin() + first, full.begin() + last + 1);
    ArcLengthV(slice);
    Mesh mesh = MakeLathe(slice, segments * 2, 180.0f);
    RemapUVs(mesh, uv.u0, uv.v0, uv.u1, uv.v1);
    return mesh;
}

Mesh Limb(std::initializer_list<std::pair<float, float>> points, const Vector3& from, const Vector3& dir,
          const UVRect& uv, unsigned segments)
{
    std::vector<ProfilePoint> profile = Profile(points);
    ArcLengthV(profile);
    Mesh mesh = MakeLathe(profile, segments, 180.0f);
    RemapUVs(mesh, uv.u0, uv.v0, uv.u1, uv.v1);
    // The outline is built upright from the origin, then turned so that up becomes dir and moved
    // to from. Heights in the profile are therefore distances along the limb, and negative ones
    // lie behind its start.
    Transform(mesh, Matrix3x4(from, Quaternion(Vector3::UP, dir), 1.0f));
    return mesh;
}

Mesh Ellipsoid(const Vector3& center, const Vector3& radii, const Quaternion& rotation, const UVRect& uv,
               unsigned segments)
{
    Mesh mesh = MakeSphere(1.0f, segments, segments / 2);
    // The unit sphere is stretched along its own axes before it is turned, so the radii stay tied
    // to the shape and not to the model's axes.
    Scale(mesh, radii);
    Transform(mesh, Matrix3x4(center, rotation, 1.0f));
    RemapUVs(mesh, uv.u0, uv.v0, uv.u1, uv.v1);
    return mesh;
}

// Pulls the rectangle in by 0.01 on each side so that texture filtering at a seam doesn't pick up
// the neighbouring region.
UVRect Inset(const UVRect& r)
{
    const float m = 0.01f;
    return {r.u0 + m, r.v0 + m, r.u1 - m, r.v1 - m};
}

Mesh BuildTorso(const Rig& rig, unsigned segments)
{
    // One outline from the crotch to the neck so that the shirt and trouser parts meet with equal normals.
    std::vector<ProfilePoint> outline = Profile({{0.0f, 0.89f},
                                                 {0.09f, 0.905f},
                                                 {0.15f, 0.95f},
                                                 {0.17f, 1.02f},
                                                 {0.165f, 1.09f},
                                                 {0.148f, 1.16f},
                                                 {0.152f, 1.24f},
                                                 {0.17f, 1.33f},
                                                 {0.185f, 1.41f},
                                                 {0.178f, 1.46f},
                                                 {0.13f, 1.50f},
                                                 {0.06f, 1.53f},
                                                 {0.0f, 1.54f}});
    // Normals are computed before the cut. Done per slice, they would differ at the belt and show
    // a crease there.
    ComputeProfileNormals(outline);
    // Point 4, at height 1.09, belongs to both slices: trousers use points 0 to 4 and the shirt 4
    // to 12.
    const size_t belt = 4;
    Mesh torso = LatheSlice(outline, 0, belt, Inset(JACK_UV_TROUSERS), segments);
    Merge(torso, LatheSlice(outline, belt, outline.size() - 1, Inset(JACK_UV_SHIRT), segments));
    // Deeper than wide would look like a barrel: flatten front to back.
    Scale(torso, Vector3(1.0f, 1.0f, 0.62f));
    unsigned pelvis = rig.Find("Bip01_Pelvis"), spine = rig.Find("Bip01_Spine"), spine1 = rig.Find("Bip01_Spine1");
    // Each chain segment begins where the one before it ends, so weights pass from bone to bone up
    // the torso. The last two arguments name the neighbours before and after the chain; -1 means
    // there is none.
    SkinChain(torso,
              {{pelvis, {0, 0.85f, 0}, {0, SPINE_Y, 0}},
               {spine, {0, SPINE_Y, 0}, {0, SPINE1_Y, 0}},
               {spine1, {0, SPINE1_Y, 0}, {0, NECK_Y, 0}}},
              0.05f, -1, int(rig.Find("Bip01_Neck")));
    return torso;
}

Mesh BuildHead(const Rig& rig, unsigned segments)
{
    UVRect skin = Inset(JACK_UV_SKIN), head = Inset(JACK_UV_HEAD);
    // The neck runs from 1.45 to 1.64. The torso reaches up to 1.54 and the head starts at 1.59,
    // so both open-looking joins are buried inside other parts.
    Mesh neck = Limb({{0.0f, -0.03f}, {0.05f, 0.0f}, {0.048f, 0.08f}, {0.05f, 0.14f}, {0.0f, 0.16f}},
                     {0, NECK_Y - 0.04f, 0}, Vector3::UP, skin, segments);
    SkinChain(neck, {{rig.Find("Bip01_Neck"), {0, NECK_Y, 0}, {0, HEAD_Y, 0}}}, 0.04f, int(rig.Find("Bip01_Spine1")),
              int(rig.Find("Bip01_Head")));

    Mesh face = Ellipsoid({0, 1.705f, 0.01f}, {0.09f, 0.115f, 0.10f}, Quaternion::IDENTITY, head, segments);
    Merge(face, Ellipsoid({0, 1.69f, 0.105f}, {0.018f, 0.025f, 0.025f}, Quaternion::IDENTITY, skin, segments));
    for (float sx : {-1.0f, 1.0f})
        Merge(face,
              Ellipsoid({sx * 0.088f, 1.70f, 0.0f}, {0.014f, 0.03f, 0.02f}, Quaternion::IDENTITY, skin, segments));
    // The head pieces follow one bone rigidly. They are bound before being merged with the neck,
    // which keeps its own blended weights.
    BindToBone(face, uint8_t(rig.Find("Bip01_Head")));
    Merge(neck, face);
    return neck;
}

Mesh BuildLeg(const Rig& rig, const std::string& prefix, unsigned segments)
{
    unsigned thigh = rig.Find(prefix + "Thigh"), calf = rig.Find(prefix + "Calf"), foot = rig.Find(prefix + "Foot");
    Vector3 hip = rig.GetBone(thigh).position, knee = rig.GetBone(calf).position, ankle = rig.GetBone(foot).position;
    // The base is on the floor, so the outline's heights are model heights: the narrowing between
    // 0.47 and 0.55 falls around the knee at 0.54.
    Vector3 base(hip.x_, 0.0f, 0.0f);
    Mesh leg = Limb({{0.0f, 0.065f},
                     {0.036f, 0.07f},
                     {0.043f, 0.11f},
                     {0.05f, 0.2f},
                     {0.06f, 0.34f},
                     {0.053f, 0.47f},
                     {0.05f, 0.55f},
                     {0.06f, 0.64f},
                     {0.075f, 0.82f},
                     {0.08f, 0.96f},
                     {0.068f, 1.05f},
                     {0.0f, 1.09f}},
                    base, Vector3::UP, Inset(JACK_UV_TROUSERS), segments);
    SkinChain(leg, {{thigh, hip, knee}, {calf, knee, ankle}}, 0.06f, int(rig.Find("Bip01_Pelvis")), int(foot));

    // Shoe: a flattened ellipsoid cut flat at the sole.
    Mesh shoe = Ellipsoid({hip.x_, 0.055f, 0.045f}, {0.058f, 0.06f, 0.135f}, Quaternion::IDENTITY, Inset(JACK_UV_SHOES),
                          segments);
    // The ellipsoid reaches down to 0.055 - 0.06 = -0.005; those vertices are lifted to the floor
    // at 0.
    for (MeshVertex& v : shoe.vertices)
        v.position.y_ = std::max(v.position.y_, 0.0f);
    // Flattening moved vertices, so the sphere's normals and tangents no longer fit there.
    ComputeNormals(shoe);
    ComputeTangents(shoe);
    BindToBone(shoe, uint8_t(foot));
    Merge(leg, shoe);
    return leg;
}

Mesh BuildArm(const Rig& rig, const std::string& prefix, unsigned segments)
{
    unsigned clavicle = rig.Find(prefix + "Clavicle"), upper = rig.Find(prefix + "UpperArm"),
             fore = rig.Find(prefix + "Forearm"), hand = rig.Find(prefix + "Hand");
    Vector3 shoulder = rig.GetBone(upper).position, elbow = rig.GetBone(fore).position,
            wrist = rig.GetBone(hand).position;
    Vector3 dir = (elbow - shoulder).Normalized();
    Mesh arm =
        Limb({{0.0f, -0.05f}, {0.045f, -0.03f}, {0.053f, 0.02f}, {0.048f, 0.15f}, {0.043f, 0.27f}, {0.0f, 0.31f}},
             shoulder, dir, Inset(JACK_UV_SHIRT), segments);
    // The sleeve ends 0.02 past the elbow and the forearm starts 0.03 before it, so the two
    // overlap and no gap opens when the elbow bends.
    Merge(arm, Limb({{0.0f, -0.03f}, {0.036f, -0.01f}, {0.04f, 0.06f}, {0.034f, 0.2f}, {0.027f, 0.29f}, {0.0f, 0.31f}},
                    elbow, dir, Inset(JACK_UV_SKIN), segments));
    // Palm towards the body: thin across, wide front to back.
    Merge(arm, Ellipsoid(wrist + dir * 0.08f, {0.022f, 0.085f, 0.045f}, Quaternion(Vector3::UP, dir),
                         Inset(JACK_UV_SKIN), segments));
    Vector3 tip = wrist + dir * HAND_LENGTH;
    // Skinning waits until all three pieces are merged, so overlapping parts at a joint get their
    // weights from the same chain and bend together.
    SkinChain(arm, {{upper, shoulder, elbow}, {fore, elbow, wrist}, {hand, wrist, tip}}, 0.05f, int(clavicle));
    return arm;
}

} // namespace

// The rig is built on the first call and lives until the program ends, so the reference stays
// valid. Mesh and animation share it and therefore agree on bone indices.
const Rig& GetJackRig()
{
    static const Rig rig = BuildRig();
    return rig;
}

// More segments give rounder parts; the ellipsoids use half as many rings. Every part arrives
// already skinned, so merging is all that is left.
Mesh BuildJackMesh(unsigned segments)
{
    const Rig& rig = GetJackRig();
    Mesh body = BuildTorso(rig, segments);
    Merge(body, BuildHead(rig, segments));
    for (const char* prefix : {"Bip01_L_", "Bip01_R_"})
    {
        Merge(body, BuildLeg(rig, prefix, segments));
        Merge(body, BuildArm(rig, prefix, segments));
    }
    return body;
}

} // namespace Kelo::AssetGen
