/*
 * Moves a node forward every frame and yaws it for as long as its X or Z position lies outside a
 * rectangle. Start zeroes the three parameters, so SetParameters or Load has to come after it;
 * values given earlier are lost. Update only reads them.
 */
#include "framework/behaviours/Mover.h"

#include "animation/AnimatedModel.h"
#include "animation/AnimationState.h"
#include "core/Context.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "scene/Node.h"

namespace Kelo
{

Mover::Mover(Context* context) : LogicComponent(context)
{
}

void Mover::RegisterObject(Context* context)
{
    context->RegisterFactory<Mover>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

void Mover::Start()
{
    moveSpeed = 0.0f;
    rotationSpeed = 0.0f;
    bounds = BoundingBox();
}

void Mover::SetParameters(float speed, float turnSpeed, const BoundingBox& area)
{
    moveSpeed = speed;
    rotationSpeed = turnSpeed;
    bounds = area;
}

void Mover::Update(float timeStep)
{
    node_->Translate(Vector3(0.0f, 0.0f, moveSpeed * timeStep));

    // Strict tests on X and Z only: a node exactly on a bound still counts as inside. The turn
    // shows in the next step forward.
    const Vector3& position = node_->GetPosition();
    // With a turn speed of 100 and a step of 0.02 s, each frame spent outside adds 2 degrees of
    // yaw.
    if (position.x_ < bounds.min_.x_ || position.x_ > bounds.max_.x_ || position.z_ < bounds.min_.z_ ||
        position.z_ > bounds.max_.z_)
        node_->Yaw(rotationSpeed * timeStep);

    auto* model = node_->GetComponent<AnimatedModel>();
    // A node without a model, or a model without animation states, still walks; only the first
    // state is advanced.
    if (model && model->GetNumAnimationStates())
        model->GetAnimationState(0u)->AddTime(timeStep);
}

void Mover::Save(Serializer& dest) const
{
    dest.WriteFloat(moveSpeed);
    dest.WriteFloat(rotationSpeed);
    dest.WriteBoundingBox(bounds);
}

void Mover::Load(Deserializer& source)
{
    moveSpeed = source.ReadFloat();
    rotationSpeed = source.ReadFloat();
    bounds = source.ReadBoundingBox();
}

} // namespace Kelo
