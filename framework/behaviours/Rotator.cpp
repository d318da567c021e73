#include "framework/behaviours/Rotator.h"

#include "core/Context.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "math/Quaternion.h"
#include "scene/Node.h"

namespace Kelo
{

Rotator::Rotator(Context* context) : LogicComponent(context)
{
}

void Rotator::RegisterObject(Context* context)
{
    context->RegisterFactory<Rotator>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

void Rotator::Start()
{
    rotationSpeed = Vector3::ZERO;
}

void Rotator::Update(float timeStep)
{
    if (timeStep != deltaTimeStep_ || rotationSpeed != deltaSpeed_)
    {
        const Vector3 angles = rotationSpeed * timeStep;
        // Pitch about X, yaw about Y, roll about Z.
        delta_ = Quaternion(angles.x_, angles.y_, angles.z_);
        deltaSpeed_ = rotationSpeed;
        deltaTimeStep_ = timeStep;
    }
    // No turn (no speed, or a zero step) leaves the node as it is.
    if (delta_ == Quaternion::IDENTITY)
        return;
    // Composed after the current rotation, in the node's own frame.
    node_->Rotate(delta_, TS_LOCAL);
}

void Rotator::Save(Serializer& dest) const
{
    dest.WriteVector3(rotationSpeed);
}

void Rotator::Load(Deserializer& source)
{
    rotationSpeed = source.ReadVector3();
}

} // namespace Kelo
