#include "framework/behaviours/Rotator.h"

#include "core/Context.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "math/Quaternion.h"
#include "scene/Node.h"

namespace Kelo
{

Rotator::Rotator(Context* context) : LogicComponent(context) {}

void Rotator::RegisterObject(Context* context)
{
    context->RegisterFactory<Rotator>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

void Rotator::Start() { rotationSpeed = Vector3::ZERO; }

void Rotator::Update(float timeStep)
{
    Vector3 angles = rotationSpeed * timeStep;
    // Pitch about X, yaw about Y, roll about Z, composed after the current rotation.
    node_->Rotate(Quaternion(angles.x_, angles.y_, angles.z_), TS_LOCAL);
}

void Rotator::Save(Serializer& dest) const { dest.WriteVector3(rotationSpeed); }

void Rotator::Load(Deserializer& source) { rotationSpeed = source.ReadVector3(); }

} // namespace Kelo
