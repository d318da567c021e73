#pragma once

#include "math/BoundingBox.h"
#include "math/Vector3.h"

#include <vector>

namespace Kelo
{

class Node;

/// Triangles of one piece of navigable geometry in world space.
struct NavigationInputMesh
{
    BoundingBox bounds_;
    std::vector<float> vertices_;
    std::vector<int> triangles_;
    /// Indices (into triangles_, by three) of the triangles that face straight down: undersides of
    /// things standing on the ground, which cover it.
    std::vector<int> undersides_;
};

/// A box of ground with its own area id (from a NavArea).
struct NavigationInputArea
{
    BoundingBox bounds_;
    unsigned char areaID_{};
};

/// An off-mesh link in world space (from an OffMeshConnection).
struct NavigationInputLink
{
    Vector3 start_;
    Vector3 end_;
    float radius_{};
    unsigned short flags_{};
    unsigned char areaID_{};
    bool bidirectional_{};
};

/// What a navigation mesh is built from: the geometry of the nodes marked Navigable, the area
/// boxes and the off-mesh links of the scene.
struct NavigationInput
{
    std::vector<NavigationInputMesh> meshes_;
    std::vector<NavigationInputArea> areas_;
    std::vector<NavigationInputLink> links_;
    /// Bounds of all meshes (undefined when there are none).
    BoundingBox bounds_;
};

/// Collects the navigable geometry of root's scene: collision shapes where a node has them, its
/// static models otherwise (skinned models move and are left out). With a filter, only sources
/// whose world bounds touch it are taken.
void CollectNavigationInput(Node* root, NavigationInput& input, const BoundingBox* filter = nullptr);

} // namespace Kelo
