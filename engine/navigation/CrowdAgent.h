#pragma once

#include "core/Ptr.h"
#include "navigation/NavigationDefs.h"
#include "scene/Component.h"

namespace Kelo
{

class CrowdManager;

/// A walker in the crowd of its scene's CrowdManager. Enabled, it joins the crowd where its node
/// stands; it walks to its target position (or at its target velocity) and writes its position
/// back to the node. Moving the node by hand puts the agent there afresh.
class CrowdAgent : public Component
{
    KELO_OBJECT(CrowdAgent, Component);

    friend class CrowdManager;

public:
    explicit CrowdAgent(Context* context);
    ~CrowdAgent() override;

    static void RegisterObject(Context* context);

    void OnNodeSet(Node* node) override;
    void OnSceneSet(Scene* scene) override;
    void OnMarkedDirty(Node* node) override;
    void OnSetEnabled() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void DrawDebugGeometry(bool depthTest);

    /// Walk to the mesh point nearest to position (within the crowd's extents).
    void SetTargetPosition(const Vector3& position);
    /// Walk at this velocity instead of to a point.
    void SetTargetVelocity(const Vector3& velocity);
    /// Stop heading anywhere.
    void ResetTarget();
    const Vector3& GetTargetPosition() const { return targetPosition_; }
    const Vector3& GetTargetVelocity() const { return targetVelocity_; }

    void SetRadius(float radius);
    float GetRadius() const { return radius_; }
    void SetHeight(float height);
    float GetHeight() const { return height_; }
    void SetMaxSpeed(float speed);
    float GetMaxSpeed() const { return maxSpeed_; }
    void SetMaxAccel(float accel);
    float GetMaxAccel() const { return maxAccel_; }
    void SetObstacleAvoidanceQuality(CrowdAgentAvoidanceQuality quality);
    CrowdAgentAvoidanceQuality GetObstacleAvoidanceQuality() const { return avoidanceQuality_; }
    void SetNavigationPushiness(NavigationPushiness pushiness);
    NavigationPushiness GetNavigationPushiness() const { return pushiness_; }
    /// Which of the crowd's query filters (area costs) the agent plans with.
    void SetQueryFilterType(unsigned type);
    unsigned GetQueryFilterType() const { return queryFilterType_; }
    /// Whether the agent writes its position to the node (off: read it with GetPosition).
    void SetUpdateNodePosition(bool enable) { updateNodePosition_ = enable; }
    bool GetUpdateNodePosition() const { return updateNodePosition_; }

    bool IsInCrowd() const { return agentIndex_ >= 0; }
    /// The simulated position (the node's when not in a crowd).
    Vector3 GetPosition() const;
    Vector3 GetActualVelocity() const;
    Vector3 GetDesiredVelocity() const;
    CrowdAgentState GetAgentState() const;
    CrowdTargetState GetTargetState() const;
    /// Within the agent's radius of its target position.
    bool HasArrived() const;

    int GetAvoidanceQualityAttr() const { return avoidanceQuality_; }
    void SetAvoidanceQualityAttr(int value)
    {
        SetObstacleAvoidanceQuality(static_cast<CrowdAgentAvoidanceQuality>(value));
    }
    int GetPushinessAttr() const { return pushiness_; }
    void SetPushinessAttr(int value) { SetNavigationPushiness(static_cast<NavigationPushiness>(value)); }

private:
    void Join(Scene* scene);
    void Leave();
    /// Parameters changed: hand them to the crowd.
    void UpdateParameters();
    void ApplyTarget();
    /// After a crowd update: the node follows; true when the agent's states changed.
    bool AfterCrowdUpdate();

    WeakPtr<CrowdManager> crowdManager_;
    int agentIndex_{-1};
    Vector3 targetPosition_;
    Vector3 targetVelocity_;
    /// 0 none, 1 position, 2 velocity.
    int targetType_{};
    float radius_{0.5f};
    float height_{2.0f};
    float maxSpeed_{3.0f};
    float maxAccel_{5.0f};
    CrowdAgentAvoidanceQuality avoidanceQuality_{AVOIDANCE_HIGH};
    NavigationPushiness pushiness_{PUSHINESS_MEDIUM};
    unsigned queryFilterType_{};
    bool updateNodePosition_{true};
    /// Set while the agent itself moves the node.
    bool movingNode_{};
    int previousAgentState_{-1};
    int previousTargetState_{-1};
};

} // namespace Kelo
