/*
 * Builds a car out of separate rigid bodies and drives it from control bits in each fixed step.
 * Init makes the hull, has InitWheel hinge four wheel nodes to it, and ends in PostInit, which
 * fills the weak pointers that FixedUpdate works with. After a load PostInit alone is called,
 * since the parts come back with the scene; until it has run, FixedUpdate does nothing. The
 * steering value carries over from step to step and is not saved.
 */
#include "framework/behaviours/Vehicle.h"

#include "core/Context.h"
#include "framework/Touch.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "physics/CollisionShape.h"
#include "physics/Constraint.h"
#include "physics/RigidBody.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/StaticModel.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <cmath>

namespace Kelo
{

Vehicle::Vehicle(Context* context) : LogicComponent(context)
{
    // FixedUpdate is the only hook needed: forces and hinge changes have to keep pace with the
    // physics steps.
    SetUpdateEventMask(USE_FIXEDUPDATE);
}

void Vehicle::RegisterObject(Context* context)
{
    context->RegisterFactory<Vehicle>("Logic");
    KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
}

void Vehicle::Start()
{
    steering = 0.0f;
    controls = Controls();
}

void Vehicle::Save(Serializer& dest) const
{
    // Load reads the two floats in this same order; a change here must be made there too.
    dest.WriteFloat(controls.yaw_);
    dest.WriteFloat(controls.pitch_);
}

void Vehicle::Load(Deserializer& source)
{
    controls.yaw_ = source.ReadFloat();
    controls.pitch_ = source.ReadFloat();
}

void Vehicle::Init()
{
    Node* node = GetNode();
    if (!node)
        return;
    auto* cache = GetSubsystem<ResourceCache>();
    auto* hullObject = node->CreateComponent<StaticModel>();
    // Set before the wheels are made, because InitWheel connects each hinge to this body.
    hullBody = node->CreateComponent<RigidBody>();
    auto* hullShape = node->CreateComponent<CollisionShape>();

    // Must come before InitWheel, which places wheels through the hull's world transform, scale
    // included. With an unscaled parent, the offset (0.6, -0.4, 0.3) ends up 0.9 to the side, 0.4
    // below and 0.9 ahead of the hull's centre.
    node->SetScale(Vector3(1.5f, 1.0f, 3.0f));
    hullObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    hullObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
    hullObject->SetCastShadows(true);
    hullShape->SetBox(Vector3::ONE);
    hullBody->SetMass(4.0f);
    // Air resistance, and some against spinning.
    hullBody->SetLinearDamping(0.2f);
    hullBody->SetAngularDamping(0.5f);
    hullBody->SetCollisionLayer(1);

    InitWheel("FrontLeft", Vector3(-0.6f, -0.4f, 0.3f));
    InitWheel("FrontRight", Vector3(0.6f, -0.4f, 0.3f));
    InitWheel("RearLeft", Vector3(-0.6f, -0.4f, -0.3f));
    InitWheel("RearRight", Vector3(0.6f, -0.4f, -0.3f));

    PostInit();
}

Node* Vehicle::InitWheel(const std::string& name, const Vector3& offset)
{
    Node* node = GetNode();
    Scene* scene = GetScene();
    if (!node || !scene)
        return nullptr;
    auto* cache = GetSubsystem<ResourceCache>();
    // Under the scene root, not the hull: only the hinge holds the wheel to the hull.
    Node* wheelNode = scene->CreateChild(name);
    // The sign of the X offset decides the side. A roll of -90 degrees points the wheel's Y axis
    // to the hull's right, +90 to its left, so on both sides it points outwards, in line with the
    // hinge axis given to the hull below.
    const bool isRightWheel = offset.x_ >= 0.0f;
    wheelNode->SetPosition(node->GetWorldTransform() * offset);
    // The wheel's Y axis points sideways: its spin axis.
    wheelNode->SetRotation(node->GetWorldRotation() *
                           (isRightWheel ? Quaternion(0.0f, 0.0f, -90.0f) : Quaternion(0.0f, 0.0f, 90.0f)));
    wheelNode->SetScale(Vector3(0.8f, 0.5f, 0.8f));

    auto* wheelObject = wheelNode->CreateComponent<StaticModel>();
    auto* wheelBody = wheelNode->CreateComponent<RigidBody>();
    auto* wheelShape = wheelNode->CreateComponent<CollisionShape>();
    auto* wheelConstraint = wheelNode->CreateComponent<Constraint>();

    wheelObject->SetModel(cache->GetResource<Model>("Models/Cylinder.mdl"));
    wheelObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
    wheelObject->SetCastShadows(true);
    wheelShape->SetSphere(1.0f);
    wheelBody->SetFriction(1.0f);
    wheelBody->SetMass(1.0f);
    wheelBody->SetLinearDamping(0.2f);
    // In place of rolling friction.
    wheelBody->SetAngularDamping(0.75f);
    wheelBody->SetCollisionLayer(1);

    wheelConstraint->SetConstraintType(CONSTRAINT_HINGE);
    // The other body first, then the position, so that both ends meet at the wheel's centre.
    wheelConstraint->SetOtherBody(hullBody);
    wheelConstraint->SetWorldPosition(wheelNode->GetWorldPosition());
    // In the wheel's own frame, where Y is the spin axis; the other axis is the same direction
    // seen from the hull.
    wheelConstraint->SetAxis(Vector3::UP);
    wheelConstraint->SetOtherAxis(isRightWheel ? Vector3::RIGHT : Vector3::LEFT);
    // A full turn each way: the wheel spins freely.
    wheelConstraint->SetLowLimit(Vector2(-180.0f, 0.0f));
    wheelConstraint->SetHighLimit(Vector2(180.0f, 0.0f));
    // Wheel and hull overlap.
    wheelConstraint->SetDisableCollision(true);
    return wheelNode;
}

void Vehicle::PostInit()
{
    Node* node = GetNode();
    Scene* scene = GetScene();
    if (!node || !scene)
        return;
    // The names must match those Init gives to InitWheel, as they are the only link to the wheels
    // after a load.
    frontLeft = scene->GetChild("FrontLeft");
    frontRight = scene->GetChild("FrontRight");
    rearLeft = scene->GetChild("RearLeft");
    rearRight = scene->GetChild("RearRight");
    // Only the front hinges are kept, since the rear ones are never turned.
    frontLeftAxis = frontLeft ? frontLeft->GetComponent<Constraint>() : nullptr;
    frontRightAxis = frontRight ? frontRight->GetComponent<Constraint>() : nullptr;
    hullBody = node->GetComponent<RigidBody>();
    frontLeftBody = frontLeft ? frontLeft->GetComponent<RigidBody>() : nullptr;
    frontRightBody = frontRight ? frontRight->GetComponent<RigidBody>() : nullptr;
    rearLeftBody = rearLeft ? rearLeft->GetComponent<RigidBody>() : nullptr;
    rearRightBody = rearRight ? rearRight->GetComponent<RigidBody>() : nullptr;
}

void Vehicle::FixedUpdate(float /*timeStep*/)
{
    // A part missing (an edited save, a wheel removed by code): nothing to drive.
    Node* node = GetNode();
    // The weak pointers turn null when a part is destroyed, so they are tested again in every
    // step. One lost wheel body stops steering, drive and down force together.
    if (!node || !hullBody || !frontLeftAxis || !frontRightAxis || !frontLeftBody || !frontRightBody || !rearLeftBody ||
        !rearRightBody)
        return;

    float newSteering = 0.0f;
    float accelerator = 0.0f;
    // Right wins over left, reverse over forward.
    if (controls.IsDown(CTRL_LEFT))
        newSteering = -1.0f;
    if (controls.IsDown(CTRL_RIGHT))
        newSteering = 1.0f;
    if (controls.IsDown(CTRL_FORWARD))
        accelerator = 1.0f;
    if (controls.IsDown(CTRL_BACK))
        accelerator = REVERSE_ACCELERATOR;

    // Rates per step, not per second.
    if (newSteering != 0.0f)
    {
        // A resting wheel would not notice its hinge turning.
        frontLeftBody->Activate();
        frontRightBody->Activate();
        // Moves a twentieth of the way to the target in each step, so the value never leaves -1 to
        // 1. Holding right from straight gives 0.05, then 0.0975, and about 0.64 after 20 steps.
        // Releasing is faster: full steering falls to 0.8, 0.64 and about 0.11 after ten steps.
        steering = steering * (1.0f - STEERING_RATE) + newSteering * STEERING_RATE;
    }
    else
        steering *= STEERING_RETURN;

    const Quaternion steeringRot(0.0f, steering * MAX_WHEEL_ANGLE, 0.0f);
    // Only the hull's side of the hinge is turned; the wheel's own axis stays as InitWheel set it,
    // and the constraint pulls the wheel round to match. Half steering means 11.25 degrees.
    frontLeftAxis->SetOtherAxis(steeringRot * Vector3::LEFT);
    frontRightAxis->SetOtherAxis(steeringRot * Vector3::RIGHT);

    const Quaternion hullRot = node->GetRotation();
    if (accelerator != 0.0f)
    {
        // The torque acts about the hull's X axis, 10 per wheel forwards and -5 in reverse. For
        // the front wheels it is turned by the steering first and by the hull second, so that it
        // stays on their steered axle.
        const Vector3 torqueVec(ENGINE_POWER * accelerator, 0.0f, 0.0f);
        frontLeftBody->ApplyTorque(hullRot * steeringRot * torqueVec);
        frontRightBody->ApplyTorque(hullRot * steeringRot * torqueVec);
        rearLeftBody->ApplyTorque(hullRot * torqueVec);
        rearRightBody->ApplyTorque(hullRot * torqueVec);
    }

    // Grows with speed along the hull's length, forwards or backwards.
    const Vector3 localVelocity = hullBody->GetRotation().Inverse() * hullBody->GetLinearVelocity();
    // Pushes along the hull's own down direction, not the world's. At 5 units per second
    // lengthwise the force is 50; sideways sliding adds nothing.
    hullBody->ApplyForce(hullBody->GetRotation() * Vector3::DOWN * std::fabs(localVelocity.z_) * DOWN_FORCE);
}

} // namespace Kelo
