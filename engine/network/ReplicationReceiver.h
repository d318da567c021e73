#pragma once

#include "core/Object.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Kelo
{

class Component;
class Connection;
class MemoryBuffer;
class Node;
class Scene;
class Serializable;

/// Client side: applies the server's replication messages to the scene given to Connect, and
/// moves replicated nodes smoothly between the transforms that arrive. Everything the server
/// sends is checked first: ids in the replicated range, registered component types, records that
/// fit their class, acceptable values. Local nodes and components are never touched.
class ReplicationReceiver : public Object
{
    KELO_OBJECT(ReplicationReceiver, Object);

public:
    ReplicationReceiver(Context* context, Connection* connection, Scene* scene);
    ~ReplicationReceiver() override;

    /// Apply one replication message. False, with the reason, when it is malformed or breaks the
    /// rules: the caller then drops the server connection.
    bool Process(unsigned msgID, const unsigned char* data, unsigned size, std::string& reason);

    Scene* GetScene() const;
    bool IsSceneLoaded() const { return sceneLoaded_; }
    /// Where the node is heading: the latest transform received for it. False when none arrived.
    bool GetTarget(unsigned nodeID, Vector3& position) const;
    /// A jump longer than this is not smoothed: the node is placed at once. Default 20.
    void SetSnapThreshold(float distance) { snapThreshold_ = distance; }

private:
    struct Smoothing
    {
        WeakPtr<Node> node_;
        Vector3 fromPosition_, toPosition_;
        Quaternion fromRotation_{Quaternion::IDENTITY}, toRotation_{Quaternion::IDENTITY};
        /// Velocity of the node's body as last received: motion goes on past the newest transform
        /// until the next arrives, so a node updated seldom (far away) does not lag behind.
        Vector3 velocity_;
        float duration_{};
        float elapsed_{};
        unsigned time_{};
        bool hasTime_{};
    };

    bool LoadScene(MemoryBuffer& source, std::string& reason);
    bool CreateNodes(MemoryBuffer& source, std::string& reason);
    bool CreateComponent(MemoryBuffer& source, Node* node, std::string& reason);
    bool CreateComponents(MemoryBuffer& source, std::string& reason);
    bool NodeDeltas(MemoryBuffer& source, std::string& reason);
    bool ComponentDeltas(MemoryBuffer& source, std::string& reason);
    bool LatestData(MemoryBuffer& source, bool nodes, std::string& reason);
    bool Removals(MemoryBuffer& source, bool nodes, std::string& reason);

    /// 0 is the scene; otherwise a replicated node that exists. Null otherwise (reason set).
    Node* ResolveNode(unsigned id, std::string& reason) const;
    /// Read a whole attribute record (count, then every replicated attribute typed) into object.
    bool ReadRecord(MemoryBuffer& source, Serializable& object, std::string& reason);
    /// Read a delta body (changed-bit mask, then the changed reliable values) into object.
    bool ReadDelta(MemoryBuffer& source, Serializable& object, std::string& reason);
    /// Read latest-data values into object; a node's position and rotation go to the smoothing.
    bool ReadLatest(MemoryBuffer& source, Serializable& object, unsigned timeMs, std::string& reason);
    void StartSmoothing(Node* node, const Vector3& position, const Quaternion& rotation, unsigned timeMs);
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);

    WeakPtr<Connection> connection_;
    WeakPtr<Scene> scene_;
    bool sceneLoaded_{};
    float snapThreshold_{20.0f};
    /// Ids the server created here, so that a second creation of one is caught.
    std::unordered_set<unsigned> serverNodes_;
    std::unordered_set<unsigned> serverComponents_;
    /// Newest latest-data time applied per component (nodes keep theirs in the smoothing).
    std::unordered_map<unsigned, unsigned> componentTimes_;
    std::unordered_map<unsigned, Smoothing> smoothing_;
    /// What one message may still decode into.
    std::size_t budget_{};
};

} // namespace Kelo
