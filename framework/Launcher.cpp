#include "framework/Launcher.h"

#include "core/CoreEvents.h"
#include "core/StringUtils.h"
#include "runtime/Engine.h"
#include "framework/LauncherThumbnails.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEvents.h"
#include "graphics/Texture2D.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "io/File.h"
#include "io/FileSystem.h"
#include "resource/Image.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "ui/BorderImage.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"
#include "window/NativeWindow.h"

#include <algorithm>

namespace Kelo
{

namespace
{
const int MARGIN = 16;
const int GAP = 10;
/// Cards are at least this wide; the window's width is shared among as many as fit.
const int CARD_MIN_WIDTH = 440;
const int CARD_HEIGHT = 96;
const int THUMB_WIDTH = 144;
const int THUMB_HEIGHT = 81;
const int FILTER_WIDTH = 240;
const Color TITLE_COLOR(1.0f, 1.0f, 1.0f);
const Color DESCRIPTION_COLOR(0.75f, 0.8f, 0.85f);
const Color SELECTED_COLOR(1.0f, 0.85f, 0.3f);
const Color UNBUILT_COLOR(0.45f, 0.45f, 0.45f);
const Color PLACEHOLDER_COLOR(0.16f, 0.18f, 0.22f);
const StringHash VAR_ENTRY_INDEX("LauncherEntry");

std::string& ThumbnailProgram()
{
    static std::string program;
    return program;
}
} // namespace

Launcher::Launcher(Context* context, std::vector<LauncherEntry> entries, LaunchHandler launch)
    : Sample(context), entries_(std::move(entries)), launch_(std::move(launch))
{
}

Launcher::~Launcher() = default;

void Launcher::SetThumbnailProgram(const std::string& program)
{
    ThumbnailProgram() = program;
}

void Launcher::Start()
{
    SampleStart();
    // The menu fills the window down to its bottom-left corner.
    SetLogoVisible(false);
    auto* graphics = GetSubsystem<Graphics>();
    if (graphics)
        graphics->GetWindow()->SetTitle("Kelo3D Samples");
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);
    // Pictures need real rendering; a headless launcher shows the placeholders.
    auto* fileSystem = GetSubsystem<FileSystem>();
    if (graphics && !graphics->IsHeadless() && fileSystem)
        thumbnails_ = std::make_unique<LauncherThumbnails>(ThumbnailProgram(), fileSystem->GetProgramDir() + "Data/");
    CreateMenu();
    SubscribeToEvent(E_KEYDOWN, &Launcher::HandleKeyDown);
    SubscribeToEvent(E_TEXTINPUT, &Launcher::HandleTextInput);
    SubscribeToEvent(E_MOUSEWHEEL, &Launcher::HandleMouseWheel);
    SubscribeToEvent(E_TOUCHMOVE, &Launcher::HandleTouchMove);
    SubscribeToEvent(E_SCREENMODE, &Launcher::HandleScreenMode);
    SubscribeToEvent(E_UPDATE, &Launcher::HandleUpdate);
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
    heading->SetPosition(MARGIN, 12);

    auto* filterLabel = root->CreateChild<Text>("LauncherFilterLabel");
    filterLabel->SetFont(font, 12);
    filterLabel->SetColor(DESCRIPTION_COLOR);
    filterLabel->SetText("Filter:");
    auto* filter = root->CreateChild<LineEdit>("LauncherFilter");
    if (style)
        filter->SetStyleAuto(style);
    filter->SetFixedHeight(24);
    filter_ = filter;
    SubscribeToEvent(filter, E_TEXTCHANGED, &Launcher::HandleFilterChanged);

    auto* hint = root->CreateChild<Text>("LauncherHint");
    hint->SetFont(font, 12);
    hint->SetColor(DESCRIPTION_COLOR);
    hint->SetWordwrap(true);
    hint->SetText("Click a sample, or choose with the arrow keys and press Enter. Type to filter the list; the wheel, "
                  "Page Up and Page Down scroll it. Esc quits.");
    hint_ = hint;

    // The list shows only what fits below the header; the cards scroll inside it.
    auto* list = root->CreateChild<UIElement>("LauncherList");
    list->SetClipChildren(true);
    list_ = list;
    content_ = list->CreateChild<UIElement>("LauncherCards");

    for (unsigned i = 0; i < entries_.size(); ++i)
        CreateCard(i);
    SetFilter("");

    // Start the keyboard selection on the first sample that can run.
    for (unsigned i = 0; i < entries_.size(); ++i)
    {
        if (entries_[i].built)
        {
            Select(i);
            break;
        }
    }

    if (thumbnails_)
    {
        for (const LauncherEntry& entry : entries_)
        {
            if (!entry.built)
                continue;
            if (thumbnails_->IsFresh(entry.id))
                ShowThumbnail(entry.id);
            else
                thumbnails_->Request(entry.id);
        }
    }
}

void Launcher::CreateCard(unsigned index)
{
    const LauncherEntry& entry = entries_[index];
    auto* cache = GetSubsystem<ResourceCache>();
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    Font* font = cache->GetResource<Font>("Fonts/Anonymous Pro.ttf");

    auto* button = content_->CreateChild<Button>(entry.id);
    if (style)
        button->SetStyleAuto(style);
    button->SetVar(VAR_ENTRY_INDEX, static_cast<int>(index));

    auto* thumbnail = button->CreateChild<BorderImage>("Thumbnail");
    thumbnail->SetPosition(6, (CARD_HEIGHT - THUMB_HEIGHT) / 2);
    thumbnail->SetSize(THUMB_WIDTH, THUMB_HEIGHT);
    thumbnail->SetColor(PLACEHOLDER_COLOR);
    thumbnail->SetImageRect(IntRect(0, 0, 1, 1)); // a plain fill until the picture is there

    auto* title = button->CreateChild<Text>("Title");
    title->SetFont(font, 14);
    title->SetWordwrap(true);
    title->SetText(entry.title + "  (" + entry.id + ")");
    title->SetPosition(THUMB_WIDTH + 16, 10);
    auto* description = button->CreateChild<Text>("Description");
    description->SetFont(font, 11);
    description->SetWordwrap(true);
    description->SetText(entry.built ? entry.description : entry.description + " - not built yet");
    description->SetPosition(THUMB_WIDTH + 16, 34);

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

void Launcher::LayOut()
{
    auto* ui = GetSubsystem<UI>();
    if (!ui || !list_ || !content_)
        return;
    const int width = Max(ui->GetRoot()->GetWidth(), 1);
    const int height = Max(ui->GetRoot()->GetHeight(), 1);

    // Header: the heading on the left, the filter on the right, the hint wrapped below both.
    if (LineEdit* filter = filter_.Get())
    {
        const int filterWidth = Min(FILTER_WIDTH, Max(80, width / 3));
        filter->SetFixedWidth(filterWidth);
        filter->SetPosition(width - MARGIN - filterWidth, 14);
        if (auto* label = ui->GetRoot()->GetChild("LauncherFilterLabel", false))
            label->SetPosition(filter->GetPosition().x_ - label->GetWidth() - 8, 19);
    }
    int top = 48;
    if (Text* hint = hint_.Get())
    {
        hint->SetPosition(MARGIN, top);
        hint->SetFixedWidth(Max(width - 2 * MARGIN, 1));
        top += hint->GetHeight() + 10;
    }
    list_->SetPosition(0, top);
    list_->SetSize(width, Max(height - top, 0));

    columns_ = static_cast<unsigned>(Max(1, (width - 2 * MARGIN + GAP) / (CARD_MIN_WIDTH + GAP)));
    cardWidth_ = Max((width - 2 * MARGIN - GAP * (static_cast<int>(columns_) - 1)) / static_cast<int>(columns_),
                     THUMB_WIDTH + 40);
    const unsigned rows = (static_cast<unsigned>(shown_.size()) + columns_ - 1) / columns_;
    contentHeight_ = rows ? static_cast<int>(rows) * (CARD_HEIGHT + GAP) - GAP + MARGIN : 0;
    content_->SetSize(width, Max(contentHeight_, list_->GetHeight()));
    scroll_ = Clamp(scroll_, 0, GetMaxScroll());
    content_->SetPosition(0, -scroll_);

    for (const WeakPtr<Button>& button : buttons_)
    {
        if (button)
            button->SetVisible(false);
    }
    const int viewTop = scroll_;
    const int viewBottom = scroll_ + list_->GetHeight();
    for (unsigned slot = 0; slot < shown_.size(); ++slot)
    {
        Button* button = buttons_[shown_[slot]].Get();
        if (!button)
            continue;
        const int column = static_cast<int>(slot % columns_);
        const int row = static_cast<int>(slot / columns_);
        const int x = MARGIN + column * (cardWidth_ + GAP);
        const int y = row * (CARD_HEIGHT + GAP);
        button->SetPosition(x, y);
        button->SetFixedSize(cardWidth_, CARD_HEIGHT);
        // A long title wraps and pushes the description down.
        const int textWidth = Max(cardWidth_ - THUMB_WIDTH - 26, 1);
        auto* title = button->GetChildStaticCast<Text>("Title");
        if (title)
            title->SetFixedWidth(textWidth);
        if (auto* description = button->GetChildStaticCast<Text>("Description"))
        {
            description->SetFixedWidth(textWidth);
            description->SetPosition(THUMB_WIDTH + 16, title ? title->GetPosition().y_ + title->GetHeight() + 6 : 34);
        }
        // Cards wholly out of sight are not drawn at all.
        button->SetVisible(y + CARD_HEIGHT > viewTop && y < viewBottom);
    }
}

int Launcher::GetMaxScroll() const
{
    return list_ ? Max(contentHeight_ - list_->GetHeight(), 0) : 0;
}

void Launcher::ScrollTo(int scroll)
{
    scroll = Clamp(scroll, 0, GetMaxScroll());
    if (scroll == scroll_)
        return;
    scroll_ = scroll;
    LayOut();
}

void Launcher::ScrollToSelection()
{
    const auto it = std::find(shown_.begin(), shown_.end(), selection_);
    if (it == shown_.end() || !list_)
        return;
    const int row = static_cast<int>(it - shown_.begin()) / static_cast<int>(columns_);
    const int y = row * (CARD_HEIGHT + GAP);
    if (y < scroll_)
        ScrollTo(y);
    else if (y + CARD_HEIGHT > scroll_ + list_->GetHeight())
        ScrollTo(y + CARD_HEIGHT - list_->GetHeight());
}

void Launcher::SetFilter(const std::string& text)
{
    filterText_ = ToLower(text);
    shown_.clear();
    for (unsigned i = 0; i < entries_.size(); ++i)
    {
        const LauncherEntry& e = entries_[i];
        if (filterText_.empty() || ToLower(e.title).find(filterText_) != std::string::npos ||
            ToLower(e.id).find(filterText_) != std::string::npos ||
            ToLower(e.description).find(filterText_) != std::string::npos)
            shown_.push_back(i);
    }
    scroll_ = 0;
    LayOut();
    // Keep the selection on something that can be seen and started.
    if (std::find(shown_.begin(), shown_.end(), selection_) == shown_.end() || !entries_[selection_].built)
    {
        for (unsigned index : shown_)
        {
            if (entries_[index].built)
            {
                Select(index);
                break;
            }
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
    ScrollToSelection();
}

void Launcher::ShowThumbnail(const std::string& id)
{
    Button* button = GetEntryButton(id);
    auto* thumbnail = button ? button->GetChildStaticCast<BorderImage>("Thumbnail") : nullptr;
    if (!thumbnail || !thumbnails_)
        return;
    File file(context_, thumbnails_->GetPath(id));
    Image image(context_);
    if (!file.IsOpen() || !image.Load(file))
        return; // the placeholder stays
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    if (!texture->SetData(&image))
        return;
    thumbnail->SetTexture(texture);
    thumbnail->SetImageRect(IntRect(0, 0, image.GetWidth(), image.GetHeight()));
    thumbnail->SetColor(Color::WHITE);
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
    // Typing in the filter still lets the list be walked; any other focused element keeps its keys.
    auto* ui = GetSubsystem<UI>();
    UIElement* focus = ui ? ui->GetFocusElement() : nullptr;
    const bool inFilter = focus && focus == filter_.Get();
    if ((focus && !inFilter) || shown_.empty())
        return;
    const int key = eventData[KeyDown::P_KEY].GetInt();
    const int count = static_cast<int>(shown_.size());
    const int columns = static_cast<int>(columns_);
    int step = 0;
    if (key == KEY_DOWN)
        step = columns;
    else if (key == KEY_UP)
        step = -columns;
    else if (key == KEY_RIGHT && !inFilter)
        step = 1;
    else if (key == KEY_LEFT && !inFilter)
        step = -1;
    else if (key == KEY_PAGEDOWN || key == KEY_PAGEUP)
    {
        const int page = list_ ? Max(list_->GetHeight() - CARD_HEIGHT, CARD_HEIGHT) : CARD_HEIGHT;
        ScrollTo(scroll_ + (key == KEY_PAGEDOWN ? page : -page));
        return;
    }
    else if (key == KEY_RETURN)
    {
        if (std::find(shown_.begin(), shown_.end(), selection_) != shown_.end())
            Launch(entries_[selection_].id);
        return;
    }
    if (!step)
        return;
    // Move to the next built entry in that direction, staying put at the ends.
    const auto it = std::find(shown_.begin(), shown_.end(), selection_);
    const int slot = it == shown_.end() ? 0 : static_cast<int>(it - shown_.begin());
    for (int next = slot + step; next >= 0 && next < count; next += step)
    {
        if (entries_[shown_[static_cast<unsigned>(next)]].built)
        {
            Select(shown_[static_cast<unsigned>(next)]);
            break;
        }
    }
}

void Launcher::HandleTextInput(StringHash /*eventType*/, VariantMap& eventData)
{
    // Typing with nothing focused goes to the filter, as in a search field that is always there.
    auto* ui = GetSubsystem<UI>();
    LineEdit* filter = filter_.Get();
    if (!ui || !filter || ui->GetFocusElement())
        return;
    ui->SetFocusElement(filter);
    filter->SetText(filter->GetText() + eventData[TextInput::P_TEXT].GetString());
}

void Launcher::HandleFilterChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (LineEdit* filter = filter_.Get())
        SetFilter(filter->GetText());
}

void Launcher::HandleMouseWheel(StringHash /*eventType*/, VariantMap& eventData)
{
    ScrollTo(scroll_ - eventData[MouseWheel::P_WHEEL].GetInt() * (CARD_HEIGHT + GAP));
}

void Launcher::HandleTouchMove(StringHash /*eventType*/, VariantMap& eventData)
{
    // A finger drags the list with it.
    ScrollTo(scroll_ - eventData[TouchMove::P_DY].GetInt());
}

void Launcher::HandleScreenMode(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    LayOut();
    ScrollToSelection();
}

void Launcher::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!thumbnails_)
        return;
    for (const std::string& id : thumbnails_->Poll())
        ShowThumbnail(id);
}

} // namespace Kelo
