/*
 * Gives each test a fresh context with a log, a scene and a 2D physics world, and tears them down
 * afterwards. Tests place boxes, balls and ground through helpers that share one way of making a
 * body, then advance time by updating the scene. Messages logged after the set-up are collected as
 * they arrive, so a test can search them for refusals at any later point.
 */
#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "physics2d/CollisionBox2D.h"
#include "physics2d/CollisionCircle2D.h"
#include "physics2d/CollisionEdge2D.h"
#include "physics2d/Physics2DModule.h"
#include "physics2d/PhysicsWorld2D.h"
#include "physics2d/RigidBody2D.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kelo::Test
{

constexpr float STEP_2D = 1.0f / 60.0f;

/// Keeps the log's lines (refusals are checked by their text).
class LogCatcher : public Object
{
    KELO_OBJECT(LogCatcher, Object);

public:
    explicit LogCatcher(Context* context) : Object(context)
    {
        SubscribeToEvent(E_LOGMESSAGE, [this](StringHash, VariantMap& data)
                         { lines_.push_back(data[LogMessage::P_MESSAGE].GetString()); });
    }
    std::vector<std::string> lines_;
};

/// A scene with a 2D physics world and helpers for the bodies the 2D samples use; log lines are
/// kept so refusals can be checked.
class Physics2DFixture : public ::testing::Test
{
protected:
    // The order matters: component types have to be registered before the scene creates any, and
    // the world exists before the first body. The catcher comes last, so messages from the set-up
    // itself are not collected.
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem(new Log(context_));
        SceneModule::RegisterTypes(context_);
        Physics2DModule::RegisterTypes(context_);
        scene_ = new Scene(context_);
        world_ = scene_->CreateComponent<PhysicsWorld2D>();
        log_ = new LogCatcher(context_);
    }
    // Released in the reverse order of creation, with the context last because the other objects
    // were made with it. The scene owns the world, so world_ dangles once the scene is gone.
    void TearDown() override
    {
        log_.Reset();
        scene_.Reset();
        context_.Reset();
    }

    Node* CreateBody(const std::string& name, const Vector2& position, BodyType2D type = BT_DYNAMIC)
    {
        Node* node = scene_->CreateChild(name);
        node->SetPosition(Vector3(position.x_, position.y_, 0.0f));
        node->CreateComponent<RigidBody2D>()->SetBodyType(type);
        return node;
    }
    Node* CreateBox(const std::string& name, const Vector2& position, const Vector2& size = Vector2(0.32f, 0.32f),
                    BodyType2D type = BT_DYNAMIC)
    {
        Node* node = CreateBody(name, position, type);
        auto* shape = node->CreateComponent<CollisionBox2D>();
        shape->SetSize(size);
        // With density 1 the mass equals the area: the default box weighs 0.32 * 0.32 = 0.1024.
        shape->SetDensity(1.0f);
        return node;
    }
    Node* CreateBall(const std::string& name, const Vector2& position, float radius = 0.16f,
                     BodyType2D type = BT_DYNAMIC)
    {
        Node* node = CreateBody(name, position, type);
        auto* shape = node->CreateComponent<CollisionCircle2D>();
        shape->SetRadius(radius);
        shape->SetDensity(1.0f);
        return node;
    }
    /// A static edge along y = height.
    Node* CreateGround(float height = 0.0f)
    {
        Node* node = CreateBody("Ground", Vector2(0.0f, height), BT_STATIC);
        // The vertices are relative to the node, which already carries the height, so their y
        // stays 0.
        node->CreateComponent<CollisionEdge2D>()->SetVertices(Vector2(-40.0f, 0.0f), Vector2(40.0f, 0.0f));
        return node;
    }
    // Counts scene updates, not physics steps. The two agree at the default time step, but three
    // updates of 0.025 make four steps.
    void Run(int frames, float timeStep = STEP_2D)
    {
        for (int i = 0; i < frames; ++i)
            scene_->Update(timeStep);
    }
    static Vector2 XY(Node* node)
    {
        const Vector3 p = node->GetWorldPosition();
        return Vector2(p.x_, p.y_);
    }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : log_->lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    PhysicsWorld2D* world_{};
    SharedPtr<LogCatcher> log_;
};

} // namespace Kelo::Test
