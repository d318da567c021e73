#include "framework/Launcher.h"

#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

namespace
{
const int COLUMNS = 2;
const int ENTRY_WIDTH = 600;
const int ENTRY_HEIGHT = 34;
const int ENTRY_SPACING = 2;
const int MENU_TOP = 64;
const Color TITLE_COLOR(1.0f, 1.0f, 1.0f);
const Color DESCRIPTION_COLOR(0.75f, 0.8f, 0.85f);
const Color SELECTED_COLOR(1.0f, 0.85f, 0.3f);
const Color UNBUILT_COLOR(0.45f, 0.45f, 0.45f);
const StringHash VAR_ENTRY_INDEX("LauncherEntry");
} // namespace

Launcher::Launcher(Context* context, std::vector<LauncherEntry> entries, LaunchHandler launch)
    : Sample(context), entries_(std::move(entries)), launch_(std::move(launch))
{
}

void Launcher::Start()
{
    SampleStart();
    // The menu fills the window down to its bottom-left corner.
    SetLogoVisible(false);
    if (auto* graphics = GetSubsystem<Graphics>())
        graphics->SetWindowTitle("Kelo3D Samples");
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);
    CreateMenu();
    SubscribeToEvent(E_KEYDOWN, &Launcher::HandleKeyDown);
}

void Launcher::CreateMenu()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    UIElement* root = ui->GetRoot();
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    Font* font = cache->GetResource<Font>("Fonts/Anonymous Pro.ttf");

    auto* heading = root->CreateChild<Text>("LauncherHeading");
    heading->SetFont(font, 24);
    heading->SetText("Kelo3D samples");
    heading->SetPosition(20, 16);
    auto* hint = root->CreateChild<Text>("LauncherHint");
    hint->SetFont(font, 12);
    hint->SetColor(DESCRIPTION_COLOR);
    hint->SetText("Click a sample, or choose with the arrow keys and press Enter. Esc quits.");
    hint->SetPosition(360, 26);

    const int rows = (static_cast<int>(entries_.size()) + COLUMNS - 1) / COLUMNS;
    const int width = root->GetWidth() > 0 ? root->GetWidth() : 1280;
    const int left = (width - COLUMNS * ENTRY_WIDTH - (COLUMNS - 1) * 20) / 2;
    for (unsigned i = 0; i < entries_.size(); ++i)
    {
        const LauncherEntry& entry = entries_[i];
        const int column = static_cast<int>(i) / rows;
        const int row = static_cast<int>(i) % rows;

        auto* button = root->CreateChild<Button>(entry.id);
        if (style)
            button->SetStyleAuto(style);
        button->SetPosition(left + column * (ENTRY_WIDTH + 20), MENU_TOP + row * (ENTRY_HEIGHT + ENTRY_SPACING));
        button->SetFixedSize(ENTRY_WIDTH, ENTRY_HEIGHT);
        button->SetVar(VAR_ENTRY_INDEX, static_cast<int>(i));

        auto* title = button->CreateChild<Text>("Title");
        title->SetFont(font, 14);
        title->SetText(entry.title + "  (" + entry.id + ")");
        title->SetPosition(10, 2);
        auto* description = button->CreateChild<Text>("Description");
        description->SetFont(font, 11);
        description->SetText(entry.built ? entry.description : entry.description + " - not built yet");
        description->SetPosition(10, 19);

        if (entry.built)
        {
            title->SetColor(TITLE_COLOR);
            description->SetColor(DESCRIPTION_COLOR);
            SubscribeToEvent(button, E_RELEASED, &Launcher::HandleEntryReleased);
        }
        else
        {
            // Greyed out and inert.
            title->SetColor(UNBUILT_COLOR);
            description->SetColor(UNBUILT_COLOR);
            button->SetOpacity(0.5f);
            button->SetEnabled(false);
        }
        buttons_.push_back(WeakPtr<Button>(button));
    }

    // Start the keyboard selection on the first sample that can run.
    for (unsigned i = 0; i < entries_.size(); ++i)
    {
        if (entries_[i].built)
        {
            Select(i);
            break;
        }
    }
}

void Launcher::Select(unsigned index)
{
    if (index >= entries_.size())
        return;
    auto paint = [this](unsigned i, bool selected)
    {
        if (i >= buttons_.size() || !buttons_[i] || !entries_[i].built)
            return;
        if (auto* title = buttons_[i]->GetChildStaticCast<Text>("Title"))
            title->SetColor(selected ? SELECTED_COLOR : TITLE_COLOR);
    };
    paint(selection_, false);
    selection_ = index;
    paint(selection_, true);
}

Button* Launcher::GetEntryButton(const std::string& id) const
{
    for (unsigned i = 0; i < entries_.size(); ++i)
    {
        if (entries_[i].id == id && i < buttons_.size())
            return buttons_[i].Get();
    }
    return nullptr;
}

bool Launcher::Launch(const std::string& id)
{
    if (launched_)
        return false;
    for (const LauncherEntry& entry : entries_)
    {
        if (entry.id != id)
            continue;
        if (!entry.built)
            return false;
        launched_ = true;
        if (launch_)
            launch_(entry.id);
        return true;
    }
    return false;
}

void Launcher::HandleEntryReleased(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* button = static_cast<UIElement*>(eventData[Released::P_ELEMENT].GetPtr());
    if (!button)
        return;
    const int index = button->GetVar(VAR_ENTRY_INDEX).GetInt();
    if (index >= 0 && static_cast<unsigned>(index) < entries_.size())
        Launch(entries_[static_cast<unsigned>(index)].id);
}

void Launcher::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    if (IsUIFocused() || entries_.empty())
        return;
    const int key = eventData[KeyDown::P_KEY].GetInt();
    const int count = static_cast<int>(entries_.size());
    const int rows = (count + COLUMNS - 1) / COLUMNS;
    int step = 0;
    if (key == KEY_DOWN)
        step = 1;
    else if (key == KEY_UP)
        step = -1;
    else if (key == KEY_RIGHT)
        step = rows;
    else if (key == KEY_LEFT)
        step = -rows;
    else if (key == KEY_RETURN)
    {
        Launch(entries_[selection_].id);
        return;
    }
    if (!step)
        return;
    // Move to the next built entry in that direction, staying put at the ends.
    int index = static_cast<int>(selection_);
    for (int next = index + step; next >= 0 && next < count; next += step)
    {
        if (entries_[static_cast<unsigned>(next)].built)
        {
            Select(static_cast<unsigned>(next));
            break;
        }
    }
}

} // namespace Kelo
