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

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask)
{
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    if (!btRigidBody::upcast(object))
        otherObjects_.push_back(object);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* object)
{
    if (!btRigidBody::upcast(object))
        otherObjects_.remove(object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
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
