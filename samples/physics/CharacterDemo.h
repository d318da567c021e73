#pragma once

#include "framework/Sample.h"

namespace Kelo
{

class Character;
class Touch;

/// A character walks through a physics world of mushrooms and loose boxes: W/A/S/D push its
/// capsule body relative to its facing, the mouse turns it and tilts the view, space jumps, F
/// switches between first and third person. The head bone follows the view pitch; the third-person
/// camera moves in when scenery blocks the view. F5 and F7 save and load the scene.
class CharacterDemo : public Sample
{
    KELO_OBJECT(CharacterDemo, Sample);

public:
    static constexpr float YAW_SENSITIVITY = 0.1f;
    static constexpr int NUM_MUSHROOMS = 60;
    static constexpr int NUM_BOXES = 100;
    /// Largest view pitch, degrees, either way.
    static constexpr float MAX_PITCH = 80.0f;
    /// Largest head pitch, degrees, either way.
    static constexpr float MAX_HEAD_PITCH = 45.0f;
    /// Height of the third-person camera's aim point above the feet.
    static constexpr float AIM_HEIGHT = 1.7f;

    explicit CharacterDemo(Context* context);

    void Start() override;

    /// Where F5 saves and F7 loads.
    std::string GetSaveFileName() const;
    /// The character's behaviour (null when no node "Jack" carries one).
    Character* GetCharacter() const;
    Touch* GetTouch() const { return touch_; }

    /// First-person view (else third person).
    bool firstPerson{false};
    /// The node "Jack"; held weakly: a load replaces it.
    WeakPtr<Node> characterNode;

private:
    void CreateScene();
    void CreateCharacter();
    void CreateInstructions();
    void SubscribeToEvents();
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);

    SharedPtr<Touch> touch_;
};

} // namespace Kelo
