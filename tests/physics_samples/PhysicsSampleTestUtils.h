#pragma once

// Shared by the physics sample tests: nodes by name, a save folder of the test's own.

#include "TestData.h"
#include "harness/TestHarness.h"

#include "io/FileSystem.h"
#include "scene/Scene.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Kelo
{

inline std::vector<Node*> Named(Node* parent, const std::string& name)
{
    std::vector<Node*> out;
    for (const auto& child : parent->GetChildren())
        if (child->GetName() == name)
            out.push_back(child.Get());
    return out;
}

/// Points the running sample's F5/F7 file at a fresh folder, so that tests run side by side.
inline void UseOwnSaveFolder(TestHarness& h, const TempDir& dir)
{
    std::filesystem::create_directories(dir.Path() + "Data/Scenes");
    h.GetContext()->GetSubsystem<FileSystem>()->SetProgramDir(dir.Path());
}

} // namespace Kelo
