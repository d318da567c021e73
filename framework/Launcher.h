#pragma once

#include "framework/Sample.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kelo
{

class Button;
class LauncherThumbnails;
class LineEdit;
class Text;
class UIElement;

/// One line of the launcher's menu.
struct LauncherEntry
{
    std::string id;
    std::string title;
    std::string description;
    /// Samples not built yet are listed greyed out and cannot be chosen.
    bool built{false};
};

/// The menu kelo-samples opens without an argument: a card per sample with its picture, title, id
/// and one line of what it shows, in as many columns as the window fits. Clicking a built one (or
/// selecting it with the arrow keys and pressing Enter) hands its id to the launch handler, which
/// starts it. Typing narrows the list; the wheel, Page Up/Down and touch drags scroll it.
class Launcher : public Sample
{
    KELO_OBJECT(Launcher, Sample);

public:
    using LaunchHandler = std::function<void(const std::string& id)>;

    Launcher(Context* context, std::vector<LauncherEntry> entries, LaunchHandler launch);
    ~Launcher() override;

    /// The sample host to run for the cards' pictures (kelo-samples itself); none by default, so
    /// programs that only embed the launcher (tests) make none.
    static void SetThumbnailProgram(const std::string& program);

    void Start() override;

    /// Starts the sample with this id if it is listed and built; false otherwise.
    bool Launch(const std::string& id);
    const std::vector<LauncherEntry>& GetEntries() const { return entries_; }
    /// The menu button of an entry (named after its id); null if unknown.
    Button* GetEntryButton(const std::string& id) const;
    /// Index of the keyboard selection in the entries.
    unsigned GetSelection() const { return selection_; }
    /// Narrows the list to entries whose title, id or description contain the text (any case).
    void SetFilter(const std::string& text);
    /// Entries shown, in order, after the filter.
    const std::vector<unsigned>& GetShownEntries() const { return shown_; }
    unsigned GetNumColumns() const { return columns_; }
    /// Pixels the list is scrolled down, and the most it can be.
    int GetScroll() const { return scroll_; }
    int GetMaxScroll() const;

private:
    void CreateMenu();
    void CreateCard(unsigned index);
    void LayOut();
    void ScrollTo(int scroll);
    void ScrollToSelection();
    void Select(unsigned index);
    void ShowThumbnail(const std::string& id);
    void HandleEntryReleased(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleTextInput(StringHash eventType, VariantMap& eventData);
    void HandleFilterChanged(StringHash eventType, VariantMap& eventData);
    void HandleMouseWheel(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove(StringHash eventType, VariantMap& eventData);
    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);

    std::vector<LauncherEntry> entries_;
    LaunchHandler launch_;
    std::vector<WeakPtr<Button>> buttons_;
    std::vector<unsigned> shown_;
    WeakPtr<Text> hint_;
    WeakPtr<LineEdit> filter_;
    WeakPtr<UIElement> list_;
    WeakPtr<UIElement> content_;
    std::unique_ptr<LauncherThumbnails> thumbnails_;
    std::string filterText_;
    unsigned selection_{0};
    unsigned columns_{1};
    int cardWidth_{0};
    int contentHeight_{0};
    int scroll_{0};
    bool launched_{false};
};

} // namespace Kelo
