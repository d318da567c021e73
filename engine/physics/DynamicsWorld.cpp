#include "physics/DynamicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <new>

namespace Kelo
{

/// Bullet's island manager walking only the objects that can be in an island. What it does per
/// object is Bullet's own; the union-find indices follow the world's order as Bullet's do.
class DynamicsWorld::IslandManager : public btSimulationIslandManager
{
public:
    explicit IslandManager(DynamicsWorld& world) : world_(world) {}

    void updateActivationState(btCollisionWorld* collisionWorld, btDispatcher* dispatcher) override
    {
        const btAlignedObjectArray<btCollisionObject*>& objects = world_.GetIslandObjects();
        int index = 0;
        for (int i = 0; i < objects.size(); ++i)
        {
            btCollisionObject* object = objects[i];
            if (!object->isStaticOrKinematicObject())
                object->setIslandTag(index++);
            object->setCompanionId(-1);
            object->setHitFraction(btScalar(1));
        }
        initUnionFind(index);
        findUnions(dispatcher, collisionWorld);
    }

    void storeIslandActivationState(btCollisionWorld*) override
    {
        const btAlignedObjectArray<btCollisionObject*>& objects = world_.GetIslandObjects();
        int index = 0;
        for (int i = 0; i < objects.size(); ++i)
        {
            btCollisionObject* object = objects[i];
            if (!object->isStaticOrKinematicObject())
            {
                object->setIslandTag(getUnionFind().find(index));
                // Islands find their bodies by place in the world's array.
                getUnionFind().getElement(index).m_sz = object->getWorldArrayIndex();
                object->setCompanionId(-1);
                ++index;
            }
            else
                SetOutsideIslands(object);
        }
    }

    static void SetOutsideIslands(btCollisionObject* object)
    {
        object->setIslandTag(-1);
        object->setCompanionId(-2);
    }

private:
    DynamicsWorld& world_;
};

DynamicsWorld::DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                             btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration)
{
    // The base made its own, which it frees as it frees this one (m_ownsIslandManager).
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(IslandManager), 16)) IslandManager(*this);
}

const btAlignedObjectArray<btCollisionObject*>& DynamicsWorld::GetIslandObjects()
{
    if (islandObjectsDirty_)
    {
        islandObjectsDirty_ = false;
        islandObjects_.resize(0);
        for (int i = 0; i < m_collisionObjects.size(); ++i)
        {
            btCollisionObject* object = m_collisionObjects[i];
            if (btRigidBody::upcast(object) && object->isStaticObject())
            {
                // What Bullet's walk at every step would leave in it.
                IslandManager::SetOutsideIslands(object);
                object->setHitFraction(btScalar(1));
            }
            else
                islandObjects_.push_back(object);
        }
    }
    return islandObjects_;
}

void DynamicsWorld::addRigidBody(btRigidBody* body)
{
    btDiscreteDynamicsWorld::addRigidBody(body);
    // Joining gives the bare shape bounds; the first step would widen them by the contact
    // threshold, which a static body no longer gets from the step.
    if (body->isStaticObject())
        updateSingleAabb(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask)
{
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (body->isStaticObject())
        updateSingleAabb(body);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body)
{
    btDiscreteDynamicsWorld::removeRigidBody(body);
    islandObjectsDirty_ = true;
}

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask)
{
    // Rigid bodies join through here as well.
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    if (!btRigidBody::upcast(object))
        otherObjects_.push_back(object);
    islandObjectsDirty_ = true;
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* object)
{
    if (!btRigidBody::upcast(object))
        otherObjects_.remove(object);
    // Bullet hands a rigid body on to removeRigidBody.
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    islandObjectsDirty_ = true;
}

void DynamicsWorld::updateAabbs()
{
    // The moving bodies in the order they joined, without walking past every static one; Bullet's
    // switch for refreshing only awake bodies still holds.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isStaticObject() && (m_forceUpdateAllAabbs || body->isActive()))
            updateSingleAabb(body);
    }
    for (int i = 0; i < otherObjects_.size(); ++i)
    {
        btCollisionObject* object = otherObjects_[i];
        if (!object->isStaticObject() && (m_forceUpdateAllAabbs || object->isActive()))
            updateSingleAabb(object);
    }
}

void DynamicsWorld::saveKinematicState(btScalar timeStep)
{
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

} // namespace Kelo
