#pragma once

#include "scene/Component.h"

#include <functional>

namespace Kelo
{

/// A per-frame routine kept on a scene (or any node), so that the code that built the scene's
/// content can leave its update next to it. Temporary: it is not saved with the scene.
class SceneRoutine : public Component
{
    KELO_OBJECT(SceneRoutine, Component);

public:
    explicit SceneRoutine(Context* context) : Component(context) { SetTemporary(true); }

    void SetRoutine(std::function<void(float)> routine) { routine_ = std::move(routine); }
    void Run(float timeStep)
    {
        if (routine_)
            routine_(timeStep);
    }

private:
    std::function<void(float)> routine_;
};

} // namespace Kelo
