/*
 * Runs a Detour crowd for a scene and keeps it tied to the navigation mesh it plans on. Entering a
 * scene subscribes to the scene's update and to mesh rebuilds, then makes the crowd; each update
 * moves the agents and afterwards reports changed states as events. A new mesh, capacity or radius
 * goes through CreateCrowd, which drops the old crowd and has the enabled agents join again. The
 * crowd's slots double as the list of agents: GetAgents reads them back through the user data, and
 * agentIndex_ is -1 for an agent without a slot.
 */
#include "navigation/CrowdManager.h"

#include "core/Context.h"
#include "core/Log.h"
#include "navigation/CrowdAgent.h"
#include "navigation/NavigationEvents.h"
#include "navigation/NavigationMesh.h"
#include "render/DebugRenderer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "scene/Serializable.h"

#include <cstring>

namespace Kelo
{

CrowdManager::CrowdManager(Context* context) : Component(context)
{
    // The array has no initial values of its own. A cost of 1 makes a path cost its plain length,
    // so all areas start out equal.
    for (auto& costs : areaCosts_)
        for (float& cost : costs)
            cost = 1.0f;
}

CrowdManager::~CrowdManager()
{
    // Agents keep their index only while the crowd exists.
    for (CrowdAgent* agent : GetAgents())
        agent->agentIndex_ = -1;
}

void CrowdManager::RegisterObject(Context* context)
{
    context->RegisterFactory<CrowdManager>("Navigation");
    KELO_COPY_BASE_ATTRIBUTES(Component);
    KELO_ACCESSOR_ATTRIBUTE("Max Agents", VAR_UINT, GetMaxAgents, SetMaxAgents, DEFAULT_MAX_AGENTS, AM_DEFAULT);
    KELO_ACCESSOR_ATTRIBUTE("Max Agent Radius", VAR_FLOAT, GetMaxAgentRadius, SetMaxAgentRadius, 0.0f, AM_DEFAULT);
}

void CrowdManager::OnSceneSet(Scene* scene)
{
    // Must run before subscribedScene_ is overwritten, or a manager moved to another scene would
    // still be stepped by the old one.
    if (subscribedScene_)
    {
        UnsubscribeFromEvent(subscribedScene_, E_SCENESUBSYSTEMUPDATE);
        UnsubscribeFromEvent(E_NAVIGATION_MESH_REBUILT);
    }
    subscribedScene_ = scene;
    if (!scene)
    {
        for (CrowdAgent* agent : GetAgents())
            agent->agentIndex_ = -1;
        crowd_.reset();
        navigationMesh_.Reset();
        return;
    }
    SubscribeToEvent(scene, E_SCENESUBSYSTEMUPDATE, &CrowdManager::HandleSceneSubsystemUpdate);
    SubscribeToEvent(E_NAVIGATION_MESH_REBUILT, &CrowdManager::HandleNavigationMeshRebuilt);
    // The scene may have no mesh yet, or one that is not built: then no crowd is made here, and
    // HandleNavigationMeshRebuilt makes it later.
    SetNavigationMesh(scene->GetComponent<NavigationMesh>());
}

void CrowdManager::SetNavigationMesh(NavigationMesh* mesh)
{
    navigationMesh_ = mesh;
    CreateCrowd();
}

void CrowdManager::SetMaxAgents(unsigned num)
{
    // Zero becomes 1. Before a crowd exists the number is just stored, and CreateCrowd picks it
    // up.
    maxAgents_ = num ? num : 1;
    if (crowd_)
        CreateCrowd();
}

void CrowdManager::SetMaxAgentRadius(float radius)
{
    maxAgentRadius_ = radius > 0.0f ? radius : 0.0f;
    if (crowd_)
        CreateCrowd();
}

// The stored costs outlive the crowd: CreateCrowd writes them into the filters of each new one, so
// a cost may be set before there is a crowd. Types and areas out of range are ignored.
void CrowdManager::SetAreaCost(unsigned queryFilterType, unsigned areaID, float cost)
{
    if (queryFilterType >= NUM_QUERY_FILTER_TYPES || areaID >= DT_MAX_AREAS)
        return;
    areaCosts_[queryFilterType][areaID] = Max(cost, 0.0f);
    if (crowd_)
        crowd_->getEditableFilter(static_cast<int>(queryFilterType))->setAreaCost(static_cast<int>(areaID), cost);
}

float CrowdManager::GetAreaCost(unsigned queryFilterType, unsigned areaID) const
{
    if (queryFilterType >= NUM_QUERY_FILTER_TYPES || areaID >= DT_MAX_AREAS)
        return 1.0f;
    return areaCosts_[queryFilterType][areaID];
}

bool CrowdManager::CreateCrowd()
{
    // Must come before the reset: GetAgents finds the agents through the old crowd, and an index
    // kept past it could name another agent's slot in the new one.
    for (CrowdAgent* agent : GetAgents())
        agent->agentIndex_ = -1;
    crowd_.reset();
    crowdMesh_ = nullptr;
    NavigationMesh* mesh = navigationMesh_.Get();
    if (!mesh || !mesh->GetDetourNavMesh())
        return false;

    // With no maximum set and a mesh radius of 0.6 the crowd plans for 0.6; a maximum of 0.05 is
    // raised to 0.1 below, since the crowd sizes its neighbour grid from this value.
    const float radius = maxAgentRadius_ > 0.0f ? maxAgentRadius_ : mesh->GetAgentRadius();
    crowd_.reset(dtAllocCrowd());
    if (!crowd_ || !crowd_->init(static_cast<int>(maxAgents_), Max(radius, 0.1f), mesh->GetDetourNavMesh()))
    {
        KELO_LOGERROR("Navigation: Could not set up the crowd");
        crowd_.reset();
        return false;
    }
    crowdMesh_ = mesh->GetDetourNavMesh();

    // Avoidance presets from coarse to fine, chosen per agent by its quality.
    dtObstacleAvoidanceParams params;
    // Starts from the library's own preset, so the fields not overwritten below keep usable
    // values.
    std::memcpy(&params, crowd_->getObstacleAvoidanceParams(0), sizeof(params));
    const unsigned char presets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        params.velBias = 0.5f;
        params.adaptiveDivs = presets[i][0];
        params.adaptiveRings = presets[i][1];
        params.adaptiveDepth = presets[i][2];
        crowd_->setObstacleAvoidanceParams(i, &params);
    }
    for (unsigned t = 0; t < NUM_QUERY_FILTER_TYPES; ++t)
    {
        dtQueryFilter* filter = crowd_->getEditableFilter(static_cast<int>(t));
        // Accepts a polygon with at least one flag set. One without flags is refused, so the mesh
        // has to flag what agents may walk on.
        filter->setIncludeFlags(0xffff);
        filter->setExcludeFlags(0);
        for (int a = 0; a < DT_MAX_AREAS; ++a)
            filter->setAreaCost(a, areaCosts_[t][a]);
    }

    // Agents are looked up in the scene, not in the old crowd, so those left out before for lack
    // of room get another try.
    if (Scene* scene = GetScene())
        for (CrowdAgent* agent : scene->GetComponents<CrowdAgent>(true))
            if (agent->IsEnabledEffective())
                agent->Join(scene);
    return true;
}

int CrowdManager::AddAgent(CrowdAgent* agent, const Vector3& position)
{
    if (!crowd_)
        return -1;
    dtCrowdAgentParams params{};
    // The way back from a crowd slot to its component; GetAgents skips slots without it.
    params.userData = agent;
    params.radius = agent->GetRadius();
    params.height = agent->GetHeight();
    params.maxAcceleration = agent->GetMaxAccel();
    params.maxSpeed = agent->GetMaxSpeed();
    // Both ranges grow with the agent: a radius of 0.5 gives 6 units for neighbours and 15 for
    // shortening the path.
    params.collisionQueryRange = params.radius * 12.0f;
    params.pathOptimizationRange = params.radius * 30.0f;
    const int index = crowd_->addAgent(&position.x_, &params);
    if (index < 0)
        KELO_LOGERROR("Navigation: Crowd is full (" + std::to_string(maxAgents_) + " agents): the agent on node \"" +
                      (agent->GetNode() ? agent->GetNode()->GetName() : std::string()) + "\" stays out");
    return index;
}

// Frees the slot but leaves agentIndex_ as it is. The slot may go to the next agent added, so the
// caller must not use the old index again.
void CrowdManager::RemoveAgent(CrowdAgent* agent)
{
    if (crowd_ && agent->agentIndex_ >= 0)
        crowd_->removeAgent(agent->agentIndex_);
}

std::vector<CrowdAgent*> CrowdManager::GetAgents() const
{
    std::vector<CrowdAgent*> agents;
    if (!crowd_)
        return agents;
    // The count is the crowd's capacity, not the number of agents in it, so free slots have to be
    // passed over by their active flag.
    for (int i = 0; i < crowd_->getAgentCount(); ++i)
    {
        const dtCrowdAgent* agent = crowd_->getAgent(i);
        if (agent && agent->active && agent->params.userData)
            agents.push_back(static_cast<CrowdAgent*>(agent->params.userData));
    }
    return agents;
}

Vector3 CrowdManager::GetQueryExtents() const
{
    if (!crowd_)
        return Vector3::ONE;
    const float* e = crowd_->getQueryHalfExtents();
    return Vector3(e[0], e[1], e[2]);
}

void CrowdManager::Update(float timeStep)
{
    if (!crowd_ || !IsEnabledEffective())
        return;
    // A full rebuild made a new mesh: the crowd must plan on it.
    if (NavigationMesh* mesh = navigationMesh_.Get(); !mesh || mesh->GetDetourNavMesh() != crowdMesh_)
    {
        // On failure the crowd is gone, and later updates stop at the first check until a mesh is
        // set again.
        if (!CreateCrowd())
            return;
    }
    crowd_->update(timeStep, nullptr);

    // Events go out after every agent has moved: handlers may move or remove agents.
    std::vector<WeakPtr<CrowdAgent>> changed;
    for (CrowdAgent* agent : GetAgents())
        if (agent->AfterCrowdUpdate())
            changed.emplace_back(agent);
    // Held weakly because a handler for one agent may destroy another that is still waiting in
    // this list.
    for (WeakPtr<CrowdAgent>& weak : changed)
    {
        CrowdAgent* agent = weak.Get();
        if (!agent)
            continue;
        // Read once before sending, so the failure event below tests and reports the same states
        // even if a handler gives the agent a new target.
        const CrowdAgentState state = agent->GetAgentState();
        const CrowdTargetState target = agent->GetTargetState();
        VariantMap& data = GetEventDataMap();
        data[CrowdAgentStateChanged::P_NODE] = agent->GetNode();
        data[CrowdAgentStateChanged::P_CROWD_AGENT] = agent;
        data[CrowdAgentStateChanged::P_POSITION] = agent->GetPosition();
        data[CrowdAgentStateChanged::P_VELOCITY] = agent->GetActualVelocity();
        data[CrowdAgentStateChanged::P_CROWD_AGENT_STATE] = static_cast<int>(state);
        data[CrowdAgentStateChanged::P_CROWD_TARGET_STATE] = static_cast<int>(target);
        agent->SendEvent(E_CROWD_AGENT_STATE_CHANGED, data);
        if (weak.Get() && (state == CA_STATE_INVALID || target == CA_TARGET_FAILED))
        {
            VariantMap& failure = GetEventDataMap();
            failure[CrowdAgentFailure::P_NODE] = agent->GetNode();
            failure[CrowdAgentFailure::P_CROWD_AGENT] = agent;
            failure[CrowdAgentFailure::P_POSITION] = agent->GetPosition();
            failure[CrowdAgentFailure::P_VELOCITY] = agent->GetActualVelocity();
            failure[CrowdAgentFailure::P_CROWD_AGENT_STATE] = static_cast<int>(state);
            failure[CrowdAgentFailure::P_CROWD_TARGET_STATE] = static_cast<int>(target);
            agent->SendEvent(E_CROWD_AGENT_FAILURE, failure);
        }
    }
}

void CrowdManager::HandleSceneSubsystemUpdate(StringHash, VariantMap& eventData)
{
    Update(eventData[SceneSubsystemUpdate::P_TIMESTEP].GetFloat());
}

void CrowdManager::HandleNavigationMeshRebuilt(StringHash, VariantMap& eventData)
{
    auto* mesh = dynamic_cast<NavigationMesh*>(eventData[NavigationMeshRebuilt::P_MESH].GetPtr());
    if (!mesh || mesh->GetScene() != GetScene())
        return;
    // The same component can hold a new Detour mesh after a full build, so the mesh address is
    // compared too. If the crowd already runs on it, nothing is recreated.
    if (mesh != navigationMesh_.Get() || mesh->GetDetourNavMesh() != crowdMesh_)
        SetNavigationMesh(mesh);
}

void CrowdManager::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug)
        return;
    for (CrowdAgent* agent : GetAgents())
        agent->DrawDebugGeometry(debug, depthTest);
}

void CrowdManager::DrawDebugGeometry(bool depthTest)
{
    // The scene may have no debug renderer; the overload returns on null.
    if (Scene* scene = GetScene())
        DrawDebugGeometry(scene->GetComponent<DebugRenderer>(), depthTest);
}

} // namespace Kelo
