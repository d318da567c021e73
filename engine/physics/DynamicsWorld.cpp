#include "physics/DynamicsWorld.h"

namespace Kelo
{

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

void DynamicsWorld::updateAabbs()
{
    // Bullet's order, so that the broadphase meets the moving bodies as it would; Bullet's switch
    // for refreshing only awake bodies still holds.
    for (int i = 0; i < m_collisionObjects.size(); ++i)
    {
        btCollisionObject* object = m_collisionObjects[i];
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
