#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// The smallest sample: a green greeting in the middle of the window and an update handler that
/// does nothing, on top of the common start-up.
class HelloWorld : public Sample
{
    KELO_OBJECT(HelloWorld, Sample);

public:
    explicit HelloWorld(Context* context);

    void Start() override;

private:
    void CreateText();
    void SubscribeToEvents();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
