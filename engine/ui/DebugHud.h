#pragma once

#include "core/Object.h"
#include "core/Timer.h"

#include <functional>
#include <map>
#include <string>

namespace Kelo
{

class Text;
class XMLFile;

static const unsigned DEBUGHUD_SHOW_NONE = 0x0;
static const unsigned DEBUGHUD_SHOW_STATS = 0x1;
static const unsigned DEBUGHUD_SHOW_MODE = 0x2;
static const unsigned DEBUGHUD_SHOW_PROFILER = 0x4;
static const unsigned DEBUGHUD_SHOW_ALL = 0x7;

/// On-screen figures: stats (frame rate, time step and the renderer's batches, draw calls,
/// triangles, lights and shadow maps) at the top left, the rendering mode at the bottom centre and
/// a frame-stage profiler at the top right.
class DebugHud : public Object
{
    KELO_OBJECT(DebugHud, Object);

public:
    explicit DebugHud(Context* context);
    ~DebugHud() override;

    /// Styles the panels with the "DebugHudText" style.
    void SetDefaultStyle(XMLFile* style);
    XMLFile* GetDefaultStyle() const { return style_; }
    /// Which panels show (DEBUGHUD_SHOW_ flags).
    void SetMode(unsigned mode);
    unsigned GetMode() const { return mode_; }
    /// Flips the given panels.
    void Toggle(unsigned mode) { SetMode(mode_ ^ mode); }
    /// Shows every panel when any is hidden, hides all otherwise.
    void ToggleAll() { SetMode(mode_ == DEBUGHUD_SHOW_ALL ? DEBUGHUD_SHOW_NONE : DEBUGHUD_SHOW_ALL); }
    /// Seconds over which the profiler averages.
    void SetProfilerInterval(float seconds) { profilerInterval_ = seconds > 0.0f ? seconds : 1.0f; }
    /// An extra "label value" line in the stats panel.
    void SetAppStats(const std::string& label, const std::string& value) { appStats_[label] = value; }
    bool ResetAppStats(const std::string& label) { return appStats_.erase(label) != 0; }
    void ClearAppStats() { appStats_.clear(); }
    /// The renderer (or anyone owning rendering settings) supplies the mode line.
    void SetModeTextProvider(std::function<std::string()> provider) { modeProvider_ = std::move(provider); }

    Text* GetStatsText() const { return statsText_; }
    Text* GetModeText() const { return modeText_; }
    Text* GetProfilerText() const { return profilerText_; }

private:
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    void HandleStage(StringHash eventType, VariantMap& eventData);
    void HandleEndFrame(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
    std::string DefaultModeText() const;

    SharedPtr<Text> statsText_;
    SharedPtr<Text> modeText_;
    SharedPtr<Text> profilerText_;
    SharedPtr<XMLFile> style_;
    unsigned mode_{DEBUGHUD_SHOW_NONE};
    std::map<std::string, std::string> appStats_;
    std::function<std::string()> modeProvider_;

    // Frame-stage timing: update, render and present, measured between the frame's events.
    HiresTimer frameTimer_;
    long long stageStart_{0};
    long long stageTimes_[4]{};
    long long accumulated_[4]{};
    long long frameMax_{0};
    unsigned frames_{0};
    float intervalTime_{0.0f};
    float profilerInterval_{1.0f};
    float averages_[4]{};
    float maxFrameMs_{0.0f};
    float fps_{0.0f};
};

} // namespace Kelo
