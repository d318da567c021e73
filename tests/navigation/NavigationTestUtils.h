/*
 * Gives navigation tests a scene built from box shapes and a record of the log events raised while
 * they run. SetUp registers the types before it builds the scene and starts recording last; a test
 * then adds a floor and boxes, moves time on with Run and judges the result with the path and log
 * helpers. The recorder keeps a copy of each event's data, which CountLog searches.
 */
#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "navigation/CrowdAgent.h"
#include "navigation/CrowdManager.h"
#include "navigation/DynamicNavigationMesh.h"
#include "navigation/Navigable.h"
#include "navigation/NavigationMesh.h"
#include "navigation/NavigationModule.h"
#include "navigation/Obstacle.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorld.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Kelo::Test
{

constexpr float STEP = 1.0f / 60.0f;

/// Keeps the data of every event of one type.
class EventRecorder : public Object
{
    KELO_OBJECT(EventRecorder, Object);

public:
    EventRecorder(Context* context, StringHash eventType) : Object(context)
    {
        // The copy is stored before the callback runs, so onEvent_ finds the current event at the
        // back of events_ and may write to the live data without changing the record.
        SubscribeToEvent(eventType,
                         [this](StringHash, VariantMap& data)
                         {
                             events_.push_back(data);
                             if (onEvent_)
                                 onEvent_(data);
                         });
    }

    std::vector<VariantMap> events_;
    std::function<void(VariantMap&)> onEvent_;
};

/// A scene whose navigable geometry is made of box collision shapes (no GPU needed): a floor
/// whose top lies at height 0 and boxes standing on it.
class NavigationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem(new Log(context_));
        SceneModule::RegisterTypes(context_);
        PhysicsModule::RegisterTypes(context_);
        NavigationModule::RegisterTypes(context_);
        scene_ = new Scene(context_);
        scene_->CreateComponent<Navigable>();
        // Recording starts last, so messages logged during the set-up are not counted by CountLog.
        SubscribeLog();
    }
    void TearDown() override
    {
        scene_.Reset();
        log_.Reset();
        context_.Reset();
    }

    Node* CreateFloor(float size)
    {
        // Centre at -0.5 and height 1 put the top at -0.5 + 0.5 = 0; a size of 20 spans -10 to 10
        // in x and z.
        return CreateBlock("Floor", Vector3(0.0f, -0.5f, 0.0f), Vector3(size, 1.0f, size));
    }
    /// A box standing on the floor, centred at (x, z).
    Node* CreateBox(float x, float z, const Vector3& size)
    {
        return CreateBlock("Box", Vector3(x, size.y_ * 0.5f, z), size);
    }
    Node* CreateBlock(const std::string& name, const Vector3& position, const Vector3& size)
    {
        Node* node = scene_->CreateChild(name);
        node->SetPosition(position);
        node->CreateComponent<CollisionShape>()->SetBox(size);
        return node;
    }
    static BoundingBox BlockBounds(Node* node) { return node->GetComponent<CollisionShape>()->GetWorldBoundingBox(); }

    void Run(int frames, float timeStep = STEP)
    {
        for (int i = 0; i < frames; ++i)
            scene_->Update(timeStep);
    }

    static float PathLength(const std::vector<Vector3>& path)
    {
        float length = 0.0f;
        // Starts at the second point, so an empty or one-point path has length 0.
        for (size_t i = 1; i < path.size(); ++i)
            length += (path[i] - path[i - 1]).Length();
        return length;
    }

    /// Whether any stretch of the path runs over the box's footprint.
    static bool PathCrosses(const std::vector<Vector3>& path, const BoundingBox& box)
    {
        for (size_t i = 1; i < path.size(); ++i)
        {
            // 101 samples per stretch, both ends included: a stretch of 10 units is tested every
            // 0.1, so boxes must be clearly wider than that spacing.
            for (int k = 0; k <= 100; ++k)
            {
                const Vector3 p = path[i - 1].Lerp(path[i], static_cast<float>(k) / 100.0f);
                // Height is ignored and the bounds are strict, so a path that runs exactly along
                // an edge does not cross.
                if (p.x_ > box.min_.x_ && p.x_ < box.max_.x_ && p.z_ > box.min_.z_ && p.z_ < box.max_.z_)
                    return true;
            }
        }
        return false;
    }

    int CountLog(int level, const std::string& needle) const
    {
        int n = 0;
        for (const VariantMap& data : log_->events_)
        {
            const std::string text = data.at(LogMessage::P_MESSAGE).GetString();
            // The level must be equal, not merely at least as high; an empty needle matches each
            // message of that level.
            if (data.at(LogMessage::P_LEVEL).GetInt() == level && text.find(needle) != std::string::npos)
                ++n;
        }
        return n;
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    SharedPtr<EventRecorder> log_;

private:
    void SubscribeLog() { log_ = new EventRecorder(context_, E_LOGMESSAGE); }
};

} // namespace Kelo::Test
