#pragma once

#include "physics2d/Constraint2D.h"

namespace Kelo
{

/// Couples two revolute or prismatic constraints: the motion of one drives the other times the
/// ratio. The owner constraint's second body should be this constraint's owner body and the other
/// constraint's second body its other body. Both constraints are saved by component id and found
/// again after a load.
class ConstraintGear2D : public Constraint2D
{
    KELO_OBJECT(ConstraintGear2D, Constraint2D);

public:
    explicit ConstraintGear2D(Context* context);
    static void RegisterObject(Context* context);

    void ApplyAttributes() override;

    /// Refused unless a ConstraintRevolute2D or a ConstraintPrismatic2D.
    void SetOwnerConstraint(Constraint2D* constraint);
    Constraint2D* GetOwnerConstraint() const { return ownerConstraint_; }
    void SetOtherConstraint(Constraint2D* constraint);
    Constraint2D* GetOtherConstraint() const { return otherConstraint_; }
    /// Refused at zero.
    void SetRatio(float ratio);
    float GetRatio() const { return ratio_; }

    unsigned GetOwnerConstraintIDAttr() const;
    void SetOwnerConstraintIDAttr(unsigned id);
    unsigned GetOtherConstraintIDAttr() const;
    void SetOtherConstraintIDAttr(unsigned id);

protected:
    b2Joint* BuildJoint(b2World* world, b2Body* owner, b2Body* other) override;

private:
    bool Accepts(Constraint2D* constraint) const;
    void Attach(WeakPtr<Constraint2D>& slot, Constraint2D* constraint);

    WeakPtr<Constraint2D> ownerConstraint_;
    WeakPtr<Constraint2D> otherConstraint_;
    unsigned ownerConstraintID_{};
    unsigned otherConstraintID_{};
    float ratio_{1.0f};
    bool idsDirty_{};
};

} // namespace Kelo
