#pragma once

#include "scene/Node.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Kelo
{

class Deserializer;
class LogicComponent;
class Serializer;

/// Root node of a scene graph: owns id allocation and lookup, runs the per-frame update of its
/// behaviours and attribute animations, and saves/loads itself as XML.
class Scene : public Node
{
    KELO_OBJECT(Scene, Node);

    friend class Node;
    friend class Component;
    friend class LogicComponent;

public:
    explicit Scene(Context* context);
    ~Scene() override;

    static void RegisterObject(Context* context);

    // --- persistence ---
    using Node::SaveXML;
    /// Replace all content from a parsed <scene> element (validated before anything changes).
    bool LoadXML(const pugi::xml_node& sceneElement) override;
    /// Save to a file (directories created, written atomically). False and one log line on failure.
    bool SaveXML(const std::string& fileName) const;
    bool SaveXML(Serializer& dest) const;
    /// Replace all content with a file's. A missing, unreadable or malformed file returns false,
    /// logs one line and leaves the scene as it was.
    bool LoadXML(const std::string& fileName);
    bool LoadXML(Deserializer& source);
    /// Create a copy of a <node> element (a prefab) as a new child with fresh ids.
    Node* InstantiateXML(const pugi::xml_node& nodeElement, const Vector3& position, const Quaternion& rotation,
                         CreateMode mode = REPLICATED);
    /// The source holds an XML document whose root is <node> (or a <scene> whose first <node> is used).
    Node* InstantiateXML(Deserializer& source, const Vector3& position, const Quaternion& rotation,
                         CreateMode mode = REPLICATED);
    const std::string& GetFileName() const { return fileName_; }
    /// Write the scene's XML into a document (root <scene>).
    void SaveXMLDocument(pugi::xml_document& doc) const;

    // --- content ---
    /// Remove children and components; the scene object itself stays. Clearing both also resets
    /// name, variables, file name and the id counters.
    void Clear(bool clearReplicated = true, bool clearLocal = true);
    /// Remove replicated content only (what a client drops when the server connection goes).
    void RemoveReplicated() { Clear(true, false); }

    /// Grows whenever a node of this scene gains or loses a child (moves included): whoever keeps
    /// something that follows from the shape of the tree may keep it while this stands still.
    unsigned GetStructureRevision() const { return structureRevision_; }

    Node* GetNode(unsigned id) const;
    Component* GetComponent(unsigned id) const;
    using Node::GetComponent;
    bool IsReplicatedID(unsigned id) const { return id < FIRST_LOCAL_ID; }
    /// Next unused id of a mode (0 when the range is exhausted).
    unsigned GetFreeNodeID(CreateMode mode);
    unsigned GetFreeComponentID(CreateMode mode);

    // --- update ---
    /// One frame: scales the step, then E_SCENEUPDATE, behaviours' Update,
    /// E_ATTRIBUTEANIMATIONUPDATE, E_SCENESUBSYSTEMUPDATE, E_SCENEPOSTUPDATE, behaviours' PostUpdate.
    void Update(float timeStep);
    /// Behaviours' FixedUpdate / FixedPostUpdate; called by the physics world around each step.
    void FixedUpdate(float timeStep);
    void FixedPostUpdate(float timeStep);
    void SetUpdateEnabled(bool enable) { updateEnabled_ = enable; }
    bool IsUpdateEnabled() const { return updateEnabled_; }
    void SetTimeScale(float scale);
    float GetTimeScale() const { return timeScale_; }
    void SetElapsedTime(float time) { elapsedTime_ = time; }
    /// Scaled seconds of Update since creation (or the last Clear / load).
    float GetElapsedTime() const { return elapsedTime_; }
    /// Whether an Update is running right now.
    bool IsUpdating() const { return updating_; }

    /// Every live scene of a context, in creation order (weak, so callers can test expiry).
    static std::vector<WeakPtr<Scene>> GetScenes(Context* context);
    /// What the engine loop calls once per frame: Update(timeStep) on every live scene of the
    /// context with updates enabled.
    static void UpdateAll(Context* context, float timeStep);

    // Registration from nodes and components (not for general use).
    void NodeAdded(Node* node);
    void NodeRemoved(Node* node);
    void ComponentAdded(Component* component);
    void ComponentRemoved(Component* component);
    void NodeNameChanged(Node* node);
    void SendNodeAdded(Node* node);
    void SendNodeRemoved(Node* node);
    void SendComponentEvent(StringHash eventType, Node* node, Component* component);

private:
    bool LoadSceneElement(const pugi::xml_node& sceneElement, const std::string& sourceName);
    void RegisterBehaviour(LogicComponent* behaviour);
    void UnregisterBehaviour(LogicComponent* behaviour);
    void CompactBehaviours();
    template <class F> void CallBehaviours(unsigned mask, F&& call);

    std::unordered_map<unsigned, Node*> nodes_;
    std::unordered_map<unsigned, Component*> components_;
    /// Behaviours in attach order; slots are nulled on removal during an update and compacted after.
    std::vector<LogicComponent*> behaviours_;
    bool behavioursHaveHoles_{};
    unsigned replicatedNodeID_{FIRST_REPLICATED_ID};
    unsigned replicatedComponentID_{FIRST_REPLICATED_ID};
    unsigned localNodeID_{FIRST_LOCAL_ID};
    unsigned localComponentID_{FIRST_LOCAL_ID};
    unsigned structureRevision_{};
    mutable std::string fileName_;
    float timeScale_{1.0f};
    float elapsedTime_{};
    bool updateEnabled_{true};
    bool updating_{};
    /// Nesting depth of behaviour-list walks; compaction waits until none runs.
    int iterating_{};
    /// Set while the destructor tears the content down (no events then).
    bool destroying_{};
};

} // namespace Kelo
