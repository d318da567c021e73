// What the test scene is made of: the server's (or standalone) scene content, the boxes it
// spawns, the decals painted on it and the ragdolls its characters turn into.
#include "animation/AnimatedModel.h"
#include "animation/AnimationController.h"
#include "framework/behaviours/RagdollBuilder.h"
#include "math/Random.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/DebugRenderer.h"
#include "render/DecalSet.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "testscene/TestScene.h"

namespace Kelo
{

namespace
{
constexpr int NUM_SMALL_BOXES = 50;
constexpr int NUM_LARGE_BOXES = 10;
constexpr int NUM_MUSHROOMS = 50;
constexpr int NUM_CHARACTERS = 50;
/// Skinned targets deform their decals every frame; they get room for more.
constexpr unsigned SKINNED_DECAL_VERTICES = 2048;
constexpr unsigned SKINNED_DECAL_INDICES = 4096;

/// A point of the floor's inner square, where everything of the scene stands.
Vector3 RandomPlace(float y)
{
    const float x = Random(-90.0f, 90.0f);
    const float z = Random(-90.0f, 90.0f);
    return Vector3(x, y, z);
}

Node* CreateStaticBox(Scene* scene, ResourceCache* cache, const Vector3& position, float scale)
{
    Node* node = scene->CreateChild("Box");
    node->SetPosition(position);
    node->SetScale(scale);
    auto* object = node->CreateComponent<StaticModel>();
    object->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    object->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
    object->SetCastShadows(true);
    node->CreateComponent<RigidBody>();
    node->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    return node;
}
} // namespace

void TestScene::CreateSceneContent()
{
    auto* cache = GetSubsystem<ResourceCache>();
    Scene* scene = testScene;
    scene->CreateComponent<PhysicsWorld>();
    scene->CreateComponent<Octree>();
    scene->CreateComponent<DebugRenderer>();

    Node* zoneNode = scene->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene->CreateChild("GlobalLight");
    lightNode->SetDirection(Vector3(0.3f, -0.5f, 0.425f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00025f, 0.5f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));
    light->SetSpecularIntensity(0.5f);

    {
        Node* floorNode = scene->CreateChild("Floor");
        floorNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floorNode->SetScale(Vector3(200.0f, 1.0f, 200.0f));
        auto* object = floorNode->CreateComponent<StaticModel>();
        object->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        object->SetMaterial(cache->GetResource<Material>("Materials/StoneTiled.xml"));
        object->SetOccluder(true);
        floorNode->CreateComponent<RigidBody>();
        floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }

    for (int i = 0; i < NUM_SMALL_BOXES; ++i)
        CreateStaticBox(scene, cache, RandomPlace(1.0f), 2.0f);
    for (int i = 0; i < NUM_LARGE_BOXES; ++i)
    {
        // Big enough to hide much behind them: worth drawing into the occlusion buffer.
        Node* node = CreateStaticBox(scene, cache, RandomPlace(10.0f), 20.0f);
        node->GetComponent<StaticModel>()->SetOccluder(true);
    }

    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        Node* node = scene->CreateChild("Mushroom");
        node->SetPosition(RandomPlace(0.0f));
        node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        node->SetScale(5.0f);
        auto* object = node->CreateComponent<StaticModel>();
        Model* model = cache->GetResource<Model>("Models/Mushroom.mdl");
        object->SetModel(model);
        object->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        object->SetCastShadows(true);
        node->CreateComponent<RigidBody>();
        node->CreateComponent<CollisionShape>()->SetTriangleMesh(model);
    }

    for (int i = 0; i < NUM_CHARACTERS; ++i)
    {
        Node* node = scene->CreateChild("Jack");
        node->SetPosition(RandomPlace(0.0f));
        node->SetRotation(Quaternion(0.0f, Random(360.0f), 0.0f));
        auto* object = node->CreateComponent<AnimatedModel>();
        object->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
        object->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
        object->SetCastShadows(true);
        // Reports what flies into it and pushes nothing.
        auto* body = node->CreateComponent<RigidBody>();
        body->SetTrigger(true);
        node->CreateComponent<CollisionShape>()->SetCapsule(0.7f, 1.8f, Vector3(0.0f, 0.9f, 0.0f));
        node->CreateComponent<AnimationController>()->Play("Models/Jack_Walk.ani", 0, true, 0.0f);
    }
}

Node* TestScene::CreateSpawnedBox(const Vector3& position, const Quaternion& rotation)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Node* node = testScene->CreateChild();
    node->SetPosition(position);
    node->SetRotation(rotation);
    node->SetScale(0.2f);

    auto* body = node->CreateComponent<RigidBody>();
    body->SetMass(1.0f);
    body->SetFriction(1.0f);
    body->SetLinearVelocity(rotation * Vector3(0.0f, 1.0f, 10.0f));
    node->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);

    auto* object = node->CreateComponent<StaticModel>();
    object->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    object->SetMaterial(cache->GetResource<Material>("Materials/StoneSmall.xml"));
    object->SetCastShadows(true);
    object->SetShadowDistance(150.0f);
    object->SetDrawDistance(200.0f);
    return node;
}

void TestScene::PaintDecal()
{
    Drawable* hitDrawable = nullptr;
    Vector3 hitPosition;
    if (!cameraNode || !RaycastCursor(hitDrawable, hitPosition))
        return;
    Node* target = hitDrawable->GetNode();
    auto* decal = target->GetComponent<DecalSet>();
    if (!decal)
    {
        // Local: a decal painted on a client stays there and never clashes with the server's ids.
        const CreateMode mode = role_ == Role::Client ? LOCAL : REPLICATED;
        auto* cache = GetSubsystem<ResourceCache>();
        decal = target->CreateComponent<DecalSet>(mode);
        decal->SetMaterial(cache->GetResource<Material>("Materials/KeloDecal.xml"));
        if (hitDrawable->GetType() == AnimatedModel::GetTypeStatic())
        {
            decal->SetMaxVertices(SKINNED_DECAL_VERTICES);
            decal->SetMaxIndices(SKINNED_DECAL_INDICES);
        }
    }
    decal->AddDecal(hitDrawable, hitPosition, cameraNode->GetWorldRotation(), 0.5f, 1.0f, 1.0f, Vector2::ZERO,
                    Vector2::ONE);
}

void TestScene::HandlePhysicsCollision(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* nodeA = eventData[PhysicsCollision::P_NODEA].GetPtr<Node>();
    auto* nodeB = eventData[PhysicsCollision::P_NODEB].GetPtr<Node>();
    if (nodeA && nodeA->GetComponent<AnimatedModel>())
        HandleHit(nodeA);
    else if (nodeB && nodeB->GetComponent<AnimatedModel>())
        HandleHit(nodeB);
}

void TestScene::HandleHit(Node* node)
{
    auto* model = node ? node->GetComponent<AnimatedModel>() : nullptr;
    if (!model)
        return;
    hitting_ = true;
    node->RemoveComponent<RigidBody>();
    node->RemoveComponent<CollisionShape>();
    hitting_ = false;

    // Every peer builds its own ragdoll: the bones stay local, out of replication and out of the
    // ids the server hands out. A bone the model lacks is skipped quietly.
    RagdollBuilder::Options options;
    options.headAxis = Vector3(1.0f, 0.0f, 0.0f);
    options.mode = LOCAL;
    options.logMissingBones = false;
    RagdollBuilder(options).Build(node, model);
}

void TestScene::HandleComponentRemoved(StringHash /*eventType*/, VariantMap& eventData)
{
    // A client sees the hit on its own, unless the server's removal of the trigger arrives first;
    // then the removal tells of the hit. Handled after the replication update, not inside it.
    if (hitting_)
        return;
    auto* component = eventData[ComponentRemoved::P_COMPONENT].GetPtr<Component>();
    auto* node = eventData[ComponentRemoved::P_NODE].GetPtr<Node>();
    auto* body = dynamic_cast<RigidBody*>(component);
    if (body && body->IsTrigger() && node && node->GetComponent<AnimatedModel>())
        pendingHits_.emplace_back(node);
}

void TestScene::ApplyPendingHits()
{
    std::vector<WeakPtr<Node>> hits;
    hits.swap(pendingHits_);
    for (const WeakPtr<Node>& weak : hits)
    {
        Node* node = weak.Get();
        // A node the server removed as well, or one that went with a scene load, is left alone.
        if (node && testScene && node->GetScene() == testScene)
            HandleHit(node);
    }
}

} // namespace Kelo
