// Software occlusion culling: occluders rasterised on the CPU hide what stands behind them, and only
// that; key 7's setting, the camera's override and the triangle budget are obeyed.
#include "RendererTestUtils.h"

#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/OcclusionBuffer.h"
#include "render/Technique.h"
#include "render/View.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KeloTest;

namespace
{

struct OcclusionScene
{
    SharedPtr<Scene> scene;
    Node* cameraNode{};
    Camera* camera{};
    StaticModel* wall{};
    StaticModel* hidden{};
    StaticModel* beside{};
};

StaticModel* AddBox(RenderEnv& env, Scene* scene, const char* name, const Vector3& position, const Vector3& scale)
{
    Node* node = scene->CreateChild(name);
    node->SetPosition(position);
    node->SetScale(scale);
    auto* model = node->CreateComponent<StaticModel>();
    model->SetModel(env.cache_->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(env.cache_->GetResource<Material>("Materials/Stone.xml"));
    return model;
}

/// A wall 10 units ahead of the camera, a small box straight behind it and one off to the side.
OcclusionScene BuildWallScene(RenderEnv& env)
{
    OcclusionScene s;
    s.scene = new Scene(env.context_);
    s.scene->CreateComponent<Octree>();
    s.wall = AddBox(env, s.scene, "Wall", Vector3(0.0f, 0.0f, 10.0f), Vector3(8.0f, 8.0f, 1.0f));
    s.wall->SetOccluder(true);
    s.hidden = AddBox(env, s.scene, "Hidden", Vector3(0.0f, 0.0f, 20.0f), Vector3(2.0f, 2.0f, 2.0f));
    s.beside = AddBox(env, s.scene, "Beside", Vector3(12.0f, 0.0f, 20.0f), Vector3(2.0f, 2.0f, 2.0f));
    s.cameraNode = s.scene->CreateChild("Camera");
    s.camera = s.cameraNode->CreateComponent<Camera>();
    return s;
}

bool Drawn(View* view, Drawable* drawable)
{
    const auto& geometries = view->GetGeometries();
    return std::find(geometries.begin(), geometries.end(), drawable) != geometries.end();
}

} // namespace

TEST(OcclusionTest, AnObjectBehindAnOccluderIsNotDrawnUnlessOcclusionIsOff)
{
    RenderEnv env("occlusion");
    env.StartHeadless(320, 180);
    OcclusionScene s = BuildWallScene(env);
    ShowScene(env.context_, SceneSetup{s.scene, s.cameraNode, s.camera, {}});
    Renderer* renderer = env.GetRenderer();
    ASSERT_GT(renderer->GetMaxOccluderTriangles(), 0);

    env.Frame(s.scene);
    View* view = renderer->GetView(0);
    EXPECT_TRUE(Drawn(view, s.wall));
    EXPECT_FALSE(Drawn(view, s.hidden));
    EXPECT_TRUE(Drawn(view, s.beside));
    EXPECT_EQ(renderer->GetNumOccluded(), 1u);
    EXPECT_EQ(renderer->GetNumOccluders(), 1u);
    // Only the faces turned to the camera are rasterised, but every triangle read counts.
    EXPECT_EQ(renderer->GetNumOccluderTriangles(), 12u);
    EXPECT_NE(renderer->GetStatsText().find("Occluded: 1\n"), std::string::npos);
    // Hidden objects are not seen: no light or render texture treats them as in view.
    EXPECT_FALSE(s.hidden->IsInView(renderer->GetFrameInfo().frameNumber_, view));

    // Key 7's "off": no triangles allowed.
    renderer->SetMaxOccluderTriangles(0);
    env.Frame(s.scene);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
    EXPECT_EQ(renderer->GetNumOccluderTriangles(), 0u);
    renderer->SetMaxOccluderTriangles(5000);

    // The camera's own override.
    s.camera->SetViewOverrideFlags(VO_DISABLE_OCCLUSION);
    env.Frame(s.scene);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
    s.camera->SetViewOverrideFlags(VO_NONE);

    // An object that may not be occluded, and one that peeks out past the wall's edge.
    s.hidden->SetOccludee(false);
    s.beside->GetNode()->SetPosition(Vector3(8.5f, 0.0f, 20.0f));
    env.Frame(s.scene);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.beside));

    // From the other side the hidden box stands in front of the wall.
    s.hidden->SetOccludee(true);
    s.cameraNode->SetPosition(Vector3(0.0f, 0.0f, 30.0f));
    s.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    env.Frame(s.scene);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
}

TEST(OcclusionTest, ASingleSidedOccluderHidesOnlyFromItsFrontAlsoInAMirror)
{
    RenderEnv env("occlusionmirror");
    env.StartHeadless(320, 180);
    OcclusionScene s = BuildWallScene(env);
    // The wall becomes a plane facing the camera (its upper side turned to -Z): seen from behind it
    // is not drawn, so it must not hide anything from there.
    s.wall->SetModel(env.cache_->GetResource<Model>("Models/Plane.mdl"));
    s.wall->GetNode()->SetRotation(Quaternion(-90.0f, 0.0f, 0.0f));
    s.wall->GetNode()->SetScale(Vector3(8.0f, 1.0f, 8.0f));
    ShowScene(env.context_, SceneSetup{s.scene, s.cameraNode, s.camera, {}});
    Renderer* renderer = env.GetRenderer();
    env.Frame(s.scene);
    EXPECT_FALSE(Drawn(renderer->GetView(0), s.hidden));

    // A mirror about x = 0 turns every triangle's winding around; the plane still faces the camera.
    s.camera->SetUseReflection(true);
    s.camera->SetReflectionPlane(Plane(Vector3::RIGHT, Vector3::ZERO));
    env.Frame(s.scene);
    EXPECT_FALSE(Drawn(renderer->GetView(0), s.hidden));
    s.camera->SetUseReflection(false);

    // From behind the plane, looking back through it at a box on its other side.
    s.hidden->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    s.cameraNode->SetPosition(Vector3(0.0f, 0.0f, 20.0f));
    s.cameraNode->SetRotation(Quaternion(0.0f, 180.0f, 0.0f));
    env.Frame(s.scene);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
}

TEST(OcclusionTest, SmallOrDistantOccludersAndTheTriangleBudget)
{
    RenderEnv env("occlusionbudget");
    env.StartHeadless(320, 180);
    OcclusionScene s = BuildWallScene(env);
    ShowScene(env.context_, SceneSetup{s.scene, s.cameraNode, s.camera, {}});
    Renderer* renderer = env.GetRenderer();

    // Below the size threshold on screen an occluder is not drawn at all.
    renderer->SetOccluderSizeThreshold(10.0f);
    env.Frame(s.scene);
    EXPECT_EQ(renderer->GetNumOccluders(), 0u);
    EXPECT_TRUE(Drawn(renderer->GetView(0), s.hidden));
    renderer->SetOccluderSizeThreshold(0.025f);

    // A budget smaller than the wall: drawing stops there.
    renderer->SetMaxOccluderTriangles(4);
    env.Frame(s.scene);
    EXPECT_EQ(renderer->GetNumOccluderTriangles(), 4u);
}

TEST(OcclusionTest, BufferRasterisesFrontFacesAndTestsBoxesConservatively)
{
    RenderEnv env("occlusionbuffer");
    env.StartHeadless(64, 64);
    Model* plane = env.cache_->GetResource<Model>("Models/Plane.mdl");
    ASSERT_TRUE(plane);
    Geometry* geometry = plane->GetGeometry(0, 0);
    ASSERT_TRUE(geometry && geometry->GetIndexBuffer());
    VertexBuffer* vertices = geometry->GetVertexBuffer(0);
    IndexBuffer* indices = geometry->GetIndexBuffer();

    // The camera looks down from 10 units up on a 20 x 20 plane at the origin.
    SharedPtr<Node> cameraNode(new Node(env.context_));
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetAspectRatio(1.0f);
    cameraNode->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
    cameraNode->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    const Matrix3x4 world(Vector3::ZERO, Quaternion::IDENTITY, Vector3(20.0f, 1.0f, 20.0f));

    OcclusionBuffer buffer;
    buffer.SetSize(64, 64);
    buffer.SetMaxTriangles(100);
    auto draw = [&]()
    {
        buffer.Clear();
        buffer.AddTriangles(world, vertices->GetShadowData(), vertices->GetVertexSize(),
                            vertices->GetElement(SEM_POSITION)->offset_, vertices->GetVertexCount(),
                            indices->GetShadowData(), indices->GetIndexSize(), geometry->GetIndexStart(),
                            geometry->GetIndexCount(), CULL_CCW);
        buffer.BuildDepthHierarchy();
    };
    buffer.SetView(camera->GetProjection() * camera->GetView(), false);
    draw();
    EXPECT_LT(buffer.GetDepth(32, 32), 1.0f);
    const BoundingBox below(Vector3(-1.0f, -3.0f, -1.0f), Vector3(1.0f, -1.0f, 1.0f));
    const BoundingBox above(Vector3(-1.0f, 1.0f, -1.0f), Vector3(1.0f, 3.0f, 1.0f));
    const BoundingBox throughTheEye(Vector3(-1.0f, 9.0f, -1.0f), Vector3(1.0f, 11.0f, 1.0f));
    EXPECT_FALSE(buffer.IsVisible(below));
    EXPECT_TRUE(buffer.IsVisible(above));
    EXPECT_TRUE(buffer.IsVisible(throughTheEye));

    // From below, the plane shows its back, which is not drawn: it hides nothing.
    cameraNode->SetPosition(Vector3(0.0f, -10.0f, 0.0f));
    cameraNode->SetRotation(Quaternion(-90.0f, 0.0f, 0.0f));
    buffer.SetView(camera->GetProjection() * camera->GetView(), false);
    draw();
    EXPECT_FLOAT_EQ(buffer.GetDepth(32, 32), 1.0f);
    EXPECT_TRUE(buffer.IsVisible(above));
    // A mirrored projection turns the winding around.
    buffer.SetView(camera->GetProjection() * camera->GetView(), true);
    draw();
    EXPECT_FALSE(buffer.IsVisible(above));

    // Indices past the vertex data are skipped, not read.
    const unsigned short bad[3] = {0, 1, 60000};
    buffer.Clear();
    buffer.AddTriangles(world, vertices->GetShadowData(), vertices->GetVertexSize(), 0, vertices->GetVertexCount(),
                        reinterpret_cast<const unsigned char*>(bad), 2, 0, 3, CULL_NONE);
    EXPECT_FLOAT_EQ(buffer.GetDepth(32, 32), 1.0f);
}
