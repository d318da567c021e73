// The billboard, decal and dynamic geometry samples: their scenes, what the frames change, and the
// keys and clicks they answer.
#include "harness/TestHarness.h"

#include "graphics/Geometry.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "render/BillboardSet.h"
#include "render/Camera.h"
#include "render/DecalSet.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "samples/render/Billboards.h"
#include "samples/render/Decals.h"
#include "samples/render/DynamicGeometry.h"
#include "scene/Scene.h"
#include "ui/Console.h"
#include "ui/Cursor.h"
#include "ui/LineEdit.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Kelo;

namespace
{
// Looks at direct children only and keeps their order, which the spot light checks rely on. The
// returned pointers are plain ones and hold no reference to the nodes.
std::vector<Node*> Named(Node* parent, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : parent->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

// Reads a position from the buffer's CPU copy, which must exist. It expects the position at the
// start of each vertex: with 24-byte vertices, vertex 3 begins at byte 72. Copying the bytes
// avoids any demand on their alignment.
Vector3 ReadPosition(const VertexBuffer* vb, unsigned vertex)
{
    Vector3 v;
    std::memcpy(&v, vb->GetShadowData() + (size_t)vertex * vb->GetVertexSize(), sizeof(v));
    return v;
}

/// Tilts the view 35 degrees down (right button held), so that clicks land on the ground ahead.
const char* LOOK_DOWN_SCRIPT = "1 mousedown RIGHT\n2 mousemove 0 350\n3 mouseup RIGHT\n4 mousepos 640 500\n";
} // namespace

TEST(Billboards, SceneHoldsTilesMushroomsSmokeAndShadowedSpotLights)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Billboards"));
    auto* app = static_cast<Billboards*>(h.GetApplication());
    Scene* scene = app->scene_;
    ASSERT_TRUE(scene);
    EXPECT_EQ(Named(scene, "FloorTile").size(), 121u);
    const auto groups = Named(scene, "MushroomGroup");
    ASSERT_EQ(groups.size(), 25u);
    // The mushrooms hang under their group and not under the scene, so each group has to be
    // searched by itself: 25 groups of 25.
    for (Node* group : groups)
        EXPECT_EQ(Named(group, "Mushroom").size(), 25u);

    const auto smoke = Named(scene, "Smoke");
    ASSERT_EQ(smoke.size(), 25u);
    for (Node* node : smoke)
    {
        auto* set = node->GetComponent<BillboardSet>();
        ASSERT_TRUE(set && set->GetMaterial());
        EXPECT_EQ(set->GetMaterial()->GetName(), "Materials/LitSmoke.xml");
        EXPECT_TRUE(set->IsSorted());
        ASSERT_EQ(set->GetNumBillboards(), 10u);
        for (unsigned i = 0; i < 10; ++i)
        {
            const Billboard* bb = set->GetBillboard(i);
            EXPECT_TRUE(bb->enabled_);
            // The checks on sizes and positions are ranges, not exact values, so they hold for any
            // layout within those limits.
            EXPECT_GE(bb->size_.x_, 3.0f);
            EXPECT_LT(bb->size_.y_, 5.0f);
            EXPECT_LE(Abs(bb->position_.x_), 6.0f);
        }
        EXPECT_GE(node->GetPosition().y_, 10.0f);
        EXPECT_LT(node->GetPosition().y_, 30.0f);
    }

    const auto spots = Named(scene, "SpotLight");
    ASSERT_EQ(spots.size(), 9u);
    // In the order the lights were added to the scene; the last colour repeats the first.
    const Color colors[9] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f},
                             {0.5f, 0.5f, 1.0f}, {1.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 1.0f},
                             {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f}};
    for (unsigned i = 0; i < 9; ++i)
    {
        auto* light = spots[i]->GetComponent<Light>();
        ASSERT_TRUE(light);
        EXPECT_EQ(light->GetLightType(), LIGHT_SPOT);
        EXPECT_EQ(light->GetColor(), colors[i]) << i;
        // The lights form a 3 by 3 grid, 60 units apart. Light 5 has column 2 and row 1, which
        // gives (60, 45, 0).
        EXPECT_EQ(spots[i]->GetPosition(),
                  Vector3((float)(i % 3) * 60.0f - 60.0f, 45.0f, (float)(i / 3) * 60.0f - 60.0f));
        EXPECT_TRUE(light->GetCastShadows());
        EXPECT_FLOAT_EQ(light->GetShadowResolution(), 0.5f);
        EXPECT_FLOAT_EQ(light->GetShadowDistance(), 125.0f);
    }
    EXPECT_FLOAT_EQ(app->cameraNode->GetComponent<Camera>()->GetFarClip(), 300.0f);
}

TEST(Billboards, LightsTurnTogetherAndBillboardsSpinEvenWithTheConsoleOpen)
{
    // A fixed step of 0.1 s makes ten frames exactly one second, so the expected angles equal the
    // speeds per second.
    TestHarness h(0.1f);
    ASSERT_TRUE(h.Start("Billboards"));
    auto* app = static_cast<Billboards*>(h.GetApplication());
    // Direction and angle are noted before the first step, because every frame changes them.
    const Vector3 startDirection = app->GetLightNodes()[0]->GetWorldDirection();
    BillboardSet* set = app->GetBillboardNodes()[0]->GetComponent<BillboardSet>();
    const float startAngle = set->GetBillboard(0)->rotation_;

    h.Script("0 key F1\n1 keydown W\n");
    h.Step(10);
    ASSERT_TRUE(h.GetContext()->GetSubsystem<Console>()->IsVisible());
    // W has been held since frame 1, but the camera stays at its start: the open console blocks
    // the movement and not the animation.
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 5.0f, 0.0f));

    // Ten frames of 0.1 s: 20 degrees about the world vertical, the tilt kept; all stay parallel.
    const Vector3 expected = Quaternion(0.0f, 20.0f, 0.0f) * startDirection;
    for (const SharedPtr<Node>& node : app->GetLightNodes())
    {
        // Ten small rotations in floating point add up rounding errors, hence the tolerance.
        EXPECT_TRUE(node->GetWorldDirection().Equals(expected, 1e-4f));
        EXPECT_EQ(node->GetPosition().y_, 45.0f);
    }
    // 50 degrees per second, kept within a turn.
    const float angle = set->GetBillboard(0)->rotation_;
    // A start angle of 330 would become 380 and is expected back as 20.
    EXPECT_NEAR(angle, std::fmod(startAngle + 50.0f, 360.0f), 1e-3f);
}

TEST(DynamicGeometry, PyramidHasOutwardFaceNormals)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("DynamicGeometry"));
    auto* app = static_cast<DynamicGeometry*>(h.GetApplication());
    Node* node = app->scene_->GetChild("FromScratchObject");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetPosition(), Vector3(0.0f, 3.0f, 0.0f));
    Model* model = node->GetComponent<StaticModel>()->GetModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetBoundingBox(), BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    Geometry* geometry = model->GetGeometry(0, 0);
    ASSERT_TRUE(geometry);
    // Six triangles of three corners: four sides and two for the square base.
    EXPECT_EQ(geometry->GetIndexCount(), 18u);
    VertexBuffer* vb = geometry->GetVertexBuffer(0);
    ASSERT_TRUE(vb && vb->GetShadowData() && geometry->GetIndexBuffer()->GetShadowData());
    // There are as many vertices as indices, because corners are not shared: each face needs its
    // own normal at its corners.
    ASSERT_EQ(vb->GetVertexCount(), 18u);
    // Twelve bytes of position followed by twelve of normal; the fixed offsets in the loop below
    // depend on this layout.
    ASSERT_EQ(vb->GetVertexSize(), 24u);

    // A side rises from x 0.5 at the base to the apex at x 0 over a height of 1, so its normal
    // points along (2, 1, 0). That vector has length sqrt(5), and dividing by it gives unit
    // length.
    const float side = 1.0f / std::sqrt(5.0f);
    const Vector3 normals[6] = {Vector3(2.0f * side, side, 0.0f),
                                Vector3(0.0f, side, 2.0f * side),
                                Vector3(-2.0f * side, side, 0.0f),
                                Vector3(0.0f, side, -2.0f * side),
                                Vector3::DOWN,
                                Vector3::DOWN};
    for (unsigned v = 0; v < 18; ++v)
    {
        Vector3 normal;
        // Skips the position to reach the normal. Three vertices in a row make a face, so vertex 7
        // is compared with normal 7 / 3 = 2.
        std::memcpy(&normal, vb->GetShadowData() + v * 24 + 12, sizeof(normal));
        EXPECT_TRUE(normal.Equals(normals[v / 3], 1e-5f)) << v;
    }
    // Its CPU copies make it a ray-cast target: straight down onto the apex.
    EXPECT_NEAR(geometry->GetHitDistance(Ray(Vector3(0.0f, 5.0f, 0.0f), Vector3::DOWN)), 4.5f, 1e-4f);
}

TEST(DynamicGeometry, FirstFrameAtZeroStepUsesThePhasesOfTheGallery)
{
    // With a zero step the animation time stays at 0, so only the fixed phases decide where the
    // vertices go.
    TestHarness h(0.0f);
    ASSERT_TRUE(h.Start("DynamicGeometry"));
    auto* app = static_cast<DynamicGeometry*>(h.GetApplication());
    ASSERT_EQ(app->GetAnimatingBuffers().size(), 9u);
    h.Step(1);
    EXPECT_EQ(app->GetAnimTime(), 0.0f);
    const Vector3& original = app->GetOriginalVertices()[0];
    const Vector3 moved = ReadPosition(app->GetAnimatingBuffers()[0], 0);
    // Box 1, vertex 1: phase 30 + 10 = 40 degrees for x, 100 for y, 160 for z.
    EXPECT_NEAR(moved.x_, original.x_ * (1.0f + 0.1f * Sin(40.0f)), 1e-6f);
    // Each axis is scaled on its own: the sine of 100 degrees is about 0.985, so y grows by a
    // factor of about 1.098, while x at 40 degrees gets about 1.064.
    EXPECT_NEAR(moved.y_, original.y_ * (1.0f + 0.1f * Sin(100.0f)), 1e-6f);
    EXPECT_NEAR(moved.z_, original.z_ * (1.0f + 0.1f * Sin(160.0f)), 1e-6f);
}

TEST(DynamicGeometry, SharedCornersMoveTogetherAndTheSourceStaysUntouched)
{
    TestHarness h(0.05f);
    ASSERT_TRUE(h.Start("DynamicGeometry"));
    auto* app = static_cast<DynamicGeometry*>(h.GetApplication());
    auto* cache = h.GetContext()->GetSubsystem<ResourceCache>();
    Model* source = cache->GetResource<Model>("Models/Box.mdl");
    ASSERT_TRUE(source);
    const auto objects = Named(app->scene_, "Object");
    ASSERT_EQ(objects.size(), 9u);
    for (Node* object : objects)
    {
        Model* clone = object->GetComponent<StaticModel>()->GetModel();
        ASSERT_TRUE(clone);
        // Each box needs its own copy of the model, or animating one would deform every user of
        // the loaded resource.
        EXPECT_NE(clone, source);
        // Grown by the wobble's tenth so culling never cuts a bulging box.
        EXPECT_TRUE(clone->GetBoundingBox().max_.Equals(source->GetBoundingBox().max_ * 1.1f));
    }

    const std::vector<Vector3>& originals = app->GetOriginalVertices();
    const std::vector<unsigned>& duplicates = app->GetVertexDuplicates();
    ASSERT_EQ(duplicates.size(), originals.size());
    // A box shares each corner between faces: some vertices must have an earlier twin.
    unsigned shared = 0;
    // An entry holds the index of the earlier vertex at the same position, or the vertex's own
    // index if there is none. It therefore never points forward, and both positions are exactly
    // equal.
    for (unsigned i = 0; i < duplicates.size(); ++i)
    {
        EXPECT_LE(duplicates[i], i);
        EXPECT_EQ(originals[duplicates[i]], originals[i]);
        shared += duplicates[i] != i ? 1 : 0;
    }
    EXPECT_GT(shared, 0u);

    for (unsigned frame = 0; frame < 5; ++frame)
    {
        h.Step(1);
        for (const SharedPtr<VertexBuffer>& buffer : app->GetAnimatingBuffers())
        {
            // Compared without tolerance: twins that differed even slightly would open a crack
            // along the box's edges.
            for (unsigned i = 0; i < originals.size(); ++i)
                EXPECT_EQ(ReadPosition(buffer, i), ReadPosition(buffer, duplicates[i]));
        }
    }
    // Neighbouring boxes are out of phase, and the loaded model keeps its shape.
    EXPECT_NE(ReadPosition(app->GetAnimatingBuffers()[0], 0), ReadPosition(app->GetAnimatingBuffers()[1], 0));
    EXPECT_EQ(ReadPosition(source->GetGeometry(0, 0)->GetVertexBuffer(0), 0), originals[0]);
}

TEST(DynamicGeometry, SpaceFreezesTheBoxesEvenWithTheConsoleOpen)
{
    TestHarness h(0.05f);
    ASSERT_TRUE(h.Start("DynamicGeometry"));
    auto* app = static_cast<DynamicGeometry*>(h.GetApplication());
    // The console opens on frame 0 and Space arrives on frame 2, so the boxes have had frames to
    // move before they are frozen.
    h.Script("0 key F1\n2 key SPACE\n");
    h.Step(4);
    ASSERT_TRUE(h.GetContext()->GetSubsystem<Console>()->IsVisible());
    EXPECT_FALSE(app->IsAnimating());
    const float frozenTime = app->GetAnimTime();
    // Box 4 and vertex 3 serve as a sample. Both the time and the vertex data are checked, since
    // either could go on changing without the other.
    const Vector3 frozen = ReadPosition(app->GetAnimatingBuffers()[4], 3);
    h.Step(3);
    EXPECT_EQ(app->GetAnimTime(), frozenTime);
    EXPECT_EQ(ReadPosition(app->GetAnimatingBuffers()[4], 3), frozen);
}

TEST(Decals, ClicksPaintOnTheNodeThatWasHit)
{
    TestHarness h;
    // A fixed seed makes the random scene the same on every run, so the spot that is clicked keeps
    // showing the plane.
    h.SetOptions({"--seed", "1"});
    ASSERT_TRUE(h.Start("Decals"));
    auto* app = static_cast<Decals*>(h.GetApplication());
    Node* plane = app->scene_->GetChild("Plane");
    ASSERT_TRUE(plane);
    // The plane has no decal set until something is painted on it.
    EXPECT_FALSE(plane->GetComponent<DecalSet>());

    h.Script(std::string(LOOK_DOWN_SCRIPT) + "5 click LEFT\n7 click LEFT\n");
    // Runs frames 0 to 4, which tilt the view and place the cursor, and stops just before the
    // first click on frame 5.
    h.Step(5);
    Vector3 hitPos;
    Drawable* hit = nullptr;
    // Casts the ray from the cursor in advance, to make sure that the plane is what the clicks
    // will hit.
    ASSERT_TRUE(app->Raycast(Decals::PAINT_RAY_LENGTH, hitPos, hit));
    ASSERT_EQ(hit->GetNode(), plane);
    // The same spot twice: two overlapping decals in the plane's one set (the second is not
    // stopped by the first, which ray queries pass through).
    h.Step(4);
    auto* decals = plane->GetComponent<DecalSet>();
    ASSERT_TRUE(decals);
    EXPECT_EQ(decals->GetNumDecals(), 2u);
    ASSERT_TRUE(decals->GetMaterial());
    EXPECT_EQ(decals->GetMaterial()->GetName(), "Materials/KeloDecal.xml");
    EXPECT_FALSE(decals->IsSkinned());
    // The second click must add its decal to the existing set; another set would make three
    // components.
    EXPECT_EQ(plane->GetComponents().size(), 2u);

    // Painting lies on the ground, within the half-unit square around the hit.
    const Decal* decal = decals->GetDecal(0);
    for (const DecalVertex& v : decal->vertices_)
    {
        // Decal vertices are stored relative to the node, so they are brought into world space
        // before being compared with the ground.
        const Vector3 world = plane->GetWorldTransform() * v.position_;
        EXPECT_NEAR(world.y_, 0.0f, 1e-4f);
    }
    const BoundingBox box = decals->GetWorldBoundingBox();
    // The square may be turned about the hit point. At 45 degrees its width is 0.5 times sqrt(2),
    // about 0.71, which stays under the limit of 0.75.
    EXPECT_LE(box.Size().x_, 0.5f * 1.5f);
}

TEST(Decals, NoPaintWhileLookingOrWithTheConsoleFocused)
{
    TestHarness h;
    h.SetOptions({"--seed", "1"});
    ASSERT_TRUE(h.Start("Decals"));
    auto* app = static_cast<Decals*>(h.GetApplication());
    Node* plane = app->scene_->GetChild("Plane");

    // Left click while the right button turns the view: the cursor is hidden.
    h.Script(std::string(LOOK_DOWN_SCRIPT) + "5 mousedown RIGHT\n6 click LEFT\n8 mouseup RIGHT\n");
    // Runs frames 0 to 8, so the press, the click and the release have all been handled before the
    // check.
    h.Step(9);
    EXPECT_FALSE(plane->GetComponent<DecalSet>());

    // With the console open the right button still hides the cursor; a click on the console's line
    // keeps the focus there and paints nothing.
    h.Script("9 key F1\n");
    h.Step(2);
    auto* console = h.GetContext()->GetSubsystem<Console>();
    ASSERT_TRUE(console->IsVisible());
    auto* ui = h.GetContext()->GetSubsystem<UI>();
    // The opened console must hold the focus, or the steps below would not test a click with the
    // console focused.
    ASSERT_EQ(ui->GetFocusElement(), console->GetLineEdit());
    h.Script("11 mousedown RIGHT\n");
    h.Step(2);
    EXPECT_FALSE(ui->GetCursor()->IsVisible());
    // The centre of the input line, from its top left corner plus half its size, so the click
    // lands on it whatever the layout.
    const IntVector2 line = console->GetLineEdit()->GetScreenPosition() + console->GetLineEdit()->GetSize() / 2;
    h.Script("13 mouseup RIGHT\n14 mousepos " + std::to_string(line.x_) + " " + std::to_string(line.y_) +
             "\n15 click LEFT\n");
    h.Step(4);
    EXPECT_TRUE(ui->GetCursor()->IsVisible());
    EXPECT_EQ(ui->GetFocusElement(), console->GetLineEdit());
    EXPECT_FALSE(plane->GetComponent<DecalSet>());

    // Console closed, cursor back over the ground: the click paints.
    h.Script("17 key F1\n18 mousepos 640 500\n19 click LEFT\n");
    h.Step(4);
    // Painting here also shows that the earlier clicks were refused for their circumstances and
    // not because the spot cannot be painted.
    EXPECT_TRUE(plane->GetComponent<DecalSet>());
}

TEST(Decals, OnlyLargeBoxesAreOccluders)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Decals"));
    auto* app = static_cast<Decals*>(h.GetApplication());
    const auto boxes = Named(app->scene_, "Box");
    ASSERT_EQ(boxes.size(), 20u);
    for (Node* box : boxes)
    {
        // One axis stands for the whole box and is used below for its height as well.
        const float size = box->GetScale().x_;
        // The limit is inclusive: a box of size 3 is an occluder, one of 2.9 is not.
        EXPECT_EQ(box->GetComponent<StaticModel>()->IsOccluder(), size >= 3.0f) << size;
        // The centre lies half the size above the ground, so a box of size 4 sits at height 2 and
        // its underside touches the plane.
        EXPECT_FLOAT_EQ(box->GetPosition().y_, size * 0.5f);
    }
    EXPECT_EQ(Named(app->scene_, "Mushroom").size(), 240u);
}
