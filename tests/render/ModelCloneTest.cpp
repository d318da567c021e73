// Model::Clone makes independent copies; buffers can switch to the dynamic upload path.
#include "RendererTestUtils.h"

#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KeloTest;

TEST(ModelClone, BuffersAreIndependentOfTheOriginal)
{
    RenderEnv env("clone");
    env.StartHeadless(64, 64);
    Model* original = env.cache_->GetResource<Model>("Models/Box.mdl");
    ASSERT_TRUE(original);
    SharedPtr<Model> clone = original->Clone("BoxCopy");
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetName(), "BoxCopy");
    EXPECT_EQ(clone->GetBoundingBox(), original->GetBoundingBox());
    ASSERT_EQ(clone->GetNumGeometries(), original->GetNumGeometries());
    ASSERT_EQ(clone->GetVertexBuffers().size(), original->GetVertexBuffers().size());

    // Index 0, 0 is the first geometry at its first level of detail.
    Geometry* srcGeometry = original->GetGeometry(0, 0);
    Geometry* copyGeometry = clone->GetGeometry(0, 0);
    ASSERT_TRUE(srcGeometry && copyGeometry);
    EXPECT_NE(srcGeometry, copyGeometry);
    VertexBuffer* srcVB = srcGeometry->GetVertexBuffer(0);
    VertexBuffer* copyVB = copyGeometry->GetVertexBuffer(0);
    ASSERT_TRUE(srcVB && copyVB);
    // The geometry points at the clone's own buffers, which hold the same bytes.
    EXPECT_NE(srcVB, copyVB);
    // The copied geometry must use the buffer listed in the clone. A geometry pointing at some
    // third buffer would pass the inequality above but miss changes made through the clone's list.
    EXPECT_EQ(copyVB, clone->GetVertexBuffers()[0].Get());
    EXPECT_NE(srcGeometry->GetIndexBuffer(), copyGeometry->GetIndexBuffer());
    EXPECT_EQ(copyGeometry->GetIndexBuffer(), clone->GetIndexBuffers()[0].Get());
    EXPECT_EQ(copyGeometry->GetIndexCount(), srcGeometry->GetIndexCount());
    EXPECT_EQ(copyGeometry->GetVertexCount(), srcGeometry->GetVertexCount());
    EXPECT_EQ(copyVB->GetElements(), srcVB->GetElements());
    // The sizes have to match before the comparison below, which reads the source's byte count
    // from both buffers.
    ASSERT_EQ(copyVB->GetDataSize(), srcVB->GetDataSize());
    EXPECT_EQ(std::memcmp(copyVB->GetShadowData(), srcVB->GetShadowData(), srcVB->GetDataSize()), 0);

    // Rewriting the copy leaves the original and a second copy alone.
    SharedPtr<Model> second = original->Clone();
    IndexBuffer* srcIB = srcGeometry->GetIndexBuffer();
    // Snapshots are taken before anything is written. They are the reference for the original and
    // for the second clone, which was made while the contents were still untouched.
    std::vector<unsigned char> before(srcVB->GetShadowData(), srcVB->GetShadowData() + srcVB->GetDataSize());
    std::vector<unsigned char> indicesBefore(srcIB->GetShadowData(), srcIB->GetShadowData() + srcIB->GetDataSize());
    // Zeroed vertices put every position at the origin, and zeroed indices make each triangle use
    // one vertex three times, so the copy keeps its sizes but has no surface left.
    std::vector<unsigned char> zeros(copyVB->GetDataSize(), 0);
    ASSERT_TRUE(copyVB->SetData(zeros.data()));
    std::vector<unsigned char> indexZeros(copyGeometry->GetIndexBuffer()->GetDataSize(), 0);
    ASSERT_TRUE(copyGeometry->GetIndexBuffer()->SetData(indexZeros.data()));
    EXPECT_EQ(std::memcmp(srcVB->GetShadowData(), before.data(), before.size()), 0);
    EXPECT_EQ(std::memcmp(second->GetGeometry(0, 0)->GetVertexBuffer(0)->GetShadowData(), before.data(), before.size()),
              0);
    EXPECT_EQ(std::memcmp(srcIB->GetShadowData(), indicesBefore.data(), indicesBefore.size()), 0);
    // A ray query on the original still finds its surface.
    EXPECT_LT(srcGeometry->GetHitDistance(Ray(Vector3(0.0f, 0.0f, -5.0f), Vector3::FORWARD)), M_INFINITY);
    // The same ray that hits the original finds nothing here, so ray queries read the clone's own,
    // now collapsed data.
    EXPECT_EQ(copyGeometry->GetHitDistance(Ray(Vector3(0.0f, 0.0f, -5.0f), Vector3::FORWARD)), M_INFINITY);
}

TEST(ModelClone, RefusesBuffersWithoutACpuCopy)
{
    RenderEnv env("clone_noshadow");
    env.StartHeadless(64, 64);
    SharedPtr<Model> model(new Model(env.context_));
    SharedPtr<VertexBuffer> vb(new VertexBuffer(env.context_));
    // Shadowing is turned off before the buffer is sized, so no CPU copy is there for Clone to
    // read.
    vb->SetShadowed(false);
    ASSERT_TRUE(vb->SetSize(3, {VertexElement(TYPE_VECTOR3, SEM_POSITION)}));
    SharedPtr<Geometry> geometry(new Geometry(env.context_));
    geometry->SetVertexBuffer(0, vb);
    // Three vertices and no indices: one triangle, which is enough to make the model complete
    // apart from the missing CPU copy.
    geometry->SetDrawRange(TRIANGLE_LIST, 0, 0, 0, 3);
    model->SetNumGeometries(1);
    model->SetGeometry(0, 0, geometry);
    model->SetVertexBuffers({vb});
    // Refusal means a null result for the whole model, not a clone with empty buffers, and it is
    // logged once.
    EXPECT_FALSE(model->Clone());
    EXPECT_EQ(env.log_->Count({"cannot clone", "no CPU copy"}), 1);
}

TEST(DynamicVertexBuffer, SwitchingUsageKeepsTheContents)
{
    RenderEnv env("dynamic_vb");
    env.StartHeadless(64, 64);
    SharedPtr<VertexBuffer> vb(new VertexBuffer(env.context_));
    ASSERT_TRUE(vb->SetSize(2, {VertexElement(TYPE_VECTOR3, SEM_POSITION)}));
    // Two vertices of three floats each need exactly these six values, 24 bytes, which is also the
    // length compared after the switch.
    const float data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(vb->SetData(data));
    EXPECT_FALSE(vb->IsDynamic());
    ASSERT_TRUE(vb->SetDynamic(true));
    EXPECT_TRUE(vb->IsDynamic());
    EXPECT_EQ(std::memcmp(vb->GetShadowData(), data, sizeof(data)), 0);

    // Without a CPU copy the contents would be lost: refused.
    vb->SetShadowed(false);
    // A refused switch must return false and also leave the buffer in its former, dynamic state.
    EXPECT_FALSE(vb->SetDynamic(false));
    EXPECT_TRUE(vb->IsDynamic());
}
