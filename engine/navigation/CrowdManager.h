#pragma once

#include "core/Ptr.h"
#include "scene/Component.h"

#include <DetourCrowd.h>

#include <memory>
#include <vector>

namespace Kelo
{

class CrowdAgent;
class NavigationMesh;

struct CrowdDeleter
{
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

/// The crowd simulation of a scene (a component on the scene root, beside its navigation mesh):
/// moves every enabled CrowdAgent along the mesh towards its target, keeping agents apart, on the
/// scene's subsystem update. Raises E_CROWD_AGENT_STATE_CHANGED and E_CROWD_AGENT_FAILURE after it.
class CrowdManager : public Component
{
    KELO_OBJECT(CrowdManager, Component);

    friend class CrowdAgent;

public:
    static constexpr unsigned DEFAULT_MAX_AGENTS = 512;
    /// Query filter types (each with its own area costs) an agent can choose from.
    static constexpr unsigned NUM_QUERY_FILTER_TYPES = DT_CROWD_MAX_QUERY_FILTER_TYPE;

    explicit CrowdManager(Context* context);
    ~CrowdManager() override;

    static void RegisterObject(Context* context);

    void OnSceneSet(Scene* scene) override;
    /// Every agent's debug geometry.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void DrawDebugGeometry(bool depthTest);

    /// Advances the simulation (the scene update calls this).
    void Update(float timeStep);

    /// Capacity: agents past it are refused with a log line. Recreates the crowd.
    void SetMaxAgents(unsigned num);
    unsigned GetMaxAgents() const { return maxAgents_; }
    /// The largest agent radius the crowd plans for; 0 takes the mesh's agent radius.
    void SetMaxAgentRadius(float radius);
    float GetMaxAgentRadius() const { return maxAgentRadius_; }
    void SetAreaCost(unsigned queryFilterType, unsigned areaID, float cost);
    float GetAreaCost(unsigned queryFilterType, unsigned areaID) const;

    NavigationMesh* GetNavigationMesh() const { return navigationMesh_; }
    dtCrowd* GetCrowd() const { return crowd_.get(); }
    /// Agents in the crowd now.
    std::vector<CrowdAgent*> GetAgents() const;
    /// Half extents of the box within which agents are snapped to the mesh.
    Vector3 GetQueryExtents() const;

private:
    void SetNavigationMesh(NavigationMesh* mesh);
    /// A fresh crowd for the current mesh; every agent of the scene joins it again.
    bool CreateCrowd();
    /// Index in the crowd, or -1 when it is full or missing.
    int AddAgent(CrowdAgent* agent, const Vector3& position);
    void RemoveAgent(CrowdAgent* agent);
    void HandleSceneSubsystemUpdate(StringHash eventType, VariantMap& eventData);
    void HandleNavigationMeshRebuilt(StringHash eventType, VariantMap& eventData);

    std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
    WeakPtr<NavigationMesh> navigationMesh_;
    /// The mesh the crowd was made for (a full build replaces it).
    const void* crowdMesh_{};
    Scene* subscribedScene_{};
    unsigned maxAgents_{DEFAULT_MAX_AGENTS};
    float maxAgentRadius_{};
    float areaCosts_[NUM_QUERY_FILTER_TYPES][DT_MAX_AREAS];
};

} // namespace Kelo
