#pragma once

#include <btBulletDynamicsCommon.h>

namespace Kelo
{

/// Bullet's discrete dynamics world with one difference: static bodies do not get their bounds
/// refreshed at every step. Bullet's default refreshes every body's bounds in every step; a scene
/// of a thousand floor tiles then spends most of an idle step recomputing boxes that cannot
/// change, and walking past them. A static body's bounds are refreshed when it joins the world
/// and whenever it is moved or reshaped (RigidBody does that explicitly); moving and sleeping
/// bodies are refreshed at every step as in Bullet.
class DynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void updateAabbs() override;

protected:
    /// Only kinematic bodies save their state, and those are never static: the walk over every
    /// collision object Bullet does here covers the non-static bodies only. (A body's static or
    /// kinematic kind changes only by leaving and rejoining the world.)
    void saveKinematicState(btScalar timeStep) override;

private:
    /// Collision objects that are not rigid bodies (ghosts, added through Bullet directly): the
    /// non-static rigid bodies are Bullet's own list.
    btAlignedObjectArray<btCollisionObject*> otherObjects_;
};

} // namespace Kelo
