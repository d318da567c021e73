#pragma once

#include "scene/Component.h"

namespace Kelo
{

/// Marks the node positional sounds are heard from (its position and orientation); hand it to
/// Audio::SetListener.
class SoundListener : public Component
{
    KELO_OBJECT(SoundListener, Component);

public:
    explicit SoundListener(Context* context);

    static void RegisterObject(Context* context);
};

} // namespace Kelo
