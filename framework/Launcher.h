#pragma once

#include "framework/Sample.h"

#include <functional>
#include <string>
#include <vector>

namespace Kelo
{

class Button;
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

/// The menu kelo-samples opens without an argument: every sample with its id, title and one line
/// of what it shows. Clicking a built one (or selecting it with the arrow keys and pressing Enter)
/// hands its id to the launch handler, which starts it.
class Launcher : public Sample
{
    KELO_OBJECT(Launcher, Sample);

public:
    using LaunchHandler = std::function<void(const std::string& id)>;

    Launcher(Context* context, std::vector<LauncherEntry> entries, LaunchHandler launch);

    void Start() override;

    /// Starts the sample with this id if it is listed and built; false otherwise.
    bool Launch(const std::string& id);
    const std::vector<LauncherEntry>& GetEntries() const { return entries_; }
    /// The menu button of an entry (named after its id); null if unknown.
    Button* GetEntryButton(const std::string& id) const;
    /// Index of the keyboard selection in the entries.
    unsigned GetSelection() const { return selection_; }

private:
    void CreateMenu();
    void Select(unsigned index);
    void HandleEntryReleased(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);

    std::vector<LauncherEntry> entries_;
    LaunchHandler launch_;
    std::vector<WeakPtr<Button>> buttons_;
    unsigned selection_{0};
    bool launched_{false};
};

} // namespace Kelo
