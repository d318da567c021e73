#pragma once

#include "framework/Sample.h"

namespace Kelo
{

class Vehicle;

/// A four-wheeled vehicle drives over a height-map terrain scattered with mushrooms: W/S drive,
/// A/D steer, the mouse turns the follow camera, which moves in when the terrain or a mushroom
/// blocks the view. F5 and F7 save and load the scene, the vehicle's camera angles included.
class VehicleDemo : public Sample
{
    KELO_OBJECT(VehicleDemo, Sample);

public:
    static constexpr float CAMERA_DISTANCE = 10.0f;
    static constexpr float YAW_SENSITIVITY = 0.1f;
    static constexpr int NUM_MUSHROOMS = 1000;
    /// Camera pitch range, degrees: never from below the vehicle's centre.
    static constexpr float MIN_PITCH = 0.0f;
    static constexpr float MAX_PITCH = 80.0f;

    explicit VehicleDemo(Context* context);

    void Start() override;

    /// Where F5 saves and F7 loads.
    std::string GetSaveFileName() const;
    /// The vehicle's behaviour (null when no node "Vehicle" carries one).
    Vehicle* GetVehicle() const;

    /// The node "Vehicle"; held weakly: a load replaces it.
    WeakPtr<Node> vehicleNode;

private:
    void CreateScene();
    void CreateVehicle();
    void CreateInstructions();
    void SubscribeToEvents();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
