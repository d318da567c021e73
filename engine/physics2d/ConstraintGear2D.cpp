/*
 * Ties two other constraints together through a Box2D gear joint, which works on their joints
 * rather than on anchors of its own. The constraints are held weakly and also as component ids:
 * the setters fill both, while a load stores ids first and ApplyAttributes turns them into
 * pointers. Attach registers this gear as a dependent of each constraint, so that it hears when
 * their joints come into being. BuildJoint yields nothing until both joints exist.
 */
#include "physics2d/ConstraintGear2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "physics2d/ConstraintPrismatic2D.h"
#include "physics2d/ConstraintRevolute2D.h"
#include "physics2d/PhysicsUtils2D.h"
#include "scene/Scene.h"

#include <box2d/box2d.h>

namespace Kelo
{

ConstraintGear2D::ConstraintGear2D(Context* context) : Constraint2D(context)
{
}

void ConstraintGear2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ConstraintGear2D>("Physics2D");
    KELO_COPY_BASE_ATTRIBUTES(Constraint2D);
    KELO_ACCESSOR_ATTRIBUTE("Owner Constraint ID", VAR_UINT, GetOwnerConstraintIDAttr, SetOwnerConstraintIDAttr, 0u,
                            AM_DEFAULT | AM_COMPONENTID);
    KELO_ACCESSOR_ATTRIBUTE("Other Constraint ID", VAR_UINT, GetOtherConstraintIDAttr, SetOtherConstraintIDAttr, 0u,
                            AM_DEFAULT | AM_COMPONENTID);
    KELO_ACCESSOR_ATTRIBUTE("Ratio", VAR_FLOAT, GetRatio, SetRatio, 1.0f, AM_DEFAULT);
}

// Null passes, which lets the setters clear a slot and lets a failed id lookup leave it empty.
bool ConstraintGear2D::Accepts(Constraint2D* constraint) const
{
    return !constraint || constraint->IsInstanceOf<ConstraintRevolute2D>() ||
           constraint->IsInstanceOf<ConstraintPrismatic2D>();
}

void ConstraintGear2D::Attach(WeakPtr<Constraint2D>& slot, Constraint2D* constraint)
{
    // The old constraint must be let go before the slot is overwritten, or it would keep this gear
    // as a dependent. It reads as null if it has been destroyed meanwhile. Attaching the same
    // constraint again removes and adds it once.
    if (Constraint2D* old = slot)
        old->RemoveDependent(this);
    slot = constraint;
    if (constraint)
        constraint->AddDependent(this);
}

void ConstraintGear2D::ApplyAttributes()
{
    if (idsDirty_)
    {
        // Cleared even if a lookup fails, so a missing id is not searched for again until an id
        // attribute is set.
        idsDirty_ = false;
        Scene* scene = GetScene();
        auto find = [&](unsigned id) -> Constraint2D*
        {
            // Id 0 means no constraint and gives null without a warning. An id such as 7 that
            // matches no 2D constraint warns and gives null too.
            Component* component = scene && id ? scene->GetComponent(id) : nullptr;
            auto* constraint = dynamic_cast<Constraint2D*>(component);
            if (id && !constraint)
                KELO_LOGWARNINGF("ConstraintGear2D: no 2D constraint with id %u", id);
            return Accepts(constraint) ? constraint : nullptr;
        };
        Attach(ownerConstraint_, find(ownerConstraintID_));
        Attach(otherConstraint_, find(otherConstraintID_));
    }
    Constraint2D::ApplyAttributes();
}

void ConstraintGear2D::SetOwnerConstraint(Constraint2D* constraint)
{
    if (!Accepts(constraint))
        return LogRefused("a gear couples revolute or prismatic constraints only");
    Attach(ownerConstraint_, constraint);
    ownerConstraintID_ = constraint ? constraint->GetID() : 0;
    RecreateJoint();
}

void ConstraintGear2D::SetOtherConstraint(Constraint2D* constraint)
{
    if (!Accepts(constraint))
        return LogRefused("a gear couples revolute or prismatic constraints only");
    Attach(otherConstraint_, constraint);
    otherConstraintID_ = constraint ? constraint->GetID() : 0;
    RecreateJoint();
}

void ConstraintGear2D::SetRatio(float ratio)
{
    // A negative ratio is allowed and reverses the direction of the coupling.
    if (!IsFinite2D(ratio) || ratio == 0.0f)
        return LogRefused("the ratio must be finite and not zero");
    ratio_ = ratio;
    if (auto* joint = static_cast<b2GearJoint*>(joint_))
        joint->SetRatio(ratio);
}

unsigned ConstraintGear2D::GetOwnerConstraintIDAttr() const
{
    // Falls back to the stored id while the pointer is empty, so an unresolved reference keeps its
    // id when the attribute is read.
    return ownerConstraint_ ? ownerConstraint_->GetID() : ownerConstraintID_;
}

void ConstraintGear2D::SetOwnerConstraintIDAttr(unsigned id)
{
    ownerConstraintID_ = id;
    // The component with this id may not be loaded yet, so the lookup waits for ApplyAttributes.
    idsDirty_ = true;
}

unsigned ConstraintGear2D::GetOtherConstraintIDAttr() const
{
    return otherConstraint_ ? otherConstraint_->GetID() : otherConstraintID_;
}

void ConstraintGear2D::SetOtherConstraintIDAttr(unsigned id)
{
    otherConstraintID_ = id;
    idsDirty_ = true;
}

b2Joint* ConstraintGear2D::BuildJoint(b2World* world, b2Body* owner, b2Body* other)
{
    Constraint2D* first = ownerConstraint_;
    Constraint2D* second = otherConstraint_;
    // Waits quietly until both joints exist: they call back when they are built.
    if (!first || !second || !first->GetJoint() || !second->GetJoint())
        return nullptr;
    if (first == second)
    {
        LogRefused("a gear needs two different constraints");
        return nullptr;
    }
    const b2JointType t1 = first->GetJoint()->GetType();
    const b2JointType t2 = second->GetJoint()->GetType();
    if ((t1 != e_revoluteJoint && t1 != e_prismaticJoint) || (t2 != e_revoluteJoint && t2 != e_prismaticJoint))
    {
        LogRefused("a gear couples revolute or prismatic constraints only");
        return nullptr;
    }
    b2GearJointDef def;
    def.bodyA = owner;
    def.bodyB = other;
    def.collideConnected = collideConnected_;
    def.joint1 = first->GetJoint();
    def.joint2 = second->GetJoint();
    // Box2D keeps the first joint's coordinate plus ratio times the second's constant: at ratio 2,
    // a second joint turning by 1 radian turns the first by -2.
    def.ratio = ratio_;
    return world->CreateJoint(&def);
}

} // namespace Kelo
