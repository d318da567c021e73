#pragma once

#include "math/Vector3.h"

namespace Kelo
{

class Context;
class Drawable;
class Node;
class Scene;

// What the two navigation samples share: their ground, light, boxes, camera, UI cursor and the
// ray cast from the cursor into the scene.

/// "Plane", "Zone" and "DirectionalLight" on the scene root.
void CreateNavigationGround(Context* context, Scene* scene);
/// numBoxes nodes "Box": a size in [1, 11) first, then x and z in [-40, 40).
void CreateNavigationBoxes(Context* context, Scene* scene, int numBoxes);
/// Node "Camera" under the scene at (0, 5, 0), far clip 300.
Node* CreateNavigationCamera(Scene* scene);
/// The UI cursor, styled from "UI/DefaultStyle.xml", at the window's centre.
void CreateNavigationCursor(Context* context);
/// The closest drawable geometry under the visible UI cursor within maxDistance, at triangle
/// precision. False when the cursor is hidden, over an enabled UI element, or nothing is hit.
bool CursorRaycast(Context* context, Scene* scene, Node* cameraNode, float maxDistance, Vector3& hitPos,
                   Drawable*& hitDrawable);

} // namespace Kelo
