/*
 * Gives the physics tests a fresh scene with a physics world in it, and a way to watch the events
 * that are sent. SetUp registers the scene and physics types, then builds the scene and its world;
 * tests add bodies through the helpers and advance time with Run. The helpers and Run work on the
 * fixture's scene unless the caller passes another. EventRecorder subscribes on construction and
 * counts what arrives.
 */
#pragma once

#include "core/Context.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsUtils.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/LogicComponent.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kelo::Test
{

constexpr float STEP = 1.0f / 60.0f;

/// A scene with a physics world; helpers build the bodies the physics samples use.
class PhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        SceneModule::RegisterTypes(context_);
        PhysicsModule::RegisterTypes(context_);
        scene_ = new Scene(context_);
        world_ = scene_->CreateComponent<PhysicsWorld>();
    }
    void TearDown() override
    {
        // The scene goes before the context it was built with. world_ is a plain pointer into that
        // scene, so it must not be used again until SetUp has run.
        scene_.Reset();
        context_.Reset();
    }

    /// The samples' floor: a 1000 x 1 x 1000 static box whose top face lies at height 0.
    Node* CreateFloor(Scene* scene = nullptr)
    {
        Node* floor = (scene ? scene : scene_.Get())->CreateChild("Floor");
        floor->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floor->SetScale(Vector3(1000.0f, 1.0f, 1000.0f));
        floor->CreateComponent<RigidBody>();
        floor->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        return floor;
    }

    // A mass of 0 makes a static box. The shape is a unit cube and the node's scale sizes it, so
    // scale 2 gives a box 2 units wide.
    Node* CreateBox(const std::string& name, const Vector3& position, float mass, float scale = 1.0f,
                    Scene* scene = nullptr)
    {
        Node* node = (scene ? scene : scene_.Get())->CreateChild(name);
        node->SetPosition(position);
        node->SetScale(scale);
        auto* body = node->CreateComponent<RigidBody>();
        body->SetMass(mass);
        body->SetFriction(0.75f);
        node->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        return node;
    }

    // Makes one scene update per frame: Run(120) at the default step covers two seconds of
    // simulated time.
    void Run(int frames, float timeStep = STEP, Scene* scene = nullptr)
    {
        for (int i = 0; i < frames; ++i)
            (scene ? scene : scene_.Get())->Update(timeStep);
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    PhysicsWorld* world_{};
};

/// Counts events of one type from one sender (or from anyone) and keeps the last data.
class EventRecorder : public Object
{
    KELO_OBJECT(EventRecorder, Object);

public:
    EventRecorder(Context* context, StringHash eventType, Object* sender = nullptr) : Object(context)
    {
        auto handler = [this](StringHash type, VariantMap& data)
        {
            (void)type;
            ++count_;
            // The data is stored before the callback runs, so last_ keeps what was sent even if
            // the callback alters the map.
            last_ = data;
            if (onEvent_)
                onEvent_(data);
        };
        if (sender)
            SubscribeToEvent(sender, eventType, handler);
        else
            SubscribeToEvent(eventType, handler);
    }

    int count_{};
    VariantMap last_;
    std::function<void(VariantMap&)> onEvent_;
};

} // namespace Kelo::Test
