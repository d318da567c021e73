// The generated models and the walk: read from the Data folder the way the engine reads them.

#include "AssetMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace AssetTest;

namespace
{

// Loads the generated models and the walk from disk and measures them, so that a change in
// whatever produced them shows up as a failed number. Model and Walk load each asset on first use
// and keep it for the rest of the run, so the tests share the data and must treat it as read-only.
// Most checks then go through PoseVertices, either with no matrices for the bind pose or with the
// output of LocalPose passed through ModelPose for a moment of the walk. The vertices of one level
// of detail are picked out by its vertexStart and vertexCount.
const std::string DATA = std::string(KELO_DATA_DIR) + "/";

// Returns a reference into the cache, which stays valid while more models are added because
// std::map does not move its elements. A failed load is reported once, at the first request, and
// whatever was read is cached too, so later callers get it without a new message.
const ModelData& Model(const std::string& name)
{
    static std::map<std::string, ModelData> cache;
    auto it = cache.find(name);
    if (it == cache.end())
    {
        ModelData m;
        std::string error;
        // EXPECT rather than ASSERT: the fatal macros return without a value and do not compile in
        // a function that returns one.
        EXPECT_TRUE(LoadModel(DATA + "Models/" + name + ".mdl", m, &error)) << name << ": " << error;
        it = cache.emplace(name, std::move(m)).first;
    }
    return it->second;
}

// The lambda runs on the first call, so the file is read once and a load failure is reported
// inside whichever test asks first.
const AnimationData& Walk()
{
    static AnimationData anim = []
    {
        AnimationData a;
        std::string error;
        EXPECT_TRUE(LoadAnimation(DATA + "Models/Jack_Walk.ani", a, &error)) << error;
        return a;
    }();
    return anim;
}

// Poses geometry 0 with no bone matrices, then cuts out the range of the requested level. The
// posed list is indexed by absolute vertex number, which is why vertexStart can be applied to it
// directly.
std::vector<Vector3> Positions(const ModelData& m, unsigned lod = 0)
{
    std::vector<Vector3> out;
    const ModelGeometryLod& l = m.geometries[0].lods[lod];
    for (const PosedVertex& v : PoseVertices(m, 0, lod, {}))
        out.push_back(v.position);
    return std::vector<Vector3>(out.begin() + l.vertexStart, out.begin() + l.vertexStart + l.vertexCount);
}

/// Model-space bind transform of a bone from the hierarchy of initial transforms.
std::vector<Matrix3x4> BindPose(const ModelData& m)
{
    return ModelPose(m, LocalPose(m, nullptr, 0.0f));
}

} // namespace

TEST(GeneratedModels, EveryModelHasTheStandardLayoutAndOutwardFaces)
{
    for (const char* name : {"Plane", "Box", "Sphere", "Cylinder", "Mushroom", "Jack"})
    {
        SCOPED_TRACE(name);
        const ModelData& m = Model(name);
        ASSERT_FALSE(m.geometries.empty());
        const ModelVertexBuffer& vb = m.vertexBuffers[0];
        // Position first: samples that rewrite vertex data rely on it.
        EXPECT_EQ(vb.GetElementOffset(ModelElementSemantic::Position), 0);
        EXPECT_GE(vb.GetElementOffset(ModelElementSemantic::Normal), 0);
        EXPECT_GE(vb.GetElementOffset(ModelElementSemantic::TexCoord), 0);
        int tangent = vb.GetElementOffset(ModelElementSemantic::Tangent);
        // Fatal, because the offset is added to a byte pointer below and a negative one would read
        // outside the element.
        ASSERT_GE(tangent, 0);
        for (unsigned l = 0; l < m.geometries[0].lods.size(); ++l)
        {
            const ModelGeometryLod& lod = m.geometries[0].lods[l];
            EXPECT_EQ(lod.primitiveType, ModelPrimitiveType::TriangleList);
            std::vector<PosedVertex> verts = PoseVertices(m, 0, l, {});
            // Bad triangles are counted and reported once per level, instead of printing a failure
            // for each of them.
            unsigned wrong = 0;
            for (unsigned v = lod.vertexStart; v < lod.vertexStart + lod.vertexCount; ++v)
            {
                EXPECT_NEAR(verts[v].normal.Length(), 1.0f, 1e-3f);
                // The tangent is four floats: a unit direction at right angles to the normal, then
                // at byte 12 a sign of +1 or -1 that gives the side of the bitangent.
                const uint8_t* p = vb.data.data() + size_t(v) * vb.GetVertexSize() + tangent;
                Vector3 t(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
                float w = ReadFloat(p + 12);
                EXPECT_NEAR(t.Length(), 1.0f, 1e-3f);
                EXPECT_NEAR(t.Dot(verts[v].normal), 0.0f, 1e-3f);
                EXPECT_TRUE(w == 1.0f || w == -1.0f);
            }
            // Front faces: (b - a) x (c - a) along the vertex normals.
            const ModelIndexBuffer& ib = m.indexBuffers[lod.indexBuffer];
            for (unsigned i = lod.indexStart; i < lod.indexStart + lod.indexCount; i += 3)
            {
                const PosedVertex &a = verts[ib.GetIndex(i)], &b = verts[ib.GetIndex(i + 1)],
                                  &c = verts[ib.GetIndex(i + 2)];
                Vector3 n = (b.position - a.position).Cross(c.position - a.position);
                // The sum of the three vertex normals stands in for the outward direction. The
                // comparison includes zero, so a triangle with no area, whose cross product is
                // zero, is counted as wrong as well.
                if (n.Dot(a.normal + b.normal + c.normal) <= 0.0f)
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << "inward triangles in LOD " << l;
        }
    }
}

TEST(GeneratedModels, PrimitiveSizes)
{
    struct Case
    {
        const char* name;
        Vector3 min, max;
    };
    // One unit across, centred on the origin; the plane has no thickness and lies at y = 0.
    const Case cases[] = {{"Plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
                          {"Box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                          {"Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                          {"Cylinder", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ModelData& m = Model(c.name);
        BoundingBox box;
        for (const Vector3& p : Positions(m))
            box.Merge(p);
        EXPECT_TRUE(box.min_.Equals(c.min, 1e-4f)) << box.min_.ToString();
        EXPECT_TRUE(box.max_.Equals(c.max, 1e-4f)) << box.max_.ToString();
        // The box stored in the model has to agree with the one just measured from its vertices.
        EXPECT_TRUE(m.boundingBox.min_.Equals(c.min, 1e-4f));
        EXPECT_TRUE(m.boundingBox.max_.Equals(c.max, 1e-4f));
    }
    // The box check would pass a shape that touches the six sides at single points, so the
    // distance from the centre is checked for each vertex.
    for (const Vector3& p : Positions(Model("Sphere")))
        EXPECT_NEAR(p.Length(), 0.5f, 1e-4f);
    for (const PosedVertex& v : PoseVertices(Model("Plane"), 0, 0, {}))
    {
        // Exact comparisons: the plane is flat, and its vertices sit on texture borders where u
        // and v are precisely 0 or 1.
        EXPECT_EQ(v.normal, Vector3::UP);
        EXPECT_TRUE(v.uv.x_ == 0.0f || v.uv.x_ == 1.0f);
        EXPECT_TRUE(v.uv.y_ == 0.0f || v.uv.y_ == 1.0f);
    }
}

TEST(GeneratedModels, BoxHas24VerticesOnEightExactlySharedCorners)
{
    const ModelData& m = Model("Box");
    std::vector<Vector3> pos = Positions(m);
    // Six faces with four corners of their own make 24 vertices, and two triangles per face make 6
    // * 2 * 3 = 36 indices.
    ASSERT_EQ(pos.size(), 24u);
    EXPECT_EQ(m.geometries[0].lods[0].indexCount, 36u);
    // Keyed by the raw floats with no tolerance, so two copies of a corner that differ in the last
    // bit would become separate entries and push the count above eight.
    std::map<std::tuple<float, float, float>, int> corners;
    for (const Vector3& p : pos)
    {
        EXPECT_EQ(std::fabs(p.x_), 0.5f);
        EXPECT_EQ(std::fabs(p.y_), 0.5f);
        EXPECT_EQ(std::fabs(p.z_), 0.5f);
        ++corners[{p.x_, p.y_, p.z_}];
    }
    // Bit-identical copies: three faces meet at each corner.
    EXPECT_EQ(corners.size(), 8u);
    for (const auto& [corner, count] : corners)
        EXPECT_EQ(count, 3);
    // Six distinct normals over 24 vertices mean flat faces; normals smoothed across an edge would
    // add further directions. A -0.0 and a 0.0 compare equal in the set, so the sign of a zero
    // does not split an entry.
    std::set<std::tuple<float, float, float>> normals;
    for (const PosedVertex& v : PoseVertices(m, 0, 0, {}))
        normals.insert({v.normal.x_, v.normal.y_, v.normal.z_});
    EXPECT_EQ(normals.size(), 6u);
}

TEST(GeneratedModels, MushroomStandsOnItsFootWithLods)
{
    const ModelData& m = Model("Mushroom");
    const std::vector<ModelGeometryLod>& lods = m.geometries[0].lods;
    ASSERT_GE(lods.size(), 2u);
    EXPECT_EQ(lods[0].distance, 0.0f);
    for (size_t l = 1; l < lods.size(); ++l)
    {
        // Each further level must start at a greater distance and cost fewer indices than the one
        // before it, and no coarser level may take over nearer than 10 units.
        EXPECT_GT(lods[l].distance, lods[l - 1].distance);
        EXPECT_LT(lods[l].indexCount, lods[l - 1].indexCount);
        EXPECT_GE(lods[l].distance, 10.0f);
    }
    for (unsigned l = 0; l < lods.size(); ++l)
    {
        BoundingBox box;
        for (const Vector3& p : Positions(m, l))
            box.Merge(p);
        // Checked per level, so that the mushroom neither sinks nor lifts off the ground when the
        // level changes.
        EXPECT_NEAR(box.min_.y_, 0.0f, 1e-5f) << l;
        // One unit high, so a title 1.2 above the origin floats clear of the cap.
        EXPECT_NEAR(box.max_.y_, 1.0f, 0.05f) << l;
        // The cap is wider than the stem and roughly round.
        EXPECT_GT(box.Size().x_, 0.8f);
        EXPECT_NEAR(box.Size().x_, box.Size().z_, 0.05f);
    }
    // Texture regions: the top of the cap in the upper half, the stem in the lower half.
    std::vector<PosedVertex> verts = PoseVertices(m, 0, 0, {});
    for (unsigned v = lods[0].vertexStart; v < lods[0].vertexStart + lods[0].vertexCount; ++v)
    {
        const PosedVertex& p = verts[v];
        // Distance from the vertical axis, used below to tell stem vertices from those under the
        // cap.
        float r = std::sqrt(p.position.x_ * p.position.x_ + p.position.z_ * p.position.z_);
        if (p.normal.y_ > 0.3f && p.position.y_ > 1.0f)
        {
            EXPECT_LE(p.uv.y_, 0.5f);
        }
        // A v of exactly 0.5 is accepted for cap and stem alike, so vertices may lie on the line
        // between the two texture regions.
        if (p.position.y_ < 0.8f && r < 0.2f)
        {
            EXPECT_GE(p.uv.y_, 0.5f);
        }
        EXPECT_TRUE(p.uv.x_ >= 0.0f && p.uv.x_ <= 1.0f && p.uv.y_ >= 0.0f && p.uv.y_ < 1.0f);
    }
}

TEST(GeneratedJack, SkeletonNamesHierarchyAndAxes)
{
    const ModelData& m = Model("Jack");
    const std::vector<std::string> names = {"Bip01",        "Bip01_Pelvis", "Bip01_Spine",
                                            "Bip01_Spine1", "Bip01_Neck",   "Bip01_Head"};
    for (const std::string& n : names)
        EXPECT_GE(m.FindBone(n), 0) << n;
    for (const char* side : {"L", "R"})
        for (const char* part : {"Thigh", "Calf", "Foot", "Clavicle", "UpperArm", "Forearm", "Hand"})
            EXPECT_GE(m.FindBone(std::string("Bip01_") + side + "_" + part), 0) << side << part;
    // The names above add up to 6 + 2 * 7 = 20, so this count also rules out bones that are not in
    // the lists.
    ASSERT_EQ(m.bones.size(), 20u);
    EXPECT_TRUE(m.bones[m.FindBone("Bip01")].IsRoot(unsigned(m.FindBone("Bip01"))));

    std::vector<Matrix3x4> bind = BindPose(m);
    // Turns a direction in bone space into model space. Taking the 3x3 part leaves the bone's
    // position out, and normalising removes any scale, so components of the result can be read as
    // cosines.
    auto axis = [&](const char* bone, const Vector3& local)
    { return (bind[m.FindBone(bone)].ToMatrix3() * local).Normalized(); };
    // Each bone's +X runs towards its child.
    const std::pair<const char*, const char*> links[] = {
        {"Bip01_Pelvis", "Bip01_Spine"},          {"Bip01_Spine", "Bip01_Spine1"},
        {"Bip01_Spine1", "Bip01_Neck"},           {"Bip01_Neck", "Bip01_Head"},
        {"Bip01_L_Thigh", "Bip01_L_Calf"},        {"Bip01_L_Calf", "Bip01_L_Foot"},
        {"Bip01_R_Thigh", "Bip01_R_Calf"},        {"Bip01_R_Calf", "Bip01_R_Foot"},
        {"Bip01_L_Clavicle", "Bip01_L_UpperArm"}, {"Bip01_L_UpperArm", "Bip01_L_Forearm"},
        {"Bip01_L_Forearm", "Bip01_L_Hand"},      {"Bip01_R_UpperArm", "Bip01_R_Forearm"},
        {"Bip01_R_Forearm", "Bip01_R_Hand"}};
    for (auto [parent, child] : links)
    {
        const ModelBone& c = m.bones[m.FindBone(child)];
        EXPECT_EQ(c.parentIndex, unsigned(m.FindBone(parent))) << child;
        // initialPosition is measured in the parent's space, so a child that lies on the parent's
        // +X axis has the normalised position (1, 0, 0) whatever the bone's length.
        Vector3 along = c.initialPosition.Normalized();
        EXPECT_TRUE(along.Equals(Vector3::RIGHT, 1e-3f)) << child << " at " << c.initialPosition.ToString();
    }
    // Limb hinges (+Z) are lateral; the head's +Y looks forward; feet point forward.
    for (const char* limb :
         {"Bip01_L_Thigh", "Bip01_L_Calf", "Bip01_R_Calf", "Bip01_L_Forearm", "Bip01_R_UpperArm", "Bip01_Spine1"})
        EXPECT_GT(std::fabs(axis(limb, Vector3::FORWARD).x_), 0.99f) << limb;
    EXPECT_GT(axis("Bip01_Head", Vector3::UP).z_, 0.99f);
    // The looser limit leaves room for a foot that slopes down to the toes: 0.8 allows about 37
    // degrees from straight ahead, while 0.99 above allows about 8.
    EXPECT_GT(axis("Bip01_L_Foot", Vector3::RIGHT).z_, 0.8f);
    // The character's left is -X when it faces +Z.
    EXPECT_LT(bind[m.FindBone("Bip01_L_Hand")].Translation().x_, -0.1f);
    // Knee and elbow bend the natural way for a positive turn about -Z (the ragdoll hinge limits).
    auto bendDirection = [&](const char* bone, const char* child)
    {
        unsigned b = unsigned(m.FindBone(bone));
        // Multiplying on the right turns the bone in its own space about its own joint, so the
        // joint stays put and the child swings. A vertical calf 0.5 long moves the ankle 0.5 *
        // sin(30) = 0.25 back, well beyond the 0.1 asked for.
        Matrix3x4 bent = bind[b] * Matrix3x4(Vector3::ZERO, Quaternion(30.0f, Vector3::BACK), 1.0f);
        Vector3 tip = bent * m.bones[m.FindBone(child)].initialPosition;
        return tip - bind[m.FindBone(child)].Translation();
    };
    EXPECT_LT(bendDirection("Bip01_L_Calf", "Bip01_L_Foot").z_, -0.1f);   // foot goes back
    EXPECT_GT(bendDirection("Bip01_R_Forearm", "Bip01_R_Hand").z_, 0.1f); // hand comes forward

    // Offset matrices undo the bind pose.
    for (size_t i = 0; i < m.bones.size(); ++i)
        EXPECT_TRUE((bind[i] * m.bones[i].offsetMatrix).Equals(Matrix3x4::IDENTITY, 1e-4f)) << m.bones[i].name;
}

TEST(GeneratedJack, ProportionsFitTheRagdollShapes)
{
    const ModelData& m = Model("Jack");
    // A bone's length is how far its child sits from it, so each limb is measured through the next
    // joint: the thigh by the calf's position, the calf by the foot's.
    auto length = [&](const char* child) { return m.bones[m.FindBone(child)].initialPosition.Length(); };
    for (const char* side : {"L", "R"})
    {
        std::string p = std::string("Bip01_") + side + "_";
        float thigh = length((p + "Calf").c_str()), calf = length((p + "Foot").c_str());
        float upper = length((p + "Forearm").c_str()), fore = length((p + "Hand").c_str());
        EXPECT_TRUE(thigh >= 0.45f && thigh <= 0.5f) << thigh;
        EXPECT_TRUE(calf >= 0.45f && calf <= 0.55f) << calf;
        EXPECT_NEAR(upper, 0.3f, 0.03f);
        EXPECT_TRUE(fore >= 0.3f && fore <= 0.4f) << fore;
    }
    // Each ragdoll shape's centre (bone-space offset) lies inside the flesh bound to that bone, and the
    // shape's radius is comparable to the limb's.
    struct Shape
    {
        const char* bone;
        Vector3 offset;
        float radius;
    };
    // Offsets run along +X, the length of the bone. For the thigh, 0.25 is about the middle of the
    // 0.45 to 0.5 accepted above.
    const Shape shapes[] = {{"Bip01_Pelvis", {0, 0, 0}, 0.1f},         {"Bip01_Spine1", {0.15f, 0, 0}, 0.1f},
                            {"Bip01_L_Thigh", {0.25f, 0, 0}, 0.0875f}, {"Bip01_R_Calf", {0.25f, 0, 0}, 0.075f},
                            {"Bip01_Head", {0.1f, 0, 0}, 0.1f},        {"Bip01_L_UpperArm", {0.1f, 0, 0}, 0.075f},
                            {"Bip01_R_Forearm", {0.2f, 0, 0}, 0.0625f}};
    for (const Shape& s : shapes)
    {
        const ModelBone& b = m.bones[m.FindBone(s.bone)];
        // The flag marks that the bone carries a box, which the checks below depend on.
        EXPECT_TRUE(b.collisionMask & BONE_COLLISION_BOX) << s.bone;
        EXPECT_EQ(b.boundingBox.IsInside(s.offset), INSIDE)
            << s.bone << " " << b.boundingBox.min_.ToString() << " / " << b.boundingBox.max_.ToString();
        // X runs along the limb, so Y and Z span its cross-section and the thinner of the two is
        // compared. A shape of radius 0.1 accepts a half width between 0.05 and 0.25.
        float halfWidth = 0.5f * std::min(b.boundingBox.Size().y_, b.boundingBox.Size().z_);
        EXPECT_TRUE(halfWidth > 0.5f * s.radius && halfWidth < 2.5f * s.radius) << s.bone << " " << halfWidth;
    }

    BoundingBox box;
    for (const Vector3& p : Positions(m))
        box.Merge(p);
    EXPECT_NEAR(box.min_.y_, 0.0f, 0.005f);
    EXPECT_NEAR(box.max_.y_, 1.8f, 0.05f);
    EXPECT_NEAR(box.Center().x_, 0.0f, 0.01f);
}

TEST(GeneratedJack, EveryVertexIsSkinnedToOneOrTwoBones)
{
    const ModelData& m = Model("Jack");
    const ModelVertexBuffer& vb = m.vertexBuffers[0];
    int bw = vb.GetElementOffset(ModelElementSemantic::BlendWeights);
    int bi = vb.GetElementOffset(ModelElementSemantic::BlendIndices);
    ASSERT_GE(bw, 0);
    ASSERT_GE(bi, 0);
    // The geometry maps as many bones as the skeleton has, which lets the vertex indices be
    // counted against the bone list at the end.
    EXPECT_EQ(m.geometries[0].boneMapping.size(), m.bones.size());
    std::set<unsigned> used;
    // Walks the whole buffer instead of one level's range, so vertices of a coarser level stored
    // in it are covered too.
    for (unsigned v = 0; v < vb.vertexCount; ++v)
    {
        const uint8_t* p = vb.data.data() + size_t(v) * vb.GetVertexSize();
        float sum = 0.0f;
        int nonzero = 0;
        for (unsigned k = 0; k < 4; ++k)
        {
            float w = ReadFloat(p + bw + 4 * k);
            EXPECT_GE(w, 0.0f);
            sum += w;
            // The index is read just for slots that carry weight; an unused slot may hold any
            // number and must not count as a bone in use.
            if (w > 0.0f)
            {
                ++nonzero;
                used.insert(p[bi + k]);
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_TRUE(nonzero == 1 || nonzero == 2);
    }
    // Every bone but the root moves some skin.
    EXPECT_EQ(used.size(), m.bones.size() - 1);
}

TEST(GeneratedJack, CoarserLevelKeepsTheOutlineAndTheSkinning)
{
    // The second level has far fewer triangles and covers the same body, standing and mid-walk
    // (a limb bound to the wrong bone or a part left out would show as a different box), so its
    // shadow falls where the full body's would.
    const ModelData& m = Model("Jack");
    const std::vector<ModelGeometryLod>& lods = m.geometries[0].lods;
    // Fatal, because the loops below index exactly two levels and two boxes.
    ASSERT_EQ(lods.size(), 2u);
    EXPECT_EQ(lods[0].distance, 0.0f);
    EXPECT_GE(lods[1].distance, 10.0f);
    // At most 60 percent of the indices, multiplied out to stay in whole numbers: 6000 indices in
    // the full level allow 3600 here.
    EXPECT_LE(lods[1].indexCount * 10, lods[0].indexCount * 6);
    const AnimationData& walk = Walk();
    // A negative time stands for the bind pose: it yields an empty matrix list below. The other
    // times are the start, 30 and 70 percent of the cycle.
    for (float t : {-1.0f, 0.0f, 0.3f * walk.length, 0.7f * walk.length})
    {
        const std::vector<Matrix3x4> world =
            t < 0.0f ? std::vector<Matrix3x4>() : ModelPose(m, LocalPose(m, &walk, t));
        BoundingBox box[2];
        for (unsigned l = 0; l < 2; ++l)
        {
            const std::vector<PosedVertex> verts = PoseVertices(m, 0, l, world);
            for (unsigned v = lods[l].vertexStart; v < lods[l].vertexStart + lods[l].vertexCount; ++v)
                box[l].Merge(verts[v].position);
        }
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            // Each of the six sides of the box may differ by 0.02 units, in the bind pose as well
            // as in the walk.
            EXPECT_NEAR(box[1].min_.Data()[axis], box[0].min_.Data()[axis], 0.02f) << "t " << t << " axis " << axis;
            EXPECT_NEAR(box[1].max_.Data()[axis], box[0].max_.Data()[axis], 0.02f) << "t " << t << " axis " << axis;
        }
    }
}

TEST(GeneratedJack, WalkLoopsInPlaceWithATrackPerBone)
{
    const ModelData& m = Model("Jack");
    const AnimationData& walk = Walk();
    EXPECT_NEAR(walk.length, 1.0f, 0.15f);
    for (const ModelBone& b : m.bones)
    {
        // Tracks are matched to bones by name, so a renamed bone would lose its motion. The fatal
        // check keeps a null track from being read below.
        const AnimationTrackData* track = walk.FindTrack(b.name);
        ASSERT_NE(track, nullptr) << b.name;
        ASSERT_GE(track->keyFrames.size(), 20u);
        // The first and last keys sit exactly on the ends of the clip and hold the same pose, so
        // wrapping from the end to the start shows no jump.
        EXPECT_EQ(track->keyFrames.front().time, 0.0f);
        EXPECT_EQ(track->keyFrames.back().time, walk.length);
        EXPECT_TRUE(track->keyFrames.front().rotation.EqualsRotation(track->keyFrames.back().rotation, 1e-5f))
            << b.name;
        EXPECT_TRUE(track->keyFrames.front().position.Equals(track->keyFrames.back().position, 1e-5f)) << b.name;
    }
    // In place: the root never moves and the pelvis only bobs.
    for (const AnimationKeyFrameData& k : walk.FindTrack("Bip01")->keyFrames)
        EXPECT_EQ(k.position, Vector3::ZERO);
    // Seeds beyond any sensible height, so the first key replaces both. The pelvis must rise and
    // fall by more than 0.02 but less than 0.12, with no drift sideways or forwards.
    float low = 10.0f, high = -10.0f;
    for (const AnimationKeyFrameData& k : walk.FindTrack("Bip01_Pelvis")->keyFrames)
    {
        EXPECT_NEAR(k.position.x_, 0.0f, 1e-5f);
        EXPECT_NEAR(k.position.z_, 0.0f, 1e-5f);
        low = std::min(low, k.position.y_);
        high = std::max(high, k.position.y_);
    }
    EXPECT_GT(high - low, 0.02f);
    EXPECT_LT(high - low, 0.12f);
}

TEST(GeneratedJack, PlantedFootMovesBackAtWalkingSpeed)
{
    const ModelData& m = Model("Jack");
    const AnimationData& walk = Walk();
    const unsigned steps = 600;
    // For a clip of one second this is 1/600 s, short enough that the difference of two samples
    // approximates the speed of the ankle.
    const float dt = walk.length / steps;
    for (const char* foot : {"Bip01_L_Foot", "Bip01_R_Foot"})
    {
        SCOPED_TRACE(foot);
        unsigned bone = unsigned(m.FindBone(foot));
        // One sample more than there are intervals, so that each of the 600 intervals has a start
        // and an end. The first pass fills the list and finds the lowest ankle height, which the
        // second pass needs as its reference.
        std::vector<Vector3> ankle(steps + 1);
        float lowest = 10.0f;
        for (unsigned i = 0; i <= steps; ++i)
        {
            ankle[i] = ModelPose(m, LocalPose(m, &walk, i * dt))[bone].Translation();
            lowest = std::min(lowest, ankle[i].y_);
        }
        unsigned planted = 0;
        for (unsigned i = 0; i < steps; ++i)
        {
            // An interval counts as ground contact when both its ends are within 0.002 of the
            // lowest ankle height; the moments of landing and lifting off are left out.
            if (ankle[i].y_ > lowest + 0.002f || ankle[i + 1].y_ > lowest + 0.002f)
                continue;
            ++planted;
            // The clip plays in place facing +Z, so the standing foot slides back at the speed the
            // character has to be moved forward. At 2 units per second the foot then stays still
            // on the ground; with dt = 1/600 that is about 0.0033 per interval.
            float vz = (ankle[i + 1].z_ - ankle[i].z_) / dt;
            EXPECT_NEAR(vz, -2.0f, 0.15f) << "at t=" << i * dt;
            EXPECT_NEAR((ankle[i + 1].x_ - ankle[i].x_) / dt, 0.0f, 0.1f);
        }
        // The sole stays flat on the ground for a good part of the cycle.
        EXPECT_GT(planted * dt, 0.15f);
    }
}

TEST(GeneratedJack, LegsSwingKneesBendArmsCounterSwing)
{
    const ModelData& m = Model("Jack");
    const AnimationData& walk = Walk();
    unsigned lFoot = unsigned(m.FindBone("Bip01_L_Foot")), lHand = unsigned(m.FindBone("Bip01_L_Hand"));
    unsigned lThigh = unsigned(m.FindBone("Bip01_L_Thigh")), lCalf = unsigned(m.FindBone("Bip01_L_Calf"));
    float minFoot = 10, maxFoot = -10, maxKnee = 0, maxLift = -10, correlation = 0;
    // Samples 0 to 99 percent of the cycle. The end is left out because it repeats the first pose
    // and would count twice in the sum.
    for (unsigned i = 0; i < 100; ++i)
    {
        std::vector<Matrix3x4> pose = ModelPose(m, LocalPose(m, &walk, walk.length * i / 100.0f));
        float footZ = pose[lFoot].Translation().z_, handZ = pose[lHand].Translation().z_;
        minFoot = std::min(minFoot, footZ);
        maxFoot = std::max(maxFoot, footZ);
        // This is the ankle's height above the model's origin, not its rise from the planted
        // position.
        maxLift = std::max(maxLift, pose[lFoot].Translation().y_);
        // Negative when hand and foot are on opposite sides of the origin: a foot at 0.4 and a
        // hand at -0.2 add -0.08. The sum over the cycle shows which case prevails.
        correlation += footZ * handZ;
        // +X runs down each bone, so the angle between these two directions is the bend of the
        // knee, zero for a straight leg.
        Vector3 thighDir = pose[lThigh].ToMatrix3() * Vector3::RIGHT,
                calfDir = pose[lCalf].ToMatrix3() * Vector3::RIGHT;
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN; the clamp prevents that.
        maxKnee = std::max(maxKnee, std::acos(std::clamp(thighDir.Dot(calfDir), -1.0f, 1.0f)) * M_RADTODEG);
    }
    EXPECT_GT(maxFoot - minFoot, 0.8f);
    EXPECT_GT(maxKnee, 40.0f);
    EXPECT_GT(maxLift, 0.15f);
    // The left hand moves forward while the left foot moves back.
    EXPECT_LT(correlation, 0.0f);
}
