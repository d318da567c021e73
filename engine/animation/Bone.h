#pragma once

#include "core/Ptr.h"
#include "core/StringHash.h"
#include "math/BoundingBox.h"
#include "math/Matrix3x4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>

namespace Kelo
{

class Node;

/// Bits of Bone::collisionMask_ (same values as the model file's).
constexpr uint8_t BONECOLLISION_NONE = 0;
constexpr uint8_t BONECOLLISION_SPHERE = 1;
constexpr uint8_t BONECOLLISION_BOX = 2;

/// One bone of a skeleton: bind pose, skinning offset, collision volume, and the scene node that
/// carries its current transform once an animated model has created its bone nodes.
struct Bone
{
    // What the pose rebuild reads for every bone comes first, so that it shares few cache lines.
    /// Held weakly: the node belongs to the scene, and user code may remove it.
    WeakPtr<Node> node_;
    /// A root bone names itself.
    unsigned parentIndex_{};
    /// Whether animation states may move this bone; code (or physics) owns it when off.
    bool animated_{true};
    uint8_t collisionMask_{BONECOLLISION_NONE};
    Vector3 initialPosition_;
    Quaternion initialRotation_{Quaternion::IDENTITY};
    Vector3 initialScale_{Vector3::ONE};
    /// Inverse of the bind-pose model-space transform.
    Matrix3x4 offsetMatrix_;
    float radius_{};
    /// Bounds of the bone's vertices in its own space.
    BoundingBox boundingBox_;
    std::string name_;
    StringHash nameHash_;

    bool IsRoot(unsigned ownIndex) const { return parentIndex_ == ownIndex; }
};

} // namespace Kelo
