// Billboard sets: back-to-front order for transparent materials, what a commit writes, angles
// kept within a turn, bounds, and the attributes that save and load a set.
#include "RendererTestUtils.h"

#include "graphics/Geometry.h"
#include "graphics/VertexBuffer.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/BillboardSet.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KeloTest;

namespace
{
struct BillboardScene
{
    // Keeps the scene alive; the raw pointers below point into it and dangle once its last
    // reference goes.
    SharedPtr<Scene> scene;
    Node* cameraNode{};
    Camera* camera{};
    BillboardSet* set{};
};

/// Three billboards along +Z at depths 1, 5 and 3, the camera at the origin looking along +Z.
BillboardScene MakeBillboardScene(RenderEnv& env, const char* material)
{
    BillboardScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    s.cameraNode = s.scene->CreateChild("Camera");
    s.camera = s.cameraNode->CreateComponent<Camera>();
    Node* node = s.scene->CreateChild("Smoke");
    s.set = node->CreateComponent<BillboardSet>();
    // The material decides whether order matters: every scene built here has sorting switched on,
    // yet LitSmoke is reordered and Stone is not.
    s.set->SetMaterial(env.cache_->GetResource<Material>(material));
    s.set->SetSorted(true);
    s.set->SetNumBillboards(3);
    const float depths[3] = {1.0f, 5.0f, 3.0f};
    for (unsigned i = 0; i < 3; ++i)
    {
        Billboard* bb = s.set->GetBillboard(i);
        bb->position_ = Vector3(0.0f, 0.0f, depths[i]);
        bb->size_ = Vector2(2.0f, 1.0f);
        bb->enabled_ = true;
    }
    // GetBillboard hands out a pointer for direct edits, so Commit has to follow the last edit for
    // the wrapped angles, the bounds and the buffer to reflect it.
    s.set->Commit();
    return s;
}

FrameInfo FrameFor(Camera* camera)
{
    FrameInfo frame;
    frame.camera_ = camera;
    // The number is the same in every call, so repeated updates within a test differ only by what
    // the test changed in between.
    frame.frameNumber_ = 1;
    return frame;
}

// Copies the position out of the raw shadow bytes, where it takes the first twelve bytes of each
// vertex. Neither the shadow data nor the vertex index is checked here; the caller does that
// first.
Vector3 VertexPosition(const VertexBuffer* vb, unsigned vertex)
{
    Vector3 v;
    std::memcpy(&v, vb->GetShadowData() + (size_t)vertex * vb->GetVertexSize(), sizeof(v));
    return v;
}
} // namespace

TEST(BillboardSet, TransparentSetsAreWrittenBackToFront)
{
    RenderEnv env("billboard_sort");
    env.StartHeadless(64, 64);
    BillboardScene s = MakeBillboardScene(env, "Materials/LitSmoke.xml");
    s.set->UpdateBatches(FrameFor(s.camera));
    // Depths 1, 5 and 3 sort to 5, 3, 1, which are list indices 1, 2 and 0.
    EXPECT_EQ(s.set->GetDrawOrder(), (std::vector<unsigned>{1, 2, 0}));
    // The buffer holds the quads in that order: four corners of the farthest first.
    VertexBuffer* vb = s.set->GetVertexBuffer();
    ASSERT_TRUE(vb && vb->GetShadowData());
    // Quad n starts at vertex 4n, and that vertex holds the billboard's centre without a corner
    // offset, so one vertex is enough to tell which quad it is.
    EXPECT_EQ(VertexPosition(vb, 0), Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(VertexPosition(vb, 4), Vector3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(VertexPosition(vb, 8), Vector3(0.0f, 0.0f, 1.0f));

    // Seen from the other side the order turns round; an unmoved camera rewrites nothing.
    s.cameraNode->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    s.set->UpdateBatches(FrameFor(s.camera));
    // Only the camera's position changed, so it still looks along +Z with all three billboards
    // behind it. The order follows distance, 9, 7 and 5 for indices 0, 2 and 1; signed view depth
    // would give the reverse.
    EXPECT_EQ(s.set->GetDrawOrder(), (std::vector<unsigned>{0, 2, 1}));
    const unsigned updates = s.set->GetNumBufferUpdates();
    s.set->UpdateBatches(FrameFor(s.camera));
    EXPECT_EQ(s.set->GetNumBufferUpdates(), updates);

    // Disabled billboards are left out of the buffer.
    s.set->GetBillboard(2)->enabled_ = false;
    // The camera is at rest and an update then rewrites nothing by itself, so this Commit is what
    // makes the next one drop the disabled billboard.
    s.set->Commit();
    s.set->UpdateBatches(FrameFor(s.camera));
    EXPECT_EQ(s.set->GetDrawOrder(), (std::vector<unsigned>{0, 1}));
    // Two quads remain, each of two triangles: 2 * 6 = 12 indices.
    EXPECT_EQ(s.set->GetBatches()[0].geometry_->GetIndexCount(), 12u);
}

// Each scene takes away one condition for sorting: the first keeps the flag but has an opaque
// material, the second keeps LitSmoke but clears the flag. The depths are those that otherwise
// give 1, 2, 0.
TEST(BillboardSet, OpaqueOrUnsortedSetsKeepListOrder)
{
    RenderEnv env("billboard_nosort");
    env.StartHeadless(64, 64);
    BillboardScene opaque = MakeBillboardScene(env, "Materials/Stone.xml");
    opaque.set->UpdateBatches(FrameFor(opaque.camera));
    EXPECT_EQ(opaque.set->GetDrawOrder(), (std::vector<unsigned>{0, 1, 2}));

    BillboardScene unsorted = MakeBillboardScene(env, "Materials/LitSmoke.xml");
    unsorted.set->SetSorted(false);
    unsorted.set->UpdateBatches(FrameFor(unsorted.camera));
    EXPECT_EQ(unsorted.set->GetDrawOrder(), (std::vector<unsigned>{0, 1, 2}));
}

TEST(BillboardSet, CommitKeepsAnglesWithinATurnAndBoundsTheQuads)
{
    RenderEnv env("billboard_commit");
    env.StartHeadless(64, 64);
    BillboardScene s = MakeBillboardScene(env, "Materials/LitSmoke.xml");
    // 725 - 2 * 360 = 5 and -30 + 360 = 330, while 360 itself becomes 0 because the range leaves
    // out its upper end. The last angle is nearly 27,778 turns.
    const float angles[][2] = {{725.0f, 5.0f}, {-30.0f, 330.0f}, {360.0f, 0.0f}, {1.0e7f + 90.0f, 0.0f}};
    for (const auto& [angle, expected] : angles)
    {
        s.set->GetBillboard(0)->rotation_ = angle;
        s.set->Commit();
        const float kept = s.set->GetBillboard(0)->rotation_;
        EXPECT_GE(kept, 0.0f);
        EXPECT_LT(kept, 360.0f);
        // The huge angle is checked for range only; its expected value in the table is not
        // compared.
        if (angle < 1.0e6f)
            EXPECT_NEAR(kept, expected, 1e-3f) << angle;
    }
    // Half the diagonal of the largest quad around every centre, in the node's space.
    const float extent = 0.5f * Vector2(2.0f, 1.0f).Length();
    const BoundingBox& box = s.set->GetBoundingBox();
    EXPECT_NEAR(box.min_.z_, 1.0f - extent, 1e-5f);
    EXPECT_NEAR(box.max_.z_, 5.0f + extent, 1e-5f);
    // No Commit follows: moving the node alone has to shift the world box.
    s.set->GetNode()->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_NEAR(s.set->GetWorldBoundingBox().Center().x_, 10.0f, 1e-5f);
}

TEST(BillboardSet, AttributesSaveAndLoadTheBillboards)
{
    RenderEnv env("billboard_attrs");
    env.StartHeadless(64, 64);
    BillboardScene s = MakeBillboardScene(env, "Materials/LitSmoke.xml");
    s.set->SetFaceCameraMode(FC_ROTATE_Y);
    Billboard* bb = s.set->GetBillboard(1);
    bb->rotation_ = 42.0f;
    // These fractions are exact in binary and differ from one component to the next, so exact
    // comparison works after the trip through text and swapped components would show.
    bb->color_ = Color(0.5f, 0.25f, 1.0f, 0.75f);
    bb->uv_ = Rect(0.25f, 0.0f, 0.5f, 1.0f);
    s.set->Commit();

    VectorBuffer saved;
    ASSERT_TRUE(s.scene->SaveXML(saved));
    SharedPtr<Scene> loaded(new Scene(env.context_));
    MemoryBuffer source(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(loaded->LoadXML(source));
    Node* node = loaded->GetChild("Smoke");
    ASSERT_TRUE(node);
    auto* copy = node->GetComponent<BillboardSet>();
    ASSERT_TRUE(copy);
    // Both scenes share one context, so the saved reference has to lead back to the same material.
    EXPECT_EQ(copy->GetMaterial(), s.set->GetMaterial());
    EXPECT_TRUE(copy->IsSorted());
    EXPECT_EQ(copy->GetFaceCameraMode(), FC_ROTATE_Y);
    ASSERT_EQ(copy->GetNumBillboards(), 3u);
    const Billboard* back = copy->GetBillboard(1);
    EXPECT_EQ(back->position_, Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(back->size_, Vector2(2.0f, 1.0f));
    EXPECT_FLOAT_EQ(back->rotation_, 42.0f);
    EXPECT_EQ(back->color_, Color(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(back->uv_, Rect(0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_TRUE(back->enabled_);
    EXPECT_EQ(copy->GetBoundingBox(), s.set->GetBoundingBox());

    // A damaged list (count larger than the values) sets what it holds.
    VariantVector damaged = s.set->GetBillboardsAttr();
    // The first value is the billboard count; it now claims 50 where three are stored.
    damaged[0] = 50;
    // The third billboard loses its last value, which leaves two complete ones to load.
    damaged.pop_back();
    copy->SetBillboardsAttr(damaged);
    EXPECT_EQ(copy->GetNumBillboards(), 2u);
}
