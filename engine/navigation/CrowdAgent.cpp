/*
 * Ties a scene component to one agent slot in a Detour crowd. Settings and target live in this
 * object and are pushed to the crowd by UpdateParameters() and ApplyTarget(), which do nothing
 * outside a crowd; Join() calls both, so values set earlier still take effect. After a simulation
 * step AfterCrowdUpdate() copies the agent's position to the node, while OnMarkedDirty() handles
 * moves the other way by leaving and rejoining. A valid agentIndex_ together with a live
 * crowdManager_ marks membership, and the getters test both before touching Detour.
 */
#include "navigation/CrowdAgent.h"

#include "core/Context.h"
#include "navigation/CrowdManager.h"
#include "navigation/NavigationMesh.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Serializable.h"

#include <DetourCrowd.h>

#include <algorithm>

namespace Kelo
{

namespace
{
// These tables are in enum order, four entries each, matching the 0..3 clamps in the setters; a
// null ends each name list.
const char* AVOIDANCE_NAMES[] = {"Low", "Medium", "Good", "High", nullptr};
const char* PUSHINESS_NAMES[] = {"Low", "Medium", "High", "None", nullptr};
constexpr float SEPARATION_WEIGHTS[] = {0.5f, 2.0f, 2.5f, 0.0f};

// Exposed as the integer attribute "Target Type", so renumbering would change what stored values
// mean.
enum TargetType
{
    TARGET_NONE = 0,
    TARGET_POSITION,
    TARGET_VELOCITY
};
} // namespace

CrowdAgent::CrowdAgent(Context* context) : Component(context)
{
}

CrowdAgent::~CrowdAgent()
{
    // The crowd slot carries a pointer to this object in userData, so it is given up before the
    // object goes.
    Leave();
}

void CrowdAgent::RegisterObject(Context* context)
{
    context->RegisterFactory<CrowdAgent>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    // The defaults repeat the member initializers in the header; change both together.
    KELO_ACCESSOR_ATTRIBUTE("Radius", VAR_FLOAT, GetRadius, SetRadius, 0.5f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Height", VAR_FLOAT, GetHeight, SetHeight, 2.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Speed", VAR_FLOAT, GetMaxSpeed, SetMaxSpeed, 3.0f, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Accel", VAR_FLOAT, GetMaxAccel, SetMaxAccel, 5.0f, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Obstacle Avoidance Quality", GetAvoidanceQualityAttr, SetAvoidanceQualityAttr,
                                 AVOIDANCE_NAMES, AVOIDANCE_HIGH, AM_DEFAULT);
    KELO_ENUM_ACCESSOR_ATTRIBUTE("Navigation Pushiness", GetPushinessAttr, SetPushinessAttr, PUSHINESS_NAMES,
                                 PUSHINESS_MEDIUM, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Query Filter Type", VAR_UINT, GetQueryFilterType, SetQueryFilterType, 0u, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Update Node Position", VAR_BOOL, GetUpdateNodePosition, SetUpdateNodePosition, true,
                            AM_DEFAULT);
    // The target attributes name the fields themselves, not setters; Join() hands their values to
    // the crowd.
    KELO_ATTRIBUTE("Target Type", VAR_INT, targetType_, 0, AM_DEFAULT | AM_NOEDIT);
    KELO_ATTRIBUTE("Target Position", VAR_VECTOR3, targetPosition_, Vector3::ZERO, AM_DEFAULT | AM_NOEDIT);
    KELO_ATTRIBUTE("Target Velocity", VAR_VECTOR3, targetVelocity_, Vector3::ZERO, AM_DEFAULT | AM_NOEDIT);
}

void CrowdAgent::OnNodeSet(Node* node)
{
    if (node)
        node->AddListener(this);
}

void CrowdAgent::OnSceneSet(Scene* scene)
{
    if (scene)
        Join(scene);
    else
        Leave();
}

void CrowdAgent::OnSetEnabled()
{
    if (IsEnabledEffective())
        Join(GetScene());
    else
        Leave();
}

void CrowdAgent::OnMarkedDirty(Node*)
{
    // Someone else moved the node: the agent starts again from there, its state reset. Turning
    // the node (as walkers facing their velocity do) leaves the agent alone.
    if (movingNode_ || agentIndex_ < 0 || !node_ || !updateNodePosition_)
        return;
    // The threshold is a squared distance, so moves under 0.001 units are ignored: 0.0005 squared
    // is 2.5e-7, below 1e-6.
    if ((node_->GetWorldPosition() - GetPosition()).LengthSquared() < 1e-6f)
        return;
    Scene* scene = GetScene();
    // Leaving must come first, because Join() returns at once while agentIndex_ is still valid.
    Leave();
    Join(scene);
}

// Does nothing when already in a crowd, disabled or lacking a node or scene, so the event handlers
// can call it without checking.
void CrowdAgent::Join(Scene* scene)
{
    if (!scene || !node_ || !IsEnabledEffective() || agentIndex_ >= 0)
        return;
    auto* manager = scene->GetComponent<CrowdManager>();
    if (!manager || !manager->GetCrowd())
        return;
    crowdManager_ = manager;
    agentIndex_ = manager->AddAgent(this, node_->GetWorldPosition());
    if (agentIndex_ < 0)
        return;
    // States read from Detour are not negative, so -1 matches none and the first
    // AfterCrowdUpdate() reports a change.
    previousAgentState_ = -1;
    previousTargetState_ = -1;
    UpdateParameters();
    ApplyTarget();
}

// The index is cleared only after RemoveAgent(), and even when the manager is already gone. The
// target fields stay, so a later Join() resumes the same target.
void CrowdAgent::Leave()
{
    if (CrowdManager* manager = crowdManager_.Get())
        manager->RemoveAgent(this);
    agentIndex_ = -1;
    crowdManager_.Reset();
}

void CrowdAgent::UpdateParameters()
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return;
    dtCrowd* crowd = manager->GetCrowd();
    // Starts from the agent's current parameters so that fields not assigned below keep their
    // values.
    dtCrowdAgentParams params = crowd->getAgent(agentIndex_)->params;
    params.radius = radius_;
    params.height = height_;
    params.maxSpeed = maxSpeed_;
    params.maxAcceleration = maxAccel_;
    // Both ranges scale with the radius: the default 0.5 gives 6 and 15.
    params.collisionQueryRange = radius_ * 12.0f;
    params.pathOptimizationRange = radius_ * 30.0f;
    params.updateFlags =
        DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE;
    if (pushiness_ != PUSHINESS_NONE)
        params.updateFlags |= DT_CROWD_SEPARATION;
    params.separationWeight = SEPARATION_WEIGHTS[pushiness_];
    params.obstacleAvoidanceType = static_cast<unsigned char>(avoidanceQuality_);
    params.queryFilterType = static_cast<unsigned char>(queryFilterType_);
    params.userData = this;
    crowd->updateAgentParameters(agentIndex_, &params);
}

void CrowdAgent::ApplyTarget()
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return;
    dtCrowd* crowd = manager->GetCrowd();
    switch (targetType_)
    {
    case TARGET_POSITION:
    {
        dtPolyRef ref = 0;
        Vector3 nearest = targetPosition_;
        const dtQueryFilter* filter = crowd->getFilter(static_cast<int>(queryFilterType_));
        crowd->getNavMeshQuery()->findNearestPoly(&targetPosition_.x_, crowd->getQueryHalfExtents(), filter, &ref,
                                                  &nearest.x_);
        // A zero reference means no polygon lies within the search extents. Resetting then stops
        // the agent from carrying on to its previous target.
        if (ref)
            crowd->requestMoveTarget(agentIndex_, ref, &nearest.x_);
        else
            crowd->resetMoveTarget(agentIndex_);
        break;
    }
    case TARGET_VELOCITY:
        crowd->requestMoveVelocity(agentIndex_, &targetVelocity_.x_);
        break;
    // Covers TARGET_NONE and any unknown number that came in through the attribute.
    default:
        crowd->resetMoveTarget(agentIndex_);
        break;
    }
}

void CrowdAgent::SetTargetPosition(const Vector3& position)
{
    // Stored even outside a crowd, so that Join() can apply it later.
    targetPosition_ = position;
    targetType_ = TARGET_POSITION;
    ApplyTarget();
}

void CrowdAgent::SetTargetVelocity(const Vector3& velocity)
{
    targetVelocity_ = velocity;
    targetType_ = TARGET_VELOCITY;
    ApplyTarget();
}

void CrowdAgent::ResetTarget()
{
    // Only the type changes; the last position and velocity remain readable.
    targetType_ = TARGET_NONE;
    ApplyTarget();
}

void CrowdAgent::SetRadius(float radius)
{
    // The lower bound keeps the radius positive, and with it the query ranges derived from it; -1
    // becomes 0.01.
    radius_ = Max(radius, 0.01f);
    UpdateParameters();
}

void CrowdAgent::SetHeight(float height)
{
    height_ = Max(height, 0.01f);
    UpdateParameters();
}

void CrowdAgent::SetMaxSpeed(float speed)
{
    maxSpeed_ = Max(speed, 0.0f);
    UpdateParameters();
}

void CrowdAgent::SetMaxAccel(float accel)
{
    maxAccel_ = Max(accel, 0.0f);
    UpdateParameters();
}

void CrowdAgent::SetObstacleAvoidanceQuality(CrowdAgentAvoidanceQuality quality)
{
    avoidanceQuality_ = static_cast<CrowdAgentAvoidanceQuality>(std::clamp(static_cast<int>(quality), 0, 3));
    UpdateParameters();
}

void CrowdAgent::SetNavigationPushiness(NavigationPushiness pushiness)
{
    // The attribute setter casts raw integers, so the clamp keeps the SEPARATION_WEIGHTS lookup in
    // bounds; 7 becomes 3.
    pushiness_ = static_cast<NavigationPushiness>(std::clamp(static_cast<int>(pushiness), 0, 3));
    UpdateParameters();
}

void CrowdAgent::SetQueryFilterType(unsigned type)
{
    // The type is unsigned, so only the upper end needs a limit.
    queryFilterType_ = std::min(type, CrowdManager::NUM_QUERY_FILTER_TYPES - 1);
    UpdateParameters();
}

Vector3 CrowdAgent::GetPosition() const
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return node_ ? node_->GetWorldPosition() : Vector3::ZERO;
    const float* p = manager->GetCrowd()->getAgent(agentIndex_)->npos;
    return Vector3(p[0], p[1], p[2]);
}

Vector3 CrowdAgent::GetActualVelocity() const
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return Vector3::ZERO;
    const float* v = manager->GetCrowd()->getAgent(agentIndex_)->vel;
    return Vector3(v[0], v[1], v[2]);
}

Vector3 CrowdAgent::GetDesiredVelocity() const
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return Vector3::ZERO;
    // dvel is the velocity wanted before avoidance, so it can differ from GetActualVelocity() near
    // other agents.
    const float* v = manager->GetCrowd()->getAgent(agentIndex_)->dvel;
    return Vector3(v[0], v[1], v[2]);
}

CrowdAgentState CrowdAgent::GetAgentState() const
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return CA_STATE_INVALID;
    // A plain cast, so CrowdAgentState must keep the same numbering as Detour's agent states.
    return static_cast<CrowdAgentState>(manager->GetCrowd()->getAgent(agentIndex_)->state);
}

CrowdTargetState CrowdAgent::GetTargetState() const
{
    CrowdManager* manager = crowdManager_.Get();
    if (!manager || agentIndex_ < 0 || !manager->GetCrowd())
        return CA_TARGET_NONE;
    return static_cast<CrowdTargetState>(manager->GetCrowd()->getAgent(agentIndex_)->targetState);
}

bool CrowdAgent::HasArrived() const
{
    if (targetType_ != TARGET_POSITION)
        return false;
    const Vector3 d = GetPosition() - targetPosition_;
    // Height is ignored: offsets of 0.3 in x and z give about 0.42, inside a 0.5 radius whatever
    // the y difference. The distance is to the requested point, not the nearest mesh point used
    // for the move.
    return Vector3(d.x_, 0.0f, d.z_).Length() < radius_;
}

bool CrowdAgent::AfterCrowdUpdate()
{
    if (updateNodePosition_ && node_)
    {
        // While set, OnMarkedDirty() returns early, so this write is not mistaken for an outside
        // move.
        movingNode_ = true;
        node_->SetWorldPosition(GetPosition());
        movingNode_ = false;
    }
    const int state = GetAgentState();
    const int target = GetTargetState();
    // Compared before the previous values are overwritten, so each change is reported once.
    const bool changed = state != previousAgentState_ || target != previousTargetState_;
    previousAgentState_ = state;
    previousTargetState_ = target;
    return changed;
}

void CrowdAgent::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !node_ || !IsEnabledEffective())
        return;
    const Vector3 pos = GetPosition();
    const Vector3 velocity = GetActualVelocity();
    const Vector3 desired = GetDesiredVelocity();
    // Red also covers an agent outside any crowd, since GetAgentState() then returns
    // CA_STATE_INVALID.
    const Color color = GetAgentState() == CA_STATE_INVALID ? Color::RED : Color(1.0f, 0.6f, 0.0f);
    debug->AddCircle(pos, Vector3::UP, radius_, color, 32, depthTest);
    debug->AddCircle(pos + Vector3(0.0f, height_, 0.0f), Vector3::UP, radius_, color, 32, depthTest);
    // Raises the velocity lines slightly above the agent's base position.
    const Vector3 lift(0.0f, 0.1f, 0.0f);
    debug->AddLine(pos + lift, pos + lift + velocity, Color::GREEN, depthTest);
    debug->AddLine(pos + lift, pos + lift + desired, Color::YELLOW, depthTest);
    if (targetType_ == TARGET_POSITION)
        debug->AddCross(targetPosition_, 0.5f, color, depthTest);
}

void CrowdAgent::DrawDebugGeometry(bool depthTest)
{
    // A scene without a DebugRenderer is fine, as the overload returns on null.
    if (Scene* scene = GetScene())
        DrawDebugGeometry(scene->GetComponent<DebugRenderer>(), depthTest);
}

} // namespace Kelo
