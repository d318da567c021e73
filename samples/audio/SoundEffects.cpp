/*
 * A sample with buttons that play sound effects, buttons that start and stop music, and two volume
 * sliders. CreateUI builds the controls and subscribes their events; the handlers then do the
 * work. Each effect gets a node of its own in scene_, so several can sound at once, while music
 * uses a single node named "Music" whose presence means that music is on. The sliders set the
 * master gain of a whole sound type, not of one source.
 */
#include "samples/audio/SoundEffects.h"

#include "audio/Audio.h"
#include "audio/Sound.h"
#include "audio/SoundSource.h"
#include "framework/SampleDescriptor.h"
#include "input/Input.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

KELO_SAMPLE(SoundEffects) = {
    .id = "SoundEffects",
    .title = "Sound Effects",
    .description = "Sound effects and looping music with volume sliders",
    .tags = {"audio", "music", "ui"},
    .factory = &MakeSample<SoundEffects>,
    .patch = {.hidden = {"Button2", "Hat0"}},
};

namespace
{
// Entry i of one table belongs to entry i of the other.
const char* const soundNames[] = {"Fist", "Explosion", "Power-up"};
const char* const soundResourceNames[] = {"Sounds/PlayerFistHit.wav", "Sounds/BigExplosion.wav", "Sounds/Powerup.wav"};
// Must equal the length of both tables, since CreateUI uses it as the bound when indexing them.
constexpr int NUM_SOUNDS = 3;

const char* const MUSIC_RESOURCE = "Music/Ninja Gods.ogg";
/// Below full, so that effects and music together do not clip.
constexpr float EFFECT_GAIN = 0.7f;
// Key under which a button carries the resource name of its sound: CreateUI writes it and
// HandlePlaySound reads it.
const StringHash VAR_SOUNDRESOURCE("SoundResource");
} // namespace

SoundEffects::SoundEffects(Context* context) : Sample(context, SoundEffectsDescriptor)
{
}

void SoundEffects::Start()
{
    SampleStart();
    // The buttons and sliders are operated with the pointer, so it has to be visible.
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);
    CreateUI();
}

void SoundEffects::CreateUI()
{
    // Never rendered: it only holds the sound sources while they play.
    scene_ = new Scene(context_);

    // Without a UI no control exists and no handler is subscribed. The scene is made before this
    // check, so a handler that does run finds scene_ set.
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    auto* cache = GetSubsystem<ResourceCache>();
    // Set on the root before the first control is made, because CreateButton and CreateSlider
    // style their elements with SetStyleAuto.
    ui->GetRoot()->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));

    for (int i = 0; i < NUM_SOUNDS; ++i)
    {
        // The buttons start at x = 20, 160 and 300; at a width of 120 that leaves gaps of 20.
        Button* button = CreateButton(i * 140 + 20, 20, 120, 40, soundNames[i]);
        button->SetVar(VAR_SOUNDRESOURCE, std::string(soundResourceNames[i]));
        SubscribeToEvent(button, E_PRESSED, &SoundEffects::HandlePlaySound);
    }

    Button* button = CreateButton(20, 80, 120, 40, "Play Music");
    SubscribeToEvent(button, E_RELEASED, &SoundEffects::HandlePlayMusic);
    button = CreateButton(160, 80, 120, 40, "Stop Music");
    SubscribeToEvent(button, E_RELEASED, &SoundEffects::HandleStopMusic);

    auto* audio = GetSubsystem<Audio>();
    Slider* slider = CreateSlider(20, 140, 200, 20, "Sound Volume");
    // The slider starts from the current gain, or at full when there is no audio. The value is set
    // before subscribing, so setting it does not call the handler.
    slider->SetValue(audio ? audio->GetMasterGain(SOUND_EFFECT) : 1.0f);
    SubscribeToEvent(slider, E_SLIDERCHANGED, &SoundEffects::HandleSoundVolume);
    slider = CreateSlider(20, 200, 200, 20, "Music Volume");
    slider->SetValue(audio ? audio->GetMasterGain(SOUND_MUSIC) : 1.0f);
    SubscribeToEvent(slider, E_SLIDERCHANGED, &SoundEffects::HandleMusicVolume);
}

Button* SoundEffects::CreateButton(int x, int y, int xSize, int ySize, const std::string& text)
{
    UIElement* root = GetSubsystem<UI>()->GetRoot();
    Font* font = GetSubsystem<ResourceCache>()->GetResource<Font>("Fonts/Anonymous Pro.ttf");

    auto* button = root->CreateChild<Button>();
    button->SetStyleAuto();
    button->SetPosition(x, y);
    button->SetSize(xSize, ySize);

    // The label is a child of the button, so it is centred in it and moves along with it.
    auto* buttonText = button->CreateChild<Text>();
    buttonText->SetAlignment(HA_CENTER, VA_CENTER);
    buttonText->SetFont(font, 12);
    buttonText->SetText(text);
    return button;
}

Slider* SoundEffects::CreateSlider(int x, int y, int xSize, int ySize, const std::string& text)
{
    UIElement* root = GetSubsystem<UI>()->GetRoot();
    Font* font = GetSubsystem<ResourceCache>()->GetResource<Font>("Fonts/Anonymous Pro.ttf");

    auto* sliderText = root->CreateChild<Text>();
    sliderText->SetPosition(x, y);
    sliderText->SetFont(font, 12);
    sliderText->SetText(text);

    auto* slider = root->CreateChild<Slider>();
    slider->SetStyleAuto();
    // The slider sits 20 below its label. For y = 140 it covers 160 to 180, which leaves room
    // before the next label at 200.
    slider->SetPosition(x, y + 20);
    slider->SetSize(xSize, ySize);
    // A range of 1 lets the slider's value serve as a gain without conversion.
    slider->SetRange(1.0f);
    return slider;
}

void SoundEffects::HandlePlaySound(StringHash, VariantMap&)
{
    // One handler serves all the effect buttons; the sender tells which one was pressed.
    auto* button = static_cast<UIElement*>(GetEventSender());
    const std::string& soundResourceName = button->GetVar(VAR_SOUNDRESOURCE).GetString();
    Sound* sound = GetSubsystem<ResourceCache>()->GetResource<Sound>(soundResourceName);
    if (!sound)
        return;

    Node* soundNode = scene_->CreateChild("Sound");
    auto* soundSource = soundNode->CreateComponent<SoundSource>();
    soundSource->Play(sound);
    soundSource->SetGain(EFFECT_GAIN);
    // The node goes once the sound has played, so presses do not pile up nodes.
    soundSource->SetAutoRemoveMode(REMOVE_NODE);
}

void SoundEffects::HandlePlayMusic(StringHash, VariantMap&)
{
    // A second press while the node exists is ignored, so the music neither restarts nor plays
    // twice.
    if (scene_->GetChild("Music"))
        return;
    Sound* music = GetSubsystem<ResourceCache>()->GetResource<Sound>(MUSIC_RESOURCE);
    if (!music)
        return;
    // Looping is set on the sound itself, before the source starts to play it.
    music->SetLooped(true);

    // HandleStopMusic finds the node by this name, so the two must match.
    Node* musicNode = scene_->CreateChild("Music");
    auto* musicSource = musicNode->CreateComponent<SoundSource>();
    // The music type puts it under the music slider.
    musicSource->SetSoundType(SOUND_MUSIC);
    musicSource->Play(music);
}

void SoundEffects::HandleStopMusic(StringHash, VariantMap&)
{
    // Removing the node stops its source.
    if (Node* musicNode = scene_->GetChild("Music"))
        musicNode->Remove();
}

void SoundEffects::HandleSoundVolume(StringHash, VariantMap& eventData)
{
    // The value lies between 0 and 1, the range given in CreateSlider, and is passed on as the
    // gain.
    const float newVolume = eventData[SliderChanged::P_VALUE].GetFloat();
    if (auto* audio = GetSubsystem<Audio>())
        audio->SetMasterGain(SOUND_EFFECT, newVolume);
}

void SoundEffects::HandleMusicVolume(StringHash, VariantMap& eventData)
{
    const float newVolume = eventData[SliderChanged::P_VALUE].GetFloat();
    if (auto* audio = GetSubsystem<Audio>())
        audio->SetMasterGain(SOUND_MUSIC, newVolume);
}

} // namespace Kelo
