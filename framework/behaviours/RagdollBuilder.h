#pragma once

#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "scene/Node.h"

#include <string>
#include <vector>

namespace Kelo
{

class AnimatedModel;

/// One physical bone: a body and a shape on the bone's node. For a capsule, size x is the diameter
/// and size y the height; position and rotation place the shape in the bone's own frame.
struct RagdollBone
{
    std::string boneName;
    ShapeType shape{SHAPE_BOX};
    Vector3 size;
    Vector3 position;
    Quaternion rotation{Quaternion::IDENTITY};
};

/// One joint: a constraint on the bone's node to the parent bone's body, placed at the bone node's
/// world position. Axis in the bone's frame, parent axis in the parent's; limits in degrees.
struct RagdollJoint
{
    std::string boneName;
    std::string parentName;
    ConstraintType type{CONSTRAINT_HINGE};
    Vector3 axis;
    Vector3 parentAxis;
    Vector2 highLimit;
    Vector2 lowLimit;
    bool disableCollision{true};
};

/// Turns a skinned biped (the "Bip01_" skeleton) into a ragdoll: eleven bone bodies, ten
/// constraints, and the skeleton's animation switched off. The ragdoll sample and the networked
/// test scene build the same ragdoll; they differ only in what the options say.
class RagdollBuilder
{
public:
    static constexpr float BONE_MASS = 1.0f;
    static constexpr float BONE_LINEAR_DAMPING = 0.05f;
    static constexpr float BONE_ANGULAR_DAMPING = 0.85f;
    static constexpr float BONE_LINEAR_REST_THRESHOLD = 1.5f;
    static constexpr float BONE_ANGULAR_REST_THRESHOLD = 2.5f;

    struct Options
    {
        /// Axis of the head's cone-twist on both sides (the sample turns it about -X).
        Vector3 headAxis{-1.0f, 0.0f, 0.0f};
        /// LOCAL keeps the bones out of replication, where every peer builds its own ragdoll.
        CreateMode mode{REPLICATED};
        /// Write a line for each missing bone (else a missing bone is skipped quietly).
        bool logMissingBones{true};
    };

    RagdollBuilder() = default;
    explicit RagdollBuilder(const Options& options) : options_(options) {}

    /// The bone table, in creation order.
    static const std::vector<RagdollBone>& GetBones();
    /// The joint table, in creation order, with the given head axis.
    static std::vector<RagdollJoint> GetJoints(const Vector3& headAxis);

    /// Builds every bone, then every joint under `root` (bone nodes are found by name anywhere
    /// below it), then switches off animation for all bones of the model. Safe to call again: bones
    /// that already have a body or a constraint are left as they are. Returns the bodies made.
    unsigned Build(Node* root, AnimatedModel* model) const;
    /// One bone; false when the node is missing or already has a body.
    bool CreateBone(Node* root, const RagdollBone& bone) const;
    /// One joint; false when either node is missing or the bone already has a constraint.
    bool CreateJoint(Node* root, const RagdollJoint& joint) const;
    /// Animation states no longer move any bone of the model.
    static void DisableAnimation(AnimatedModel* model);

    const Options& GetOptions() const { return options_; }

private:
    Options options_;
};

} // namespace Kelo
