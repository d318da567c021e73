#pragma once

#include "harness/TestHarness.h"
#include "physics/RigidBody.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "testscene/TestScene.h"
#include "testscene/TestSceneModules.h"

#include <gtest/gtest.h>

namespace TestSceneTest
{

using namespace Kelo;

/// Starts the test scene in the harness with these role options.
inline TestScene* StartTestScene(TestHarness& h, const NetworkArguments& arguments = NetworkArguments())
{
    RegisterTestSceneModules();
    SharedPtr<TestScene> app(new TestScene(h.GetContext(), arguments));
    return h.Start(SharedPtr<Application>(app)) ? app.Get() : nullptr;
}

/// The spawned boxes: unnamed nodes with a body that has mass.
inline std::vector<Node*> SpawnedBoxes(Scene* scene)
{
    std::vector<Node*> boxes;
    for (const SharedPtr<Node>& child : scene->GetChildren())
    {
        auto* body = child->GetComponent<RigidBody>();
        if (child->GetName().empty() && body && body->GetMass() > 0.0f)
            boxes.push_back(child.Get());
    }
    return boxes;
}

inline unsigned CountBelow(Node* node, StringHash type)
{
    unsigned n = 0;
    for (Node* child : node->GetChildren(true))
        for (const auto& component : child->GetComponents())
            n += component->GetType() == type ? 1u : 0u;
    return n;
}

} // namespace TestSceneTest
