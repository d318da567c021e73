#pragma once

#include "framework/Sample.h"

namespace Kelo
{

/// A 3D scene and a UI layout loaded from files; two buttons of the layout switch two lights of
/// the scene on and off. The right mouse button turns the view while it hides the cursor.
class SceneAndUILoad : public Sample
{
    KELO_OBJECT(SceneAndUILoad, Sample);

public:
    explicit SceneAndUILoad(Context* context);

    void Start() override;

    void ToggleLight1();
    void ToggleLight2();

private:
    void CreateScene();
    void CreateUI();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    /// Flips the enabled state of the named node, wherever it is in the scene.
    void ToggleNode(const std::string& name);
};

} // namespace Kelo
