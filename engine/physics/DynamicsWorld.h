#pragma once

#include <btBulletDynamicsCommon.h>

namespace Kelo
{

/// Bullet's discrete dynamics world, except that a step does not walk past the static bodies.
/// Bullet's default refreshes every body's bounds in every step and its island manager visits
/// every collision object twice per step; a scene of a thousand floor tiles then spends most of an
/// idle step on bodies that cannot change. Here:
/// - a static body's bounds are refreshed when it joins the world and whenever it is moved or
///   reshaped (RigidBody does that explicitly); moving and sleeping bodies are refreshed at every
///   step as in Bullet;
/// - the islands are built from the objects that are not static rigid bodies, in the world's own
///   order, so they come out exactly as Bullet's; a static body's island fields are set as
///   Bullet's walk would leave them whenever the world's objects change.
/// A rigid body's static kind changes only by leaving and rejoining the world.
class DynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* configuration);

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void updateAabbs() override;

    /// The collision objects other than static rigid bodies, in the order of the world's array.
    const btAlignedObjectArray<btCollisionObject*>& GetIslandObjects();

protected:
    /// Only kinematic bodies save their state, and those are never static: the walk over every
    /// collision object Bullet does here covers the non-static bodies only.
    void saveKinematicState(btScalar timeStep) override;

private:
    class IslandManager;

    /// Collision objects that are not rigid bodies (ghosts, added through Bullet directly): the
    /// non-static rigid bodies are Bullet's own list.
    btAlignedObjectArray<btCollisionObject*> otherObjects_;
    btAlignedObjectArray<btCollisionObject*> islandObjects_;
    /// An object joined or left (which also moves the last one of the world's array).
    bool islandObjectsDirty_{true};
};

} // namespace Kelo
