/*
 * Runs the static RegisterObject of eight navigation types against one context and keeps no state
 * of its own. The base mesh has to be registered before the dynamic mesh, which builds on its
 * attributes; a new navigation component needs its own call here.
 */
#include "navigation/NavigationModule.h"

#include "navigation/CrowdAgent.h"
#include "navigation/CrowdManager.h"
#include "navigation/DynamicNavigationMesh.h"
#include "navigation/NavArea.h"
#include "navigation/Navigable.h"
#include "navigation/NavigationMesh.h"
#include "navigation/Obstacle.h"
#include "navigation/OffMeshConnection.h"

namespace Kelo::NavigationModule
{

void RegisterTypes(Context* context)
{
    NavigationMesh::RegisterObject(context);
    // After the base: it copies the base's attributes.
    DynamicNavigationMesh::RegisterObject(context);
    Navigable::RegisterObject(context);
    NavArea::RegisterObject(context);
    OffMeshConnection::RegisterObject(context);
    Obstacle::RegisterObject(context);
    CrowdManager::RegisterObject(context);
    CrowdAgent::RegisterObject(context);
}

} // namespace Kelo::NavigationModule
