#pragma once

#include "scene/Component.h"

namespace Kelo
{

/// Marks a node (and, when recursive, everything below it) as input geometry of the navigation
/// meshes of its scene.
class Navigable : public Component
{
    KELO_OBJECT(Navigable, Component);

public:
    explicit Navigable(Context* context);
    ~Navigable() override;

    static void RegisterObject(Context* context);

    void SetRecursive(bool enable) { recursive_ = enable; }
    bool IsRecursive() const { return recursive_; }

private:
    bool recursive_{true};
};

} // namespace Kelo
