#include "RendererTestUtils.h"

#include "render/OctreeQuery.h"
#include "render/StaticModelGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>

using namespace KeloTest;

namespace
{

class OctreeTest : public ::testing::Test
{
protected:
    OctreeTest()
    {
        env_.StartHeadless(640, 480);
        scene_ = new Scene(env_.context_);
        octree_ = scene_->CreateComponent<Octree>();
        box_ = env_.cache_->GetResource<Model>("Models/Box.mdl");
        sphere_ = env_.cache_->GetResource<Model>("Models/Sphere.mdl");
    }

    StaticModel* AddModel(Model* model, const Vector3& position, float scale = 1.0f)
    {
        Node* node = scene_->CreateChild("Object");
        node->SetPosition(position);
        node->SetScale(scale);
        auto* sm = node->CreateComponent<StaticModel>();
        sm->SetModel(model);
        return sm;
    }

    std::vector<Drawable*> Frustum(const Kelo::Frustum& frustum)
    {
        std::vector<Drawable*> result;
        FrustumOctreeQuery query(result, frustum, DRAWABLE_GEOMETRY);
        octree_->GetDrawables(query);
        return result;
    }

    static bool Contains(const std::vector<Drawable*>& v, Drawable* d)
    {
        return std::find(v.begin(), v.end(), d) != v.end();
    }

    RenderEnv env_{"octree"};
    SharedPtr<Scene> scene_;
    Octree* octree_{};
    Model* box_{};
    Model* sphere_{};
};

TEST_F(OctreeTest, FrustumQueryFindsWhatTheCameraSeesAndFollowsMoves)
{
    ASSERT_TRUE(box_);
    Node* cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(100.0f);

    StaticModel* ahead = AddModel(box_, Vector3(0.0f, 0.0f, 20.0f));
    StaticModel* behind = AddModel(box_, Vector3(0.0f, 0.0f, -20.0f));
    StaticModel* beyondFar = AddModel(box_, Vector3(0.0f, 0.0f, 150.0f));
    StaticModel* aside = AddModel(box_, Vector3(60.0f, 0.0f, 20.0f));
    // Straddling the frustum's side plane: partly visible counts.
    const float edgeX = 20.0f * Tan(22.5f) * camera->GetAspectRatio();
    StaticModel* straddling = AddModel(box_, Vector3(edgeX + 0.3f, 0.0f, 20.0f));
    // Outside the octree's volume: kept in the root and still found.
    StaticModel* huge = AddModel(box_, Vector3(0.0f, 0.0f, 50.0f), 5000.0f);

    std::vector<Drawable*> seen = Frustum(camera->GetFrustum());
    EXPECT_TRUE(Contains(seen, ahead));
    EXPECT_TRUE(Contains(seen, straddling));
    EXPECT_TRUE(Contains(seen, huge));
    EXPECT_FALSE(Contains(seen, behind));
    EXPECT_FALSE(Contains(seen, beyondFar));
    EXPECT_FALSE(Contains(seen, aside));

    // Moving far across the volume reinserts the drawable; the query sees the new place.
    behind->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 30.0f));
    ahead->GetNode()->SetPosition(Vector3(500.0f, 500.0f, -500.0f));
    seen = Frustum(camera->GetFrustum());
    EXPECT_TRUE(Contains(seen, behind));
    EXPECT_FALSE(Contains(seen, ahead));
    EXPECT_EQ(behind->GetOctant()->GetRoot(), octree_);

    // Disabled or removed drawables leave the octree; re-enabled ones come back.
    straddling->SetEnabled(false);
    behind->GetNode()->Remove();
    seen = Frustum(camera->GetFrustum());
    EXPECT_FALSE(Contains(seen, straddling));
    EXPECT_EQ(seen.size(), 1u); // only the huge box
    straddling->SetEnabled(true);
    EXPECT_TRUE(Contains(Frustum(camera->GetFrustum()), straddling));
}

TEST_F(OctreeTest, DrawablesMadeBeforeTheOctreeJoinItAndViewMasksFilter)
{
    SharedPtr<Scene> scene(new Scene(env_.context_));
    Node* node = scene->CreateChild("Early");
    auto* early = node->CreateComponent<StaticModel>();
    early->SetModel(box_);
    early->SetViewMask(0x2);
    auto* octree = scene->CreateComponent<Octree>();
    std::vector<Drawable*> result;
    BoxOctreeQuery all(result, BoundingBox(Vector3(-5, -5, -5), Vector3(5, 5, 5)), DRAWABLE_GEOMETRY, 0x2);
    octree->GetDrawables(all);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], early);
    BoxOctreeQuery masked(result, BoundingBox(Vector3(-5, -5, -5), Vector3(5, 5, 5)), DRAWABLE_GEOMETRY, 0x1);
    octree->GetDrawables(masked);
    EXPECT_TRUE(result.empty());
    // Lights are not geometry.
    node->CreateComponent<Light>();
    BoxOctreeQuery lights(result, BoundingBox(Vector3(-5, -5, -5), Vector3(5, 5, 5)), DRAWABLE_LIGHT);
    octree->GetDrawables(lights);
    EXPECT_EQ(result.size(), 1u);
}

TEST_F(OctreeTest, ManyMovingDrawablesStayFindable)
{
    // Random moves across octant borders: every drawable must be found exactly where it is.
    SetRandomSeed(7);
    std::vector<StaticModel*> models;
    for (int i = 0; i < 300; ++i)
        models.push_back(
            AddModel(box_, Vector3(Random(-100.0f, 100.0f), Random(-100.0f, 100.0f), Random(-100.0f, 100.0f))));
    for (int round = 0; round < 5; ++round)
    {
        for (StaticModel* m : models)
            m->GetNode()->Translate(Vector3(Random(-30.0f, 30.0f), Random(-30.0f, 30.0f), Random(-30.0f, 30.0f)));
        for (int probe = 0; probe < 20; ++probe)
        {
            StaticModel* m = models[RandomInt((int)models.size())];
            const Vector3 p = m->GetNode()->GetWorldPosition();
            std::vector<Drawable*> result;
            PointOctreeQuery query(result, p, DRAWABLE_GEOMETRY);
            octree_->GetDrawables(query);
            EXPECT_TRUE(Contains(result, m)) << "round " << round;
            for (Drawable* d : result)
                EXPECT_NE(d->GetWorldBoundingBox().IsInside(p), OUTSIDE);
        }
    }
}

TEST_F(OctreeTest, RemovalInAnyOrderLeavesExactlyTheOthers)
{
    // Drawables leave their octant's list by the place they keep in it; moves, removals from both
    // ends and in between, and disabling must keep those places right.
    SetRandomSeed(11);
    std::vector<StaticModel*> models;
    for (int i = 0; i < 400; ++i)
        models.push_back(AddModel(box_, Vector3(Random(-50.0f, 50.0f), 0.0f, Random(-50.0f, 50.0f)), 0.5f));
    auto everything = [this]
    {
        std::vector<Drawable*> result;
        BoxOctreeQuery query(result,
                             BoundingBox(Vector3(-2000.0f, -2000.0f, -2000.0f), Vector3(2000.0f, 2000.0f, 2000.0f)),
                             DRAWABLE_GEOMETRY);
        octree_->Update();
        octree_->GetDrawables(query);
        return result;
    };
    auto expectExactly = [&](const char* step)
    {
        std::vector<Drawable*> found = everything();
        std::vector<Drawable*> expected(models.begin(), models.end());
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << step;
    };
    for (int i = 0; i < 400; i += 3)
        models[i]->GetNode()->Translate(Vector3(Random(-40.0f, 40.0f), 0.0f, Random(-40.0f, 40.0f)));
    expectExactly("moved");
    // Newest first, as a cleared scene does.
    for (int i = 0; i < 50; ++i)
    {
        models.back()->GetNode()->Remove();
        models.pop_back();
    }
    expectExactly("removed from the back");
    // Oldest first and at random.
    for (int i = 0; i < 50; ++i)
    {
        models.front()->GetNode()->Remove();
        models.erase(models.begin());
    }
    for (int i = 0; i < 100; ++i)
    {
        const int index = RandomInt((int)models.size());
        models[index]->GetNode()->Remove();
        models.erase(models.begin() + index);
    }
    expectExactly("removed from the front and at random");
    // Disabled ones leave, enabled again they return; moving on the way.
    std::vector<StaticModel*> disabled(models.begin(), models.begin() + 40);
    for (StaticModel* m : disabled)
        m->SetEnabled(false);
    models.erase(models.begin(), models.begin() + 40);
    expectExactly("disabled");
    for (StaticModel* m : disabled)
    {
        m->GetNode()->Translate(Vector3(Random(-20.0f, 20.0f), 0.0f, Random(-20.0f, 20.0f)));
        m->SetEnabled(true);
        models.push_back(m);
    }
    expectExactly("enabled again");
}

TEST_F(OctreeTest, DrawablesRemovedWhileTheirMovesAreQueuedLeaveOnlyTheOthersQueued)
{
    // A scene cleared or thinned out before the next frame: queued moves of drawables that left
    // are dropped, and every other queued move still lands, including one queued again after
    // its drawable was disabled and enabled.
    SetRandomSeed(5);
    std::vector<StaticModel*> models;
    for (int i = 0; i < 300; ++i)
        models.push_back(AddModel(box_, Vector3(Random(-80.0f, 80.0f), 0.0f, Random(-80.0f, 80.0f)), 0.5f));
    octree_->Update();
    ASSERT_EQ(octree_->GetNumQueuedUpdates(), 0u);
    for (StaticModel* m : models)
        m->GetNode()->Translate(Vector3(Random(-60.0f, 60.0f), 0.0f, Random(-60.0f, 60.0f)));
    ASSERT_EQ(octree_->GetNumQueuedUpdates(), 300u);

    const struct
    {
        const char* where;
        int count;
    } removals[] = {{"front", 30}, {"back", 30}, {"random", 60}};
    for (const auto& removal : removals)
    {
        for (int i = 0; i < removal.count; ++i)
        {
            const int index = removal.where[0] == 'f'   ? 0
                              : removal.where[0] == 'b' ? (int)models.size() - 1
                                                        : RandomInt((int)models.size());
            models[index]->GetNode()->Remove();
            models.erase(models.begin() + index);
        }
        EXPECT_EQ(octree_->GetNumQueuedUpdates(), (unsigned)models.size()) << removal.where;
    }
    StaticModel* requeued = models[10];
    requeued->SetEnabled(false);
    EXPECT_EQ(octree_->GetNumQueuedUpdates(), (unsigned)models.size() - 1);
    requeued->SetEnabled(true);
    requeued->GetNode()->Translate(Vector3(500.0f, 0.0f, 0.0f));
    EXPECT_EQ(octree_->GetNumQueuedUpdates(), (unsigned)models.size());

    std::vector<Drawable*> found;
    BoxOctreeQuery all(found, BoundingBox(Vector3(-2000.0f, -2000.0f, -2000.0f), Vector3(2000.0f, 2000.0f, 2000.0f)),
                       DRAWABLE_GEOMETRY);
    octree_->GetDrawables(all);
    EXPECT_EQ(octree_->GetNumQueuedUpdates(), 0u);
    std::vector<Drawable*> expected(models.begin(), models.end());
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (StaticModel* m : models)
    {
        std::vector<Drawable*> result;
        PointOctreeQuery query(result, m->GetNode()->GetWorldPosition(), DRAWABLE_GEOMETRY);
        octree_->GetDrawables(query);
        EXPECT_TRUE(Contains(result, m));
        EXPECT_TRUE(m->GetOctant()->GetCullingBox().IsInside(m->GetWorldBoundingBox()) == INSIDE ||
                    m->GetOctant() == m->GetOctant()->GetRoot());
    }
}

TEST_F(OctreeTest, RayQueryLevelsTellBoxesFromTriangles)
{
    ASSERT_TRUE(sphere_);
    // A sphere of diameter 4 at z = 10: the ray through its box corner region misses the surface.
    StaticModel* ball = AddModel(sphere_, Vector3(0.0f, 0.0f, 10.0f), 4.0f);
    const Ray cornerRay(Vector3(1.8f, 1.8f, 0.0f), Vector3::FORWARD);
    std::vector<RayQueryResult> results;
    RayOctreeQuery aabb(results, cornerRay, RAY_AABB);
    octree_->Raycast(aabb);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0].distance_, 8.0f, 1e-3f);
    EXPECT_EQ(results[0].drawable_, ball);
    EXPECT_EQ(results[0].normal_, Vector3::BACK); // the box face it entered
    RayOctreeQuery triangles(results, cornerRay, RAY_TRIANGLE);
    octree_->Raycast(triangles);
    EXPECT_TRUE(results.empty());

    // Straight at the centre: hit on the near surface, normal back along the ray.
    const Ray centreRay(Vector3(0.0f, 0.0f, 0.0f), Vector3::FORWARD);
    RayOctreeQuery hit(results, centreRay, RAY_TRIANGLE);
    octree_->Raycast(hit);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0].distance_, 8.0f, 0.05f);
    EXPECT_NEAR(results[0].position_.z_, 8.0f, 0.05f);
    EXPECT_GT(results[0].normal_.Dot(Vector3::BACK), 0.95f);
    EXPECT_EQ(results[0].node_, ball->GetNode());

    // Beyond the maximum distance: nothing.
    RayOctreeQuery shortRay(results, centreRay, RAY_TRIANGLE, 7.5f);
    octree_->Raycast(shortRay);
    EXPECT_TRUE(results.empty());
}

TEST_F(OctreeTest, RaycastSingleGivesTheNearestTriangleHit)
{
    // A large box whose bounding box is hit first but whose surface lies behind a smaller sphere's.
    StaticModel* far = AddModel(box_, Vector3(0.0f, 0.0f, 30.0f), 10.0f);        // surface at z = 25
    StaticModel* nearBall = AddModel(sphere_, Vector3(0.0f, 0.0f, 20.0f), 2.0f); // surface at z = 19
    StaticModel* rotated = AddModel(box_, Vector3(0.0f, 0.0f, 40.0f), 2.0f);
    rotated->GetNode()->SetRotation(Quaternion(0.0f, 45.0f, 0.0f));
    std::vector<RayQueryResult> results;
    RayOctreeQuery query(results, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_TRIANGLE, M_INFINITY, DRAWABLE_GEOMETRY);
    octree_->RaycastSingle(query);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].drawable_, nearBall);
    EXPECT_NEAR(results[0].distance_, 19.0f, 0.05f);

    // All hits come sorted, the scaled box at its true world distance.
    RayOctreeQuery all(results, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_TRIANGLE);
    octree_->Raycast(all);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].drawable_, far);
    EXPECT_NEAR(results[1].distance_, 25.0f, 1e-3f);
    EXPECT_EQ(results[2].drawable_, rotated);
    // A box of edge 2 turned 45 degrees: its corner points at the ray, sqrt(2) in front of its centre.
    EXPECT_NEAR(results[2].distance_, 40.0f - std::sqrt(2.0f), 1e-3f);

    // The oriented-box level finds the same corner, with the normal of the face it entered.
    rotated->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    RayOctreeQuery obb(results, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_OBB);
    octree_->RaycastSingle(obb);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].drawable_, rotated);
    EXPECT_NEAR(results[0].distance_, 10.0f - std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(results[0].normal_.Dot(Vector3::BACK), std::sqrt(0.5f), 1e-3f);
}

TEST_F(OctreeTest, ModelGroupInstancesAreCulledAndHitTogether)
{
    Node* groupNode = scene_->CreateChild("Group");
    auto* group = groupNode->CreateComponent<StaticModelGroup>();
    group->SetModel(box_);
    Node* a = scene_->CreateChild("A");
    a->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    Node* b = scene_->CreateChild("B");
    b->SetPosition(Vector3(0.0f, 0.0f, 20.0f));
    group->AddInstanceNode(a);
    group->AddInstanceNode(b);
    EXPECT_NEAR(group->GetWorldBoundingBox().min_.z_, 9.5f, 1e-4f);
    EXPECT_NEAR(group->GetWorldBoundingBox().max_.z_, 20.5f, 1e-4f);

    std::vector<RayQueryResult> results;
    RayOctreeQuery query(results, Ray(Vector3(0.0f, 0.0f, 15.0f), Vector3::FORWARD), RAY_TRIANGLE);
    octree_->Raycast(query);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].node_, b);
    EXPECT_NEAR(results[0].distance_, 4.5f, 1e-3f);

    // Moving an instance node moves the group's bounds.
    b->SetPosition(Vector3(0.0f, 0.0f, 50.0f));
    EXPECT_NEAR(group->GetWorldBoundingBox().max_.z_, 50.5f, 1e-4f);

    // The instance list survives a save and load (instance nodes saved after the group).
    pugi::xml_document doc;
    scene_->SaveXMLDocument(doc);
    SharedPtr<Scene> loaded(new Scene(env_.context_));
    ASSERT_TRUE(loaded->LoadXML(doc.document_element()));
    auto* loadedGroup = loaded->GetChild("Group")->GetComponent<StaticModelGroup>();
    ASSERT_TRUE(loadedGroup);
    ASSERT_EQ(loadedGroup->GetNumInstanceNodes(), 2u);
    EXPECT_EQ(loadedGroup->GetInstanceNode(1), loaded->GetChild("B"));
    EXPECT_NEAR(loadedGroup->GetWorldBoundingBox().max_.z_, 50.5f, 1e-4f);
}

} // namespace
