// Crowds: agents reach their targets apart from each other and around obstacles, an agent off the
// mesh is reported and recovers when moved, a full crowd refuses cleanly.
#include "NavigationTestUtils.h"

#include "navigation/NavigationEvents.h"

using namespace Kelo;
using namespace Kelo::Test;

namespace
{

class CrowdTest : public NavigationFixture
{
protected:
    void BuildScene(bool dynamic)
    {
        CreateFloor(40.0f);
        box_ = CreateBox(0.0f, 0.0f, Vector3(6.0f, 6.0f, 6.0f));
        if (dynamic)
            mesh_ = scene_->CreateComponent<DynamicNavigationMesh>();
        else
            mesh_ = scene_->CreateComponent<NavigationMesh>();
        // Taller than the box: no walkable layer forms inside it (its shape is hollow to the mesh).
        mesh_->SetAgentHeight(10.0f);
        ASSERT_TRUE(mesh_->Build());
        crowd_ = scene_->CreateComponent<CrowdManager>();
    }

    CrowdAgent* AddAgent(const Vector3& position)
    {
        Node* node = scene_->CreateChild("Agent");
        node->SetPosition(position);
        return node->CreateComponent<CrowdAgent>();
    }

    static float MinDistanceApart(const std::vector<CrowdAgent*>& agents)
    {
        float best = M_INFINITY;
        for (size_t i = 0; i < agents.size(); ++i)
        {
            for (size_t j = i + 1; j < agents.size(); ++j)
            {
                const Vector3 d = agents[i]->GetPosition() - agents[j]->GetPosition();
                best =
                    Min(best, Vector3(d.x_, 0.0f, d.z_).Length() / (agents[i]->GetRadius() + agents[j]->GetRadius()));
            }
        }
        return best;
    }

    Node* box_{};
    NavigationMesh* mesh_{};
    CrowdManager* crowd_{};
};

TEST_F(CrowdTest, AgentsWalkAroundTheBoxToTheirTargetsWithoutOverlapping)
{
    BuildScene(false);
    std::vector<CrowdAgent*> agents;
    for (int i = 0; i < 8; ++i)
        agents.push_back(AddAgent(Vector3(-12.0f, 0.0f, -3.5f + static_cast<float>(i))));
    // All to the same point behind the box: they must share the way and the goal.
    for (CrowdAgent* agent : agents)
        agent->SetTargetPosition(Vector3(12.0f, 0.0f, 0.0f));

    float closest = M_INFINITY;
    bool crossedBox = false;
    const BoundingBox footprint = BlockBounds(box_);
    for (int frame = 0; frame < 60 * 20; ++frame)
    {
        Run(1);
        closest = Min(closest, MinDistanceApart(agents));
        for (CrowdAgent* agent : agents)
        {
            const Vector3 p = agent->GetNode()->GetWorldPosition();
            crossedBox |= p.x_ > footprint.min_.x_ && p.x_ < footprint.max_.x_ && p.z_ > footprint.min_.z_ &&
                          p.z_ < footprint.max_.z_;
        }
    }
    EXPECT_FALSE(crossedBox);
    // Separation is a soft force in the library: brief squeezes stay small.
    EXPECT_GT(closest, 0.8f);
    EXPECT_GT(MinDistanceApart(agents), 0.95f);
    for (CrowdAgent* agent : agents)
    {
        EXPECT_EQ(agent->GetAgentState(), CA_STATE_WALKING);
        // The node follows the agent.
        EXPECT_TRUE(agent->GetNode()->GetWorldPosition().Equals(agent->GetPosition(), 1e-4f));
        EXPECT_LT((agent->GetPosition() - Vector3(12.0f, 0.0f, 0.0f)).Length(), 3.5f);
    }
    EXPECT_TRUE(agents[0]->HasArrived() || agents[1]->HasArrived() || agents[2]->HasArrived());
}

TEST_F(CrowdTest, AgentOnABoxSideIsReportedInvalidAndRecoversWhenMoved)
{
    BuildScene(true);
    EventRecorder failures(context_, E_CROWD_AGENT_FAILURE);
    EventRecorder changes(context_, E_CROWD_AGENT_STATE_CHANGED);
    CrowdAgent* agent = AddAgent(Vector3(3.05f, 2.5f, 0.0f));
    Run(1);
    ASSERT_EQ(failures.events_.size(), 1u);
    VariantMap& data = failures.events_[0];
    EXPECT_EQ(data[CrowdAgentFailure::P_NODE].GetPtr(), agent->GetNode());
    EXPECT_EQ(data[CrowdAgentFailure::P_CROWD_AGENT].GetPtr(), agent);
    EXPECT_EQ(data[CrowdAgentFailure::P_CROWD_AGENT_STATE].GetInt(), CA_STATE_INVALID);
    // Reported once, not on every update.
    Run(5);
    EXPECT_EQ(failures.events_.size(), 1u);

    // Put back on the mesh, the agent starts afresh and walks.
    agent->GetNode()->SetWorldPosition(
        mesh_->FindNearestPoint(agent->GetNode()->GetWorldPosition(), Vector3(5.0f, 5.0f, 5.0f)));
    EXPECT_LT(agent->GetNode()->GetWorldPosition().y_, 0.5f);
    changes.events_.clear();
    Run(1);
    EXPECT_EQ(failures.events_.size(), 1u);
    ASSERT_EQ(changes.events_.size(), 1u);
    EXPECT_EQ(agent->GetAgentState(), CA_STATE_WALKING);
    agent->SetTargetPosition(Vector3(-10.0f, 0.0f, 0.0f));
    // Around the box: about 17 units at 3 per second.
    Run(60 * 10);
    EXPECT_LT((agent->GetPosition() - Vector3(-10.0f, 0.0f, 0.0f)).Length(), 0.6f);
}

TEST_F(CrowdTest, AgentsSteerAroundAnObstacleOnADynamicMesh)
{
    BuildScene(true);
    Node* blocker = scene_->CreateChild("Blocker");
    blocker->SetPosition(Vector3(0.0f, 0.0f, 12.0f));
    blocker->CreateComponent<Obstacle>()->SetRadius(2.5f);
    CrowdAgent* agent = AddAgent(Vector3(-10.0f, 0.0f, 12.0f));
    agent->SetTargetPosition(Vector3(10.0f, 0.0f, 12.0f));
    float closest = M_INFINITY;
    for (int frame = 0; frame < 60 * 12; ++frame)
    {
        Run(1);
        const Vector3 d = agent->GetPosition() - blocker->GetWorldPosition();
        closest = Min(closest, Vector3(d.x_, 0.0f, d.z_).Length());
    }
    EXPECT_GT(closest, 2.4f);
    EXPECT_TRUE(agent->HasArrived());
}

TEST_F(CrowdTest, AFullCrowdRefusesTheNextAgentWithALogLine)
{
    BuildScene(false);
    crowd_->SetMaxAgents(2);
    CrowdAgent* a = AddAgent(Vector3(-10.0f, 0.0f, 0.0f));
    CrowdAgent* b = AddAgent(Vector3(-10.0f, 0.0f, 2.0f));
    CrowdAgent* c = AddAgent(Vector3(-10.0f, 0.0f, 4.0f));
    EXPECT_TRUE(a->IsInCrowd());
    EXPECT_TRUE(b->IsInCrowd());
    EXPECT_FALSE(c->IsInCrowd());
    EXPECT_EQ(CountLog(LOG_ERROR, "Crowd is full"), 1);
    c->SetTargetPosition(Vector3(10.0f, 0.0f, 4.0f));
    Run(10);
    EXPECT_EQ(c->GetNode()->GetWorldPosition(), Vector3(-10.0f, 0.0f, 4.0f));

    // A freed place is taken when the agent is enabled again.
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsInCrowd());
    c->SetEnabled(false);
    c->SetEnabled(true);
    EXPECT_TRUE(c->IsInCrowd());
    Run(60);
    EXPECT_GT(c->GetPosition().x_, -9.0f);
}

} // namespace
