/*
 * Draws small scenes without a window and checks what the renderer made of them: how objects are
 * grouped into batches, sorted, lit, given zones and counted. The fixture tests build a scene,
 * attach it with ShowScene, run env_.Frame and then read the first view's queues and the
 * renderer's counters. Those describe a drawn frame, so a change to a node, material or setting
 * needs another frame before it can be checked. Batches sit in two kinds of container, single ones
 * and instanced groups, and a test has to look in the one its settings fill, or in both. The last
 * test leaves the fixture aside and lets the engine run the renderer through its own frame.
 */
#include "RendererTestUtils.h"

#include "graphics/ShaderVariation.h"
#include "render/RendererEvents.h"
#include "render/Technique.h"
#include "render/View.h"
#include "runtime/Engine.h"
#include "runtime/ModuleRegistry.h"

#include <gtest/gtest.h>

using namespace KeloTest;

namespace
{

// Each test gets a new environment and renderer, so settings such as instancing or material
// quality do not leak from one test into the next.
class BatchingTest : public ::testing::Test
{
protected:
    BatchingTest()
    {
        env_.StartHeadless(1280, 720);
        renderer_ = env_.GetRenderer();
    }
    View* FirstView() { return renderer_->GetView(0); }
    // Looks a pass up by name through the index Technique gives it. The result can be null, which
    // is why callers assert on it before use.
    const BatchQueue* Queue(const std::string& pass)
    {
        return FirstView()->GetBatchQueue(Technique::GetPassIndex(pass));
    }

    RenderEnv env_{"batching"};
    // A plain pointer to the environment's renderer; the fixture does not delete it.
    Renderer* renderer_{};
};

// Draws the same view with and without instancing: batches and triangles must stay the same while
// only the number of draw calls changes.
TEST_F(BatchingTest, InstancingDrawsTheMushroomsInAHandfulOfCalls)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 200);
    // Above the field, looking down at all of it.
    s.cameraNode->SetPosition(Vector3(0.0f, 120.0f, -10.0f));
    s.cameraNode->LookAt(Vector3::ZERO);
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);

    env_.Frame(s.scene);
    const unsigned visible = (unsigned)FirstView()->GetGeometries().size();
    // 200 mushrooms and the ground plane, so the camera must have the whole field in view for this
    // count to hold.
    EXPECT_EQ(visible, 201u);
    EXPECT_EQ(renderer_->GetNumBatches(), 201u);
    // One instanced draw per mushroom level of detail, plus the plane.
    EXPECT_LE(renderer_->GetNumDrawCalls(), 6u);
    EXPECT_EQ(renderer_->GetNumLights(), 1u);
    // Kept from the instanced frame to compare with the next one: merging draws must not lose or
    // repeat triangles.
    const unsigned instancedTriangles = renderer_->GetNumPrimitives();

    // Without instancing each batch is a draw call of its own, so 201 batches make 201 calls.
    renderer_->SetDynamicInstancing(false);
    env_.Frame(s.scene);
    EXPECT_EQ(renderer_->GetNumBatches(), 201u);
    EXPECT_EQ(renderer_->GetNumDrawCalls(), 201u);
    EXPECT_EQ(renderer_->GetNumPrimitives(), instancedTriangles);
    EXPECT_EQ(renderer_->GetNumSkippedBatches(), 0u);

    const std::string stats = renderer_->GetStatsText();
    // The line break is part of the search, so a longer number such as 2010 would not match.
    EXPECT_NE(stats.find("Draw calls: 201\n"), std::string::npos);
    EXPECT_NE(stats.find("Batches: 201\n"), std::string::npos);
    EXPECT_NE(stats.find("Lights: 1\n"), std::string::npos);
    EXPECT_NE(stats.find("Shadow maps: 0\n"), std::string::npos);
}

// The camera stays at the origin, one unit up, so an object's z is nearly its distance. The same
// model is placed at 10, 40 and 90 to get one object on each of the levels 0, 1 and 2.
TEST_F(BatchingTest, LevelsOfDetailFollowDistanceAndScale)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 0);
    Model* mushroom = env_.cache_->GetResource<Model>("Models/Mushroom.mdl");
    // Level 2 is expected below, so the model must bring at least three levels.
    ASSERT_GE(mushroom->GetNumGeometryLodLevels(0), 3u);
    auto make = [&](float z, float scale)
    {
        Node* node = s.scene->CreateChild("Mushroom");
        node->SetPosition(Vector3(0.0f, 0.0f, z));
        node->SetScale(scale);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(mushroom);
        return model;
    };
    StaticModel* nearOne = make(10.0f, 1.0f);
    StaticModel* middle = make(40.0f, 1.0f);
    StaticModel* farOne = make(90.0f, 1.0f);
    // At four times the scale, 90 counts like 90 / 4 = 22.5. That is nearer than the unscaled one
    // at 40, which is already on level 1.
    StaticModel* farBig = make(90.0f, 4.0f);
    s.cameraNode->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    env_.Frame(s.scene);
    EXPECT_EQ(nearOne->GetLodLevel(0), 0u);
    EXPECT_EQ(middle->GetLodLevel(0), 1u);
    EXPECT_EQ(farOne->GetLodLevel(0), 2u);
    // Four times the size: seen like one four times nearer.
    EXPECT_EQ(farBig->GetLodLevel(0), 0u);
    // The chosen level has to reach the batch too: its geometry must be the one of level 2, not
    // just the level number.
    EXPECT_EQ(farOne->GetBatches()[0].geometry_, mushroom->GetGeometry(0, 2));
}

// Opaque batches are grouped by state to save state changes, and go near to far inside a group.
// Blended ones must go far to near whatever their state, or nearer surfaces would be blended
// before those behind them.
TEST_F(BatchingTest, OpaqueSortsByStateFrontToBackAndAlphaBackToFront)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 60);
    // Instancing would gather the mushrooms into groups; without it each object stands as its own
    // entry in sortedBatches_, where the order can be read.
    renderer_->SetDynamicInstancing(false);
    Material* glass = env_.cache_->GetResource<Material>("Materials/KeloDecal.xml");
    for (int i = 0; i < 10; ++i)
    {
        Node* node = s.scene->CreateChild("Glass");
        // 7 and 10 share no factor, so (i * 7) % 10 gives each of 0 to 9 once, out of order: 0, 7,
        // 4, 1 and so on, which puts z at 5, 54, 33, 12. The boxes are thus created in no depth
        // order, and no two share a depth.
        node->SetPosition(Vector3((float)(i % 3) - 1.0f, 2.0f, 5.0f + 7.0f * (float)((i * 7) % 10)));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(env_.cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(glass);
    }
    s.cameraNode->SetPosition(Vector3(0.0f, 10.0f, -60.0f));
    s.cameraNode->LookAt(Vector3::ZERO);
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    env_.Frame(s.scene);

    // The directional light takes the lit base pass of every opaque object.
    ASSERT_EQ(FirstView()->GetLightQueues().size(), 1u);
    const BatchQueue& opaque = FirstView()->GetLightQueues()[0].litBaseBatches_;
    // Guards against an empty or tiny queue, for which the order checks below would pass without
    // proving anything.
    ASSERT_GT(opaque.sortedBatches_.size(), 20u);
    for (size_t i = 1; i < opaque.sortedBatches_.size(); ++i)
    {
        const Batch* a = opaque.sortedBatches_[i - 1];
        const Batch* b = opaque.sortedBatches_[i];
        ASSERT_LE(a->sortKey_, b->sortKey_);
        if (a->sortKey_ == b->sortKey_)
        {
            EXPECT_LE(a->distance_, b->distance_);
        }
    }
    // State groups come in the order of their nearest member.
    float previousGroupFirst = -1.0f;
    // The loop above showed that distances rise inside a group, so its first entry is its nearest.
    // Comparing the first entries is therefore enough; the start value of -1 lies below every
    // distance.
    for (size_t i = 0; i < opaque.sortedBatches_.size(); ++i)
    {
        if (i == 0 || opaque.sortedBatches_[i]->sortKey_ != opaque.sortedBatches_[i - 1]->sortKey_)
        {
            EXPECT_GE(opaque.sortedBatches_[i]->distance_, previousGroupFirst);
            previousGroupFirst = opaque.sortedBatches_[i]->distance_;
        }
    }

    const BatchQueue* alpha = Queue("alpha");
    ASSERT_TRUE(alpha);
    ASSERT_EQ(alpha->sortedBatches_.size(), 20u); // unlit base + one light for each of ten boxes
    for (size_t i = 1; i < alpha->sortedBatches_.size(); ++i)
    {
        const Batch* a = alpha->sortedBatches_[i - 1];
        const Batch* b = alpha->sortedBatches_[i];
        EXPECT_GE(a->distance_, b->distance_);
        // Equal distances come from the two passes of one box. The unlit base has to be drawn
        // first, as the light pass adds to it. Two boxes at the same distance would break this
        // check, which is why their depths all differ.
        if (a->distance_ == b->distance_)
        {
            EXPECT_TRUE(a->isBase_ && !b->isBase_);
        }
    }
}

// For each object the first light is drawn together with the base in one lit pass, and further
// lights are added in passes of their own. Objects without a light need a plain base pass instead.
TEST_F(BatchingTest, PointLightsLightWhatIsInRangeWithAdditivePasses)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 0);
    // The directional light would reach every object; without it only the ranges of the two point
    // lights decide.
    s.scene->GetChild("DirectionalLight")->Remove();
    Model* box = env_.cache_->GetResource<Model>("Models/Box.mdl");
    Material* stone = env_.cache_->GetResource<Material>("Materials/Stone.xml");
    std::vector<StaticModel*> boxes;
    for (int i = 0; i < 5; ++i)
    {
        Node* node = s.scene->CreateChild("Box");
        node->SetPosition(Vector3(0.0f, 1.0f, 10.0f + 10.0f * (float)i)); // z = 10 .. 50
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(box);
        model->SetMaterial(stone);
        boxes.push_back(model);
    }
    Node* lightA = s.scene->CreateChild("LightA");
    lightA->SetPosition(Vector3(0.0f, 1.0f, 15.0f));
    lightA->CreateComponent<Light>()->SetRange(10.0f); // reaches the boxes at 10 and 20
    Node* lightB = s.scene->CreateChild("LightB");
    lightB->SetPosition(Vector3(0.0f, 1.0f, 22.0f));
    lightB->CreateComponent<Light>()->SetRange(10.0f); // reaches the boxes at 20 and 30
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    env_.Frame(s.scene);

    const auto& queues = FirstView()->GetLightQueues();
    ASSERT_EQ(queues.size(), 2u);
    unsigned litBase = 0;
    unsigned additive = 0;
    // Instancing is on here, so an object counts as an instance in a group. Counting groups
    // instead would give too few, since boxes with the same state share one.
    for (const LightBatchQueue& q : queues)
    {
        for (const auto& [key, group] : q.litBaseBatches_.batchGroups_)
            litBase += (unsigned)group.instances_.size();
        for (const auto& [key, group] : q.litBatches_.batchGroups_)
            additive += (unsigned)group.instances_.size();
    }
    // Boxes at 10, 20, 30 and the ground are lit once each as base; the box at 20 and the ground
    // get the second light added.
    EXPECT_EQ(litBase, 4u);
    EXPECT_EQ(additive, 2u);
    // The box at z = 20 lies 5 from the first light and 2 from the second, so it is in reach of
    // both; the one at 50 is 28 from the nearer light and in reach of neither.
    EXPECT_EQ(boxes[1]->GetLights().size(), 2u);
    EXPECT_TRUE(boxes[4]->GetLights().empty());
    // Unlit boxes (and the plane) go through the plain base pass.
    const BatchQueue* base = Queue("base");
    ASSERT_TRUE(base);
    // Both containers are added up, so the count holds whether or not the unlit boxes were merged.
    unsigned unlit = (unsigned)base->batches_.size();
    for (const auto& [key, group] : base->batchGroups_)
        unlit += (unsigned)group.instances_.size();
    // These are the boxes at 40 and 50: the second light ends at 22 + 10 = 32.
    EXPECT_EQ(unlit, 2u);
    // Four lit base batches, two additive ones and two unlit ones: 4 + 2 + 2.
    EXPECT_EQ(renderer_->GetNumBatches(), 8u);
}

// Each skinned model has its own set of bone matrices, so three with the same model and material
// must still be drawn one by one.
TEST_F(BatchingTest, SkinnedBatchesCarryBoneMatricesAndAreNotInstanced)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 0);
    Model* jack = env_.cache_->GetResource<Model>("Models/Jack.mdl");
    Material* material = env_.cache_->GetResource<Material>("Materials/Jack.xml");
    ASSERT_TRUE(jack && material);
    // With a single bone the matrix count checked below would look the same as for a rigid model.
    ASSERT_GT(jack->GetBones().size(), 1u);
    std::vector<SkinnedTestModel*> models;
    for (int i = 0; i < 3; ++i)
    {
        Node* node = s.scene->CreateChild("Jack");
        node->SetPosition(Vector3((float)i - 1.0f, 0.0f, 6.0f));
        auto* model = node->CreateComponent<SkinnedTestModel>();
        model->Setup(jack, material);
        models.push_back(model);
    }
    s.cameraNode->SetPosition(Vector3(0.0f, 1.5f, 0.0f));
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    env_.Frame(s.scene);
    ASSERT_EQ(FirstView()->GetLightQueues().size(), 1u);
    const BatchQueue& lit = FirstView()->GetLightQueues()[0].litBaseBatches_;
    unsigned skinned = 0;
    for (const Batch* b : lit.sortedBatches_)
    {
        // The ground plane can be in this queue as well and carries no bones.
        if (b->geometryType_ != GEOM_SKINNED)
            continue;
        ++skinned;
        EXPECT_NE(b->vertexShader_->GetDefines().find("SKINNED"), std::string::npos);
        // One matrix per bone of the model: fewer would leave vertices pointing at matrices that
        // were not supplied.
        EXPECT_EQ(b->numWorldTransforms_, jack->GetBones().size());
    }
    EXPECT_EQ(skinned, 3u);
    EXPECT_EQ(renderer_->GetNumSkippedBatches(), 0u);
    // The plane is instanced-capable but alone; three skinned draws plus the plane.
    EXPECT_EQ(renderer_->GetNumDrawCalls(), 4u);
}

TEST_F(BatchingTest, SettingsChangeTheShaderVariations)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 1);
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    // Draws a new frame with the current settings and returns the pixel shader defines of the
    // ground plane's batch, which it knows by its material's name. If the plane is not found the
    // string is empty.
    auto planeBatchDefines = [&]() -> std::string
    {
        env_.Frame(s.scene);
        for (const LightBatchQueue& q : FirstView()->GetLightQueues())
        {
            for (const Batch* b : q.litBaseBatches_.sortedBatches_)
                if (b->material_->GetName() == "Materials/StoneTiled.xml")
                    return b->pixelShader_->GetDefines();
            // The plane can be held as a group instead of a single batch, so both lists are
            // searched.
            for (const BatchGroup* b : q.litBaseBatches_.sortedBatchGroups_)
                if (b->material_->GetName() == "Materials/StoneTiled.xml")
                    return b->pixelShader_->GetDefines();
        }
        return std::string();
    };
    std::string defines = planeBatchDefines();
    EXPECT_NE(defines.find("NORMALMAP"), std::string::npos) << defines;
    EXPECT_NE(defines.find("SPECULAR"), std::string::npos) << defines;
    EXPECT_NE(defines.find("DIRLIGHT"), std::string::npos) << defines;
    // Both settings are changed on the running renderer; the next frame must pick other shader
    // variations for a material it has already drawn.
    renderer_->SetMaterialQuality(QUALITY_LOW);
    renderer_->SetSpecularLighting(false);
    defines = planeBatchDefines();
    EXPECT_EQ(defines.find("NORMALMAP"), std::string::npos) << defines;
    EXPECT_EQ(defines.find("SPECULAR"), std::string::npos) << defines;
    // Also proves that the plane was found at all: an empty string would pass the two checks
    // above.
    EXPECT_NE(defines.find("DIFFMAP"), std::string::npos) << defines;
}

// One scene goes through several stages, each building on the one before: no zones, two
// overlapping zones, objects with missing pieces, and last the viewports that cannot be drawn.
TEST_F(BatchingTest, ZonesDefaultsMissingPiecesAndDrawDistance)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 2);
    s.objects[0]->SetPosition(Vector3(-1.0f, 0.0f, 10.0f));
    s.objects[1]->SetPosition(Vector3(1.0f, 0.0f, 10.0f));
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    env_.Frame(s.scene);
    // No zone: the default one, with its documented values.
    Zone* zone = FirstView()->GetCameraZone();
    ASSERT_TRUE(zone);
    // The fallback is the renderer's own zone object and not a copy, so the pointers can be
    // compared.
    EXPECT_EQ(zone, renderer_->GetDefaultZone());
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.1f, 0.1f, 0.1f));
    EXPECT_FLOAT_EQ(zone->GetFogEnd(), 1000.0f);

    // Overlapping zones: the higher priority wins for the camera; objects take the zone around them.
    auto makeZone = [&](const BoundingBox& box, int priority)
    {
        auto* z = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
        z->SetBoundingBox(box);
        z->SetPriority(priority);
        return z;
    };
    Zone* big = makeZone(BoundingBox(Vector3(-100, -100, -100), Vector3(100, 100, 100)), 0);
    // Reaches only from -1 to 1 in z. The object at z = 10 is outside it and has to take the big
    // zone, although this one has the higher priority.
    Zone* small = makeZone(BoundingBox(Vector3(-1, 4, -1), Vector3(1, 6, 1)), 5);
    env_.Frame(s.scene);
    EXPECT_EQ(FirstView()->GetCameraZone(), small);
    EXPECT_EQ(s.objects[0]->GetComponent<StaticModel>()->GetZone(), big);

    // A model without model or material, a far object with a draw distance: no crash, culled.
    s.scene->CreateChild("Empty")->CreateComponent<StaticModel>();
    auto* noMaterial = s.objects[1]->GetComponent<StaticModel>();
    // An object without a material is still expected to be drawn, with the renderer's default
    // material; the search further down looks for exactly that.
    noMaterial->SetMaterial(nullptr);
    auto* limited = s.objects[0]->GetComponent<StaticModel>();
    // The object is about ten units away, far past a draw distance of 0.5, so it must be missing
    // from the visible geometries.
    limited->SetDrawDistance(0.5f);
    env_.Frame(s.scene);
    const auto& geometries = FirstView()->GetGeometries();
    EXPECT_EQ(std::find(geometries.begin(), geometries.end(), limited), geometries.end());
    // The default material may turn up in an instanced group or in a single batch, so both
    // containers of each light queue are searched.
    bool defaultUsed = false;
    for (const LightBatchQueue& q : FirstView()->GetLightQueues())
        for (const auto& [key, group] : q.litBaseBatches_.batchGroups_)
            defaultUsed = defaultUsed || group.material_ == renderer_->GetDefaultMaterial();
    for (const LightBatchQueue& q : FirstView()->GetLightQueues())
        for (const Batch& b : q.litBaseBatches_.batches_)
            defaultUsed = defaultUsed || b.material_ == renderer_->GetDefaultMaterial();
    EXPECT_TRUE(defaultUsed);

    // Viewports that cannot be drawn are skipped.
    renderer_->SetViewport(1, new Viewport(env_.context_, nullptr, s.camera));
    // A scene with no components at all, so it has no octree to find drawables in.
    SharedPtr<Scene> bare(new Scene(env_.context_));
    renderer_->SetViewport(2, new Viewport(env_.context_, bare, s.camera));
    env_.Frame(s.scene);
    // Three slots are set, but only the first viewport yields a view.
    EXPECT_EQ(renderer_->GetNumViews(), 1u);
}

// Each step changes one thing and draws a frame, and each starts from the state the last one left,
// so the steps cannot be reordered without working out the expected zones again.
TEST_F(BatchingTest, ZonesFollowEveryChangeFromFrameToFrame)
{
    // Views keep a drawable's zone while nothing it depends on changed; each change must be seen
    // in the next frame, by the zone the batches are drawn with.
    SceneSetup s = BuildMushroomScene(env_.context_, 2);
    Node* left = s.objects[0];
    Node* right = s.objects[1];
    // Gives both objects a known pose, so that positions alone decide which zone they are in.
    for (Node* node : {left, right})
    {
        node->SetRotation(Quaternion::IDENTITY);
        node->SetScale(1.0f);
    }
    left->SetPosition(Vector3(-2.0f, 0.0f, 20.0f));
    right->SetPosition(Vector3(2.0f, 0.0f, 20.0f));
    auto makeZone = [&](const Vector3& center, int priority)
    {
        auto* z = s.scene->CreateChild("Zone")->CreateComponent<Zone>();
        z->GetNode()->SetPosition(center);
        // The box is local to the zone's node and reaches 1.5 to each side. With centres at x = -2
        // and 2 the zones span -3.5 to -0.5 and 0.5 to 3.5, so they do not overlap at first.
        z->SetBoundingBox(BoundingBox(Vector3(-1.5f, -1.5f, -1.5f), Vector3(1.5f, 1.5f, 1.5f)));
        z->SetPriority(priority);
        return z;
    };
    Zone* a = makeZone(Vector3(-2.0f, 1.0f, 20.0f), 0);
    Zone* b = makeZone(Vector3(2.0f, 1.0f, 20.0f), 0);
    SharedPtr<Viewport> viewport = ShowScene(env_.context_, s);
    auto* leftModel = left->GetComponent<StaticModel>();
    auto* rightModel = right->GetComponent<StaticModel>();
    // Reads the zone from the instanced group that holds the model, found by comparing positions
    // exactly. No two models may therefore stand in the same place. Null means that no group holds
    // an instance there.
    auto drawnZone = [&](StaticModel* model) -> Zone*
    {
        Zone* found = nullptr;
        for (const LightBatchQueue& q : FirstView()->GetLightQueues())
            for (const auto& [key, group] : q.litBaseBatches_.batchGroups_)
                for (const InstanceData& instance : group.instances_)
                    if (instance.worldTransform_.Translation() == model->GetNode()->GetWorldPosition())
                        found = group.zone_;
        return found;
    };
    // Draws a frame, then compares each model's own zone and the zone of its group. A null
    // argument stands for neither of the two zones, in which case the object must fall back to the
    // camera's zone.
    auto expect = [&](Zone* forLeft, Zone* forRight, const char* step)
    {
        env_.Frame(s.scene);
        Zone* camera = FirstView()->GetCameraZone();
        EXPECT_EQ(leftModel->GetZone(), forLeft ? forLeft : camera) << step;
        EXPECT_EQ(rightModel->GetZone(), forRight ? forRight : camera) << step;
        // The model could already know its new zone while its batch is still grouped under the old
        // one; this comparison catches that.
        EXPECT_EQ(drawnZone(leftModel), leftModel->GetZone()) << step;
        EXPECT_EQ(drawnZone(rightModel), rightModel->GetZone()) << step;
    };
    expect(a, b, "each in its own zone");
    // The same frame again, where a kept zone may be reused and must still be right.
    expect(a, b, "nothing changed");
    // Raised by 0.2 so that it does not share the left object's position, which drawnZone needs to
    // tell them apart.
    right->SetPosition(Vector3(-2.0f, 0.2f, 20.0f));
    expect(a, a, "the right object moved into the left zone");
    b->GetNode()->SetPosition(Vector3(-2.0f, 1.2f, 20.0f));
    // Both zones now cover both objects, so priority decides: 1 against the other zone's 0.
    b->SetPriority(1);
    expect(b, b, "the right zone moved over both, ahead by priority");
    b->SetPriority(-1);
    expect(a, a, "its priority fell behind");
    // A mask of 0 has no bit in common with any zone's mask, so this object falls back to the
    // camera's zone from here on.
    rightModel->SetZoneMask(0);
    expect(a, nullptr, "the right object's zone mask shuts the zones out");
    // The box is relative to the node at y = 1, so it now spans 6 to 6.2 in height, well above the
    // object on the ground. The other zone takes over in spite of its priority of -1.
    a->SetBoundingBox(BoundingBox(Vector3(-0.1f, 5.0f, -0.1f), Vector3(0.1f, 5.2f, 0.1f)));
    expect(b, nullptr, "the left zone shrank away from the object");
    b->SetZoneMask(0);
    expect(nullptr, nullptr, "the other zone's mask shuts it out");
    // The mask is restored before the node is disabled, so that being disabled is the only reason
    // left for the zone not to apply.
    b->SetZoneMask(DEFAULT_ZONEMASK);
    b->GetNode()->SetEnabled(false);
    expect(nullptr, nullptr, "the other zone is disabled");
    b->GetNode()->SetEnabled(true);
    // The right object still has its zone mask of 0, so only the left one returns to the zone.
    expect(b, nullptr, "and enabled again");
}

// Draws one scene through two viewports and records the render events to see the order, then
// follows the debug lines until the frame's end clears them.
TEST_F(BatchingTest, ViewportsDrawInSlotOrderAndDebugGeometryIsPerFrame)
{
    SceneSetup s = BuildMushroomScene(env_.context_, 3);
    auto* debug = s.scene->CreateComponent<DebugRenderer>();
    SharedPtr<Viewport> main(new Viewport(env_.context_, s.scene, s.camera));
    Node* rearNode = s.scene->CreateChild("Rear");
    auto* rear = rearNode->CreateComponent<Camera>();
    SharedPtr<Viewport> inset(new Viewport(env_.context_, s.scene, rear, IntRect(0, 0, 320, 180)));
    // Slot 1 is filled before slot 0 on purpose for the check: drawing must follow the slot number
    // and not the order of these calls.
    renderer_->SetViewport(1, inset);
    renderer_->SetViewport(0, main);

    std::vector<Camera*> order;
    unsigned overlays = 0;
    // Declared after order and overlays, which its handlers capture by reference, so it is
    // destroyed before them.
    SharedPtr<RenderLog> listener(new RenderLog(env_.context_));
    listener->SubscribeToEvent(E_BEGINVIEWRENDER, [&](StringHash, VariantMap& data)
                               { order.push_back(static_cast<Camera*>(data[BeginViewRender::P_CAMERA].GetPtr())); });
    listener->SubscribeToEvent(E_ENDALLVIEWSRENDER, [&](StringHash, VariantMap&) { ++overlays; });
    env_.Frame(s.scene);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], s.camera);
    EXPECT_EQ(order[1], rear);
    // The event is sent once after all views, not once for each of the two.
    EXPECT_EQ(overlays, 1u);
    // The camera takes its shape from the viewport's rectangle: 320 / 180 = 16 / 9.
    EXPECT_FLOAT_EQ(rear->GetAspectRatio(), 16.0f / 9.0f);

    // The renderer's own debug geometry: a box per visible drawable, light volumes.
    renderer_->DrawDebugGeometry(false);
    // A box has 12 edges, so the three mushrooms alone give 36 lines; the plane and the light must
    // bring the count above that.
    EXPECT_GT(debug->GetLines(false).size(), 12u * 3u);
    EXPECT_TRUE(debug->GetLines(true).empty());
    // The last argument picks the list. Lines with and without depth testing are kept apart, which
    // is why this one shows up only in the list that was empty before.
    debug->AddLine(Vector3::ZERO, Vector3::ONE, Color::RED, true);
    EXPECT_EQ(debug->GetLines(true).size(), 1u);
    env_.Capture(); // the frame ends
    EXPECT_FALSE(debug->HasContent());
}

// Runs the renderer as an engine module instead of through the fixture: the engine creates it
// during Initialize and draws it in RunFrame.
TEST(RendererModuleTest, TheEnginesHooksDrawAndReport)
{
    SharedPtr<Context> context(new Context());
    Log::SetQuiet(true);
    auto* engine = new Engine(context);
    context->RegisterSubsystem(engine);
    // Has to come before Initialize, after which the renderer is expected as a subsystem. The
    // setting belongs to the registry and not to this context, so it is taken back at the end.
    ModuleRegistry::EnableModule("render");
    EngineParameters params;
    params.mode = GraphicsMode::Headless;
    params.width = 640;
    params.height = 360;
    params.timeStep = 1.0f / 60.0f;
    params.resourceDirs = {KELO_TEST_DATA_DIR};
    params.readStdin = false;
    ASSERT_TRUE(engine->Initialize(params));
    auto* renderer = context->GetSubsystem<Renderer>();
    ASSERT_TRUE(renderer);
    SceneSetup s = BuildMushroomScene(context, 20);
    // The returned viewport is not kept here; the renderer's slot has to hold it for the frames
    // below.
    ShowScene(context, s);
    unsigned overlays = 0;
    SharedPtr<RenderLog> listener(new RenderLog(context));
    listener->SubscribeToEvent(E_ENDALLVIEWSRENDER, [&](StringHash, VariantMap&) { ++overlays; });
    engine->RunFrame();
    engine->RunFrame();
    // Two frames, one event each.
    EXPECT_EQ(overlays, 2u);
    ASSERT_TRUE(engine->GetRendererStatsHook());
    const std::string stats = engine->GetRendererStatsHook()();
    // The hook's text is compared with the renderer's own counter, so the test does not depend on
    // how many of the mushrooms are in view.
    EXPECT_NE(stats.find("Batches: " + std::to_string(renderer->GetNumBatches())), std::string::npos);
    EXPECT_GT(renderer->GetNumBatches(), 0u);
    EXPECT_NE(stats.find("Draw calls: "), std::string::npos);
    EXPECT_NE(stats.find("Triangles: "), std::string::npos);
    // Lets go of the scene references while the engine and its subsystems still exist; Shutdown
    // comes after that.
    s = SceneSetup();
    engine->Shutdown();
    ModuleRegistry::DisableModule("render");
    Log::SetQuiet(false);
}

} // namespace
