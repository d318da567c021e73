#pragma once

#include "core/Coroutine.h"
#include "framework/Sample.h"

namespace Kelo
{

/// A thousand boxes rain one by one from a height of 100 onto a floor scattered with large
/// mushrooms whose shapes are triangle meshes; the boxes pile up and raise no collision events.
/// The camera, spawning, F5/F7 and the debug drawing work as in the Physics sample.
class PhysicsStressTest : public Sample
{
    KELO_OBJECT(PhysicsStressTest, Sample);

public:
    static constexpr float MOVE_SPEED = 20.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float OBJECT_VELOCITY = 10.0f;
    static constexpr int NUM_MUSHROOMS = 50;
    static constexpr int NUM_OBJECTS = 1000;
    /// Seconds between two boxes of the rain.
    static constexpr float BOX_INTERVAL = 0.1f;

    explicit PhysicsStressTest(Context* context);

    void Start() override;

    /// Where F5 saves and F7 loads.
    std::string GetSaveFileName() const;
    /// Boxes the rain has created so far (it stops at NUM_OBJECTS).
    int GetNumRainedBoxes() const { return *rainCount_; }

    /// One falling box of the rain, as a child of the scene root.
    static Node* CreateFallingBox(Scene* scene);
    /// The box rain: a box, then a pause, NUM_OBJECTS times. Ends early once the scene is gone.
    /// `count` is shared with the sample so it can report progress after the sample has gone too.
    static Task BoxRain(WeakPtr<Scene> scene, std::shared_ptr<int> count);

private:
    void CreateScene();
    void CreateInstructions();
    void SetupViewport();
    void SubscribeToEvents();
    void MoveCamera(float timeStep);
    void SpawnObject();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostRenderUpdate(StringHash eventType, VariantMap& eventData);

    std::shared_ptr<int> rainCount_{std::make_shared<int>(0)};
};

} // namespace Kelo
