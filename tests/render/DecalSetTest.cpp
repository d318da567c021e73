// Decal sets: clipping to the projection box, texture coordinates, the caps that push out the
// oldest decals, normal cut-off, ray queries passing through, and skinned decals following bones.
#include "RendererTestUtils.h"

#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/DecalSet.h"
#include "render/OctreeQuery.h"
#include "render/StaticModelGroup.h"
#include "render/Technique.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KeloTest;

namespace
{
/// Looking straight down: the decal's up is world +Z, its right world +X.
const Quaternion LOOK_DOWN(90.0f, 0.0f, 0.0f);

template <class T> void Append(std::vector<uint8_t>& data, const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    data.insert(data.end(), bytes, bytes + sizeof(T));
}

/// A 10 x 10 quad in the XZ plane facing up, split at x = 0 into two halves of two triangles.
/// Skinned: the left edge follows bone "A", the right edge bone "B", the middle both equally; the
/// geometry's blend indices are mapped (index 0 is bone B) to exercise the mapping.
SharedPtr<Model> MakeQuadModel(Context* context, bool skinned)
{
    const float xs[6] = {-5.0f, -5.0f, 0.0f, 0.0f, 5.0f, 5.0f};
    const float zs[6] = {-5.0f, 5.0f, 5.0f, -5.0f, 5.0f, -5.0f};
    ModelData data;
    ModelVertexBuffer vb;
    vb.vertexCount = 6;
    vb.elements = {{ModelElementType::Vector3, ModelElementSemantic::Position},
                   {ModelElementType::Vector3, ModelElementSemantic::Normal}};
    if (skinned)
    {
        vb.elements.push_back({ModelElementType::Vector4, ModelElementSemantic::BlendWeights});
        vb.elements.push_back({ModelElementType::UByte4, ModelElementSemantic::BlendIndices});
    }
    for (unsigned i = 0; i < 6; ++i)
    {
        Append(vb.data, Vector3(xs[i], 0.0f, zs[i]));
        Append(vb.data, Vector3::UP);
        if (skinned)
        {
            const float weightB = 0.5f + 0.1f * xs[i];
            Append(vb.data, Vector4(weightB, 1.0f - weightB, 0.0f, 0.0f));
            const uint8_t indices[4] = {0, 1, 0, 0};
            Append(vb.data, indices);
        }
    }
    data.vertexBuffers.push_back(vb);
    ModelIndexBuffer ib;
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5};
    ib.indexCount = 12;
    ib.indexSize = 2;
    for (uint16_t index : indices)
        Append(ib.data, index);
    data.indexBuffers.push_back(ib);
    ModelGeometry geometry;
    ModelGeometryLod lod;
    lod.indexCount = 12;
    lod.vertexCount = 6;
    geometry.lods.push_back(lod);
    if (skinned)
    {
        geometry.boneMapping = {1, 0};
        for (const char* name : {"A", "B"})
        {
            ModelBone bone;
            bone.name = name;
            bone.parentIndex = (unsigned)data.bones.size();
            bone.offsetMatrix = Matrix3x4::IDENTITY;
            data.bones.push_back(bone);
        }
    }
    data.geometries.push_back(geometry);
    data.boundingBox = BoundingBox(Vector3(-5.0f, 0.0f, -5.0f), Vector3(5.0f, 0.0f, 5.0f));
    SharedPtr<Model> model(new Model(context));
    EXPECT_TRUE(model->SetData(data));
    return model;
}

struct DecalScene
{
    SharedPtr<Scene> scene;
    SharedPtr<Model> model;
    Node* node{};
    StaticModel* target{};
    DecalSet* decals{};
};

DecalScene MakeDecalScene(RenderEnv& env, bool skinned)
{
    DecalScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    s.model = MakeQuadModel(env.context_, skinned);
    s.node = s.scene->CreateChild("Quad");
    s.target = s.node->CreateComponent<StaticModel>();
    s.target->SetModel(s.model);
    if (skinned)
    {
        s.node->CreateChild("A");
        s.node->CreateChild("B");
    }
    s.decals = s.node->CreateComponent<DecalSet>();
    s.decals->SetMaterial(env.cache_->GetResource<Material>("Materials/KeloDecal.xml"));
    return s;
}

bool AddSquare(DecalScene& s, const Vector3& position, float size = 2.0f)
{
    return s.decals->AddDecal(s.target, position, LOOK_DOWN, size, 1.0f, 1.0f, Vector2::ZERO, Vector2::ONE);
}
} // namespace

TEST(DecalSet, ClipsToTheProjectionBox)
{
    RenderEnv env("decal_clip");
    env.StartHeadless(64, 64);
    struct Case
    {
        Vector3 center;
        /// Expected extent in x of the clipped decal, and the u range it covers.
        float minX, maxX, minU, maxU;
    };
    const Case cases[] = {
        // Inside one triangle: the whole square.
        {Vector3(3.5f, 0.0f, -3.5f), 2.5f, 4.5f, 0.0f, 1.0f},
        // Over the quad's right edge: only the left half remains.
        {Vector3(5.0f, 0.0f, -3.5f), 4.0f, 5.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        DecalScene s = MakeDecalScene(env, false);
        ASSERT_TRUE(AddSquare(s, c.center));
        ASSERT_EQ(s.decals->GetNumDecals(), 1u);
        const Decal* decal = s.decals->GetDecal(0);
        // One clipped triangle: a quad of four corners in two triangles.
        EXPECT_EQ(decal->vertices_.size(), 4u);
        EXPECT_EQ(decal->indices_.size(), 6u);
        float minU = 1.0f, maxU = 0.0f;
        for (const DecalVertex& v : decal->vertices_)
        {
            EXPECT_GE(v.position_.x_, c.minX - 1e-4f);
            EXPECT_LE(v.position_.x_, c.maxX + 1e-4f);
            EXPECT_NEAR(v.position_.y_, 0.0f, 1e-5f);
            EXPECT_NEAR(Abs(v.position_.z_ - c.center.z_), 1.0f, 1e-4f);
            // u follows x from the left edge of the box; v runs from the top (+Z) down.
            EXPECT_NEAR(v.texCoord_.x_, (v.position_.x_ - (c.center.x_ - 1.0f)) / 2.0f, 1e-4f);
            EXPECT_NEAR(v.texCoord_.y_, (c.center.z_ + 1.0f - v.position_.z_) / 2.0f, 1e-4f);
            EXPECT_TRUE(v.normal_.Equals(Vector3::UP));
            minU = Min(minU, v.texCoord_.x_);
            maxU = Max(maxU, v.texCoord_.x_);
        }
        EXPECT_NEAR(minU, c.minU, 1e-4f);
        EXPECT_NEAR(maxU, c.maxU, 1e-4f);
    }
}

TEST(DecalSet, SpanningTrianglesSharesCornersAndFillsTheBuffers)
{
    RenderEnv env("decal_buffers");
    env.StartHeadless(64, 64);
    DecalScene s = MakeDecalScene(env, false);
    // Across the diagonal of the left half and the seam at x = 0: four triangles clipped.
    ASSERT_TRUE(AddSquare(s, Vector3(0.0f, 0.0f, 0.5f), 2.0f));
    const Decal* decal = s.decals->GetDecal(0);
    EXPECT_LT(decal->vertices_.size(), decal->indices_.size());
    EXPECT_EQ(s.decals->GetNumIndices() % 3, 0u);

    SceneSetup view;
    view.scene = s.scene;
    Node* cameraNode = s.scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
    cameraNode->SetRotation(LOOK_DOWN);
    view.camera = cameraNode->CreateComponent<Camera>();
    view.cameraNode = cameraNode;
    SharedPtr<Viewport> viewport = ShowScene(env.context_, view);
    env.Frame(s.scene);
    env.Capture();
    VertexBuffer* vb = s.decals->GetVertexBuffer();
    IndexBuffer* ib = s.decals->GetIndexBuffer();
    ASSERT_TRUE(vb->GetShadowData() && ib->GetShadowData());
    EXPECT_GE(vb->GetVertexCount(), s.decals->GetNumVertices());
    EXPECT_EQ(vb->GetVertexSize(), 48u);
    EXPECT_EQ(std::memcmp(vb->GetShadowData(), &decal->vertices_[0].position_, 12), 0);
    const auto* indices = reinterpret_cast<const unsigned short*>(ib->GetShadowData());
    for (unsigned i = 0; i < s.decals->GetNumIndices(); ++i)
        EXPECT_LT(indices[i], s.decals->GetNumVertices());
}

TEST(DecalSet, CapsDropTheOldestDecals)
{
    RenderEnv env("decal_caps");
    env.StartHeadless(64, 64);
    DecalScene s = MakeDecalScene(env, false);
    s.decals->SetMaxVertices(8);
    const Vector3 centers[3] = {Vector3(2.5f, 0.0f, -2.5f), Vector3(3.0f, 0.0f, -3.5f), Vector3(2.0f, 0.0f, -3.0f)};
    for (const Vector3& center : centers)
        ASSERT_TRUE(AddSquare(s, center, 1.0f));
    ASSERT_EQ(s.decals->GetNumDecals(), 2u);
    EXPECT_EQ(s.decals->GetNumVertices(), 8u);
    EXPECT_TRUE(s.decals->GetDecal(0)->boundingBox_.Center().Equals(centers[1]));
    EXPECT_TRUE(s.decals->GetDecal(1)->boundingBox_.Center().Equals(centers[2]));

    // The caps never pass 16-bit indexing; lowering them drops decals at once.
    s.decals->SetMaxVertices(1000000);
    EXPECT_EQ(s.decals->GetMaxVertices(), DecalSet::MAX_DECAL_VERTICES);
    s.decals->SetMaxIndices(6);
    EXPECT_EQ(s.decals->GetNumDecals(), 1u);
    // A decal that alone exceeds the caps is refused and the set keeps what it had.
    s.decals->SetMaxIndices(3);
    EXPECT_EQ(s.decals->GetNumDecals(), 0u);
    EXPECT_FALSE(AddSquare(s, centers[0]));
    EXPECT_EQ(env.log_->Count({"exceeds the set's caps"}), 1);
}

TEST(DecalSet, FacingAwayMissingOrAGroupPaintsNothing)
{
    RenderEnv env("decal_cutoff");
    env.StartHeadless(64, 64);
    DecalScene s = MakeDecalScene(env, false);
    // Looking along the surface (horizontal), and from below (the back of the quad).
    EXPECT_FALSE(s.decals->AddDecal(s.target, Vector3(2.5f, 0.0f, -2.5f), Quaternion::IDENTITY, 2.0f, 1.0f, 1.0f,
                                    Vector2::ZERO, Vector2::ONE));
    EXPECT_FALSE(s.decals->AddDecal(s.target, Vector3(2.5f, 0.0f, -2.5f), Quaternion(-90.0f, 0.0f, 0.0f), 2.0f, 1.0f,
                                    1.0f, Vector2::ZERO, Vector2::ONE));
    // Beside the quad, and too far above it for the depth of the box.
    EXPECT_FALSE(AddSquare(s, Vector3(20.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(AddSquare(s, Vector3(2.5f, 2.0f, -2.5f)));
    // Model groups draw one model at many nodes: no decal can tell which copy it is on.
    auto* group = s.scene->CreateChild("Group")->CreateComponent<StaticModelGroup>();
    group->SetModel(s.model);
    group->AddInstanceNode(s.node);
    EXPECT_FALSE(s.decals->AddDecal(group, Vector3(2.5f, 0.0f, -2.5f), LOOK_DOWN, 2.0f, 1.0f, 1.0f, Vector2::ZERO,
                                    Vector2::ONE));
    EXPECT_EQ(s.decals->GetNumDecals(), 0u);
}

TEST(DecalSet, RayQueriesPassThroughDecals)
{
    RenderEnv env("decal_ray");
    env.StartHeadless(64, 64);
    DecalScene s = MakeDecalScene(env, false);
    ASSERT_TRUE(AddSquare(s, Vector3(2.5f, 0.0f, -2.5f)));
    std::vector<RayQueryResult> results;
    RayOctreeQuery query(results, Ray(Vector3(2.5f, 5.0f, -2.5f), Vector3::DOWN), RAY_TRIANGLE, 100.0f,
                         DRAWABLE_GEOMETRY);
    s.scene->GetComponent<Octree>()->Raycast(query);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].drawable_, s.target);
}

TEST(DecalSet, SkinnedDecalFollowsAMovedBone)
{
    RenderEnv env("decal_skinned");
    env.StartHeadless(64, 64);
    DecalScene s = MakeDecalScene(env, true);
    ASSERT_TRUE(AddSquare(s, Vector3(2.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(s.decals->IsSkinned());
    const std::vector<std::string> bones = s.decals->GetBoneNames();
    ASSERT_EQ(bones.size(), 2u);

    // Raise bone B: each decal corner rises by twice its weight on B, which grows with x.
    s.node->GetChild("B")->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    const std::vector<Matrix3x4>& skin = s.decals->GetSkinMatrices();
    ASSERT_EQ(skin.size(), 2u);
    const Decal* decal = s.decals->GetDecal(0);
    ASSERT_FALSE(decal->vertices_.empty());
    float highest = 0.0f;
    for (const DecalVertex& v : decal->vertices_)
    {
        Vector3 world = Vector3::ZERO;
        float weightB = 0.0f;
        for (unsigned k = 0; k < 4; ++k)
        {
            if (v.blendWeights_[k] <= 0.0f)
                continue;
            ASSERT_LT(v.blendIndices_[k], skin.size());
            world += (skin[v.blendIndices_[k]] * v.position_) * v.blendWeights_[k];
            if (bones[v.blendIndices_[k]] == "B")
                weightB += v.blendWeights_[k];
        }
        EXPECT_NEAR(weightB, 0.5f + 0.1f * v.position_.x_, 1e-4f);
        EXPECT_NEAR(world.y_, 2.0f * (0.5f + 0.1f * world.x_), 1e-4f);
        EXPECT_GE(world.x_, 1.5f - 1e-4f);
        EXPECT_LE(world.x_, 3.5f + 1e-4f);
        highest = Max(highest, world.y_);
    }
    EXPECT_NEAR(highest, 2.0f * 0.85f, 1e-3f);
    // The culling box follows the bone.
    EXPECT_GE(s.decals->GetWorldBoundingBox().max_.y_, highest - 1e-4f);

    // Drawn as a skinned batch with one matrix per bone of the set.
    FrameInfo frame;
    s.decals->UpdateBatches(frame);
    ASSERT_EQ(s.decals->GetBatches().size(), 1u);
    EXPECT_EQ(s.decals->GetBatches()[0].geometryType_, GEOM_SKINNED);
    EXPECT_EQ(s.decals->GetBatches()[0].numWorldTransforms_, 2u);
    EXPECT_EQ(s.decals->GetVertexBuffer()->GetVertexSize(), 68u);

    // A decal painted after the bone moved starts from the posed surface and lands on it.
    ASSERT_TRUE(AddSquare(s, Vector3(2.5f, 1.5f, 3.0f), 1.0f));
}

TEST(DecalSet, DecalsSaveAndLoadWithTheScene)
{
    RenderEnv env("decal_save");
    env.StartHeadless(64, 64);
    for (bool skinned : {false, true})
    {
        DecalScene s = MakeDecalScene(env, skinned);
        s.decals->SetMaxVertices(300);
        ASSERT_TRUE(AddSquare(s, Vector3(2.5f, 0.0f, 0.0f)));
        ASSERT_TRUE(AddSquare(s, Vector3(-2.0f, 0.0f, 1.0f), 1.0f));
        VectorBuffer saved;
        ASSERT_TRUE(s.scene->SaveXML(saved));

        SharedPtr<Scene> loaded(new Scene(env.context_));
        MemoryBuffer source(saved.GetData(), saved.GetSize());
        ASSERT_TRUE(loaded->LoadXML(source));
        Node* node = loaded->GetChild("Quad");
        ASSERT_TRUE(node);
        auto* copy = node->GetComponent<DecalSet>();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetMaterial(), s.decals->GetMaterial());
        EXPECT_EQ(copy->GetMaxVertices(), 300u);
        EXPECT_EQ(copy->IsSkinned(), skinned);
        ASSERT_EQ(copy->GetNumDecals(), 2u);
        EXPECT_EQ(copy->GetNumVertices(), s.decals->GetNumVertices());
        EXPECT_EQ(copy->GetNumIndices(), s.decals->GetNumIndices());
        EXPECT_EQ(copy->GetBoneNames(), s.decals->GetBoneNames());
        for (unsigned d = 0; d < 2; ++d)
        {
            const Decal* a = s.decals->GetDecal(d);
            const Decal* b = copy->GetDecal(d);
            ASSERT_EQ(a->vertices_.size(), b->vertices_.size());
            EXPECT_EQ(std::memcmp(a->vertices_.data(), b->vertices_.data(), a->vertices_.size() * sizeof(DecalVertex)),
                      0);
            EXPECT_EQ(a->indices_, b->indices_);
        }
        if (skinned)
        {
            // The loaded set finds its bones by name and follows them.
            node->GetChild("B")->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
            EXPECT_GT(copy->GetWorldBoundingBox().max_.y_, 1.0f);
        }

        // A damaged buffer is refused whole.
        VariantBuffer damaged = copy->GetDecalsAttr();
        damaged.resize(damaged.size() - 7);
        copy->SetDecalsAttr(damaged);
        EXPECT_EQ(copy->GetNumDecals(), 0u);
        EXPECT_EQ(copy->GetNumVertices(), 0u);
    }
    EXPECT_EQ(env.log_->Count({"decals not loaded"}), 2);
}

TEST(DecalSet, SkinnedDecalIsDrawnWhereTheBoneTakesIt)
{
    RenderEnv env("decal_skinned_gl");
    if (!env.StartGL(64, 64))
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    DecalScene s = MakeDecalScene(env, true);
    auto flat = [&env](const Color& color)
    {
        SharedPtr<Material> material(new Material(env.context_));
        material->SetTechnique(0, env.cache_->GetResource<Technique>("Techniques/NoTextureUnlit.xml"));
        material->SetShaderParameter("MatDiffColor", Vector4(color.r_, color.g_, color.b_, color.a_));
        return material;
    };
    SharedPtr<Material> white = flat(Color::WHITE);
    SharedPtr<Material> red = flat(Color::RED);
    red->SetDepthBias(-0.0001f, 0.0f);
    s.target->SetMaterial(white);
    s.decals->SetMaterial(red);
    ASSERT_TRUE(AddSquare(s, Vector3(2.5f, 0.0f, 0.0f)));

    // Straight down from above, 12 units across: world x maps to pixel (x / 12 + 0.5) * 64.
    SceneSetup view;
    view.scene = s.scene;
    view.cameraNode = s.scene->CreateChild("Camera");
    view.cameraNode->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
    view.cameraNode->SetRotation(LOOK_DOWN);
    view.camera = view.cameraNode->CreateComponent<Camera>();
    view.camera->SetOrthographic(true);
    view.camera->SetOrthoSize(12.0f);
    SharedPtr<Viewport> viewport = ShowScene(env.context_, view);
    auto pixelX = [](float x) { return (int)((x / 12.0f + 0.5f) * 64.0f); };
    auto isRed = [](const Color& c) { return c.r_ > 0.8f && c.g_ < 0.2f && c.b_ < 0.2f; };

    env.Frame(s.scene);
    SharedPtr<Image> before = env.Capture();
    ASSERT_TRUE(before);
    EXPECT_TRUE(isRed(before->GetPixel(pixelX(2.5f), 32)));
    EXPECT_FALSE(isRed(before->GetPixel(pixelX(4.3f), 32)));

    // Bone B one unit along +X: the decal moves by its weight on B (0.65 to 0.85), the quad (drawn
    // unskinned) stays.
    s.node->GetChild("B")->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    env.Frame(s.scene);
    SharedPtr<Image> after = env.Capture();
    ASSERT_TRUE(after);
    EXPECT_FALSE(isRed(after->GetPixel(pixelX(1.7f), 32)));
    EXPECT_TRUE(isRed(after->GetPixel(pixelX(4.1f), 32)));
    EXPECT_FALSE(isRed(after->GetPixel(pixelX(4.7f), 32)));
}
