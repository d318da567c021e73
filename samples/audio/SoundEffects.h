#pragma once

#include "framework/Sample.h"

#include <string>

namespace Kelo
{

class Button;
class Slider;

/// Buttons that play three sound effects and start and stop looping music, and two sliders for
/// the master gains of effects and music. The scene only holds the sound sources; nothing is drawn.
class SoundEffects : public Sample
{
    KELO_OBJECT(SoundEffects, Sample);

public:
    explicit SoundEffects(Context* context);

    void Start() override;

private:
    void CreateUI();
    Button* CreateButton(int x, int y, int xSize, int ySize, const std::string& text);
    Slider* CreateSlider(int x, int y, int xSize, int ySize, const std::string& text);

    void HandlePlaySound(StringHash eventType, VariantMap& eventData);
    void HandlePlayMusic(StringHash eventType, VariantMap& eventData);
    void HandleStopMusic(StringHash eventType, VariantMap& eventData);
    void HandleSoundVolume(StringHash eventType, VariantMap& eventData);
    void HandleMusicVolume(StringHash eventType, VariantMap& eventData);
};

} // namespace Kelo
