#pragma once

#include "core/Object.h"

namespace Kelo
{

class Scene;
struct EngineParameters;

/// What the host runs: one application (a sample) per engine. Setup adjusts the parameters before
/// the engine starts, Start builds the content, Stop runs once when the program ends.
class Application : public Object
{
    KELO_OBJECT(Application, Object);

public:
    explicit Application(Context* context) : Object(context) {}

    virtual void Setup(EngineParameters& /*params*/) {}
    virtual void Start() {}
    virtual void Stop() {}
    /// The scene that --dump-scene and the "dumpscene" command write; null for none.
    virtual Scene* GetDumpScene() { return nullptr; }
};

} // namespace Kelo
