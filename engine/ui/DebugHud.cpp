/*
 * Times the stages of a frame and prints them, with rendering figures, on three text panels over
 * the game. The handlers rely on the frame's events arriving in order: begin, update, post-update,
 * post-render-update, end. They measure from the reset in HandleBeginFrame, with stageStart_
 * marking where the current stage began. HandleEndFrame adds the finished frame to the running
 * sums, and HandlePostUpdate turns the sums into averages once per interval and writes the visible
 * panels.
 */
#include "ui/DebugHud.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/StringUtils.h"
#include "core/Time.h"
#include "graphics/Graphics.h"
#include "resource/XMLFile.h"
#include "ui/Text.h"
#include "ui/UI.h"

namespace Kelo
{

namespace
{
const char* QUALITY_NAMES[] = {"Low", "Medium", "High"};
// Indexed like stageTimes_, accumulated_ and averages_; the last entry is the whole frame, not a
// stage of its own.
const char* STAGE_NAMES[] = {"Update", "Post-update and render", "Debug draw and present", "Frame"};
} // namespace

DebugHud::DebugHud(Context* context) : Object(context)
{
    UI* ui = GetSubsystem<UI>();
    statsText_ = new Text(context);
    statsText_->SetName("DebugHudStats");
    statsText_->SetAlignment(HA_LEFT, VA_TOP);
    statsText_->SetPosition(8, 8);
    modeText_ = new Text(context);
    modeText_->SetName("DebugHudMode");
    // Bottom centre: the bottom-left corner belongs to the logo, the bottom-right to touch buttons.
    modeText_->SetAlignment(HA_CENTER, VA_BOTTOM);
    modeText_->SetPosition(0, -8);
    profilerText_ = new Text(context);
    profilerText_->SetName("DebugHudProfiler");
    profilerText_->SetAlignment(HA_RIGHT, VA_TOP);
    profilerText_->SetPosition(-8, 8);
    for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
    {
        // Lower than the console's 200, so that an open console covers the panels.
        text->SetPriority(150);
        text->SetVisible(false);
        if (ui)
            ui->GetRoot()->AddChild(text);
    }
    SubscribeToEvent(E_BEGINFRAME, &DebugHud::HandleBeginFrame);
    SubscribeToEvent(E_UPDATE, &DebugHud::HandleStage);
    SubscribeToEvent(E_POSTUPDATE, &DebugHud::HandlePostUpdate);
    SubscribeToEvent(E_POSTRENDERUPDATE, &DebugHud::HandleStage);
    SubscribeToEvent(E_ENDFRAME, &DebugHud::HandleEndFrame);
}

// The panels were added to the UI root, so they have to be taken out there along with the HUD.
DebugHud::~DebugHud()
{
    for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
        text->Remove();
}

void DebugHud::SetDefaultStyle(XMLFile* style)
{
    if (!style)
        return;
    style_ = style;
    for (Text* text : {statsText_.Get(), modeText_.Get(), profilerText_.Get()})
        text->SetStyle("DebugHudText", style);
}

// Bits outside the known panels are masked off, so 0x9 becomes 0x1. A panel that is switched on
// keeps its earlier text until the next HandlePostUpdate.
void DebugHud::SetMode(unsigned mode)
{
    mode_ = mode & DEBUGHUD_SHOW_ALL;
    statsText_->SetVisible((mode_ & DEBUGHUD_SHOW_STATS) != 0);
    modeText_->SetVisible((mode_ & DEBUGHUD_SHOW_MODE) != 0);
    profilerText_->SetVisible((mode_ & DEBUGHUD_SHOW_PROFILER) != 0);
}

void DebugHud::HandleBeginFrame(StringHash, VariantMap&)
{
    frameTimer_.Reset();
    stageStart_ = 0;
}

void DebugHud::HandleStage(StringHash eventType, VariantMap&)
{
    const long long now = frameTimer_.GetUSec(false);
    // E_UPDATE opens the update stage; E_POSTRENDERUPDATE closes rendering and opens the last stage.
    if (eventType == E_POSTRENDERUPDATE)
        stageTimes_[1] = now - stageStart_;
    // For E_UPDATE this is the whole effect: time between the frame's start and E_UPDATE falls
    // into no stage and shows only in the frame total.
    stageStart_ = now;
}

void DebugHud::HandleEndFrame(StringHash, VariantMap&)
{
    const long long now = frameTimer_.GetUSec(false);
    stageTimes_[2] = now - stageStart_;
    stageTimes_[3] = now;
    for (int i = 0; i < 4; ++i)
        accumulated_[i] += stageTimes_[i];
    // Cleared together with the sums, so it gives the longest frame of the last interval, not of
    // the whole run.
    frameMax_ = Max(frameMax_, now);
    ++frames_;
}

std::string DebugHud::DefaultModeText() const
{
    const Graphics* graphics = GetSubsystem<Graphics>();
    if (!graphics)
        return std::string();
    const char* mode = graphics->IsHeadless()                           ? "Headless"
                       : graphics->GetMode() == GraphicsMode::Offscreen ? "Offscreen"
                                                                        : "Window";
    // Keeps the index inside the three names whatever value the setting holds.
    const int quality = Clamp(static_cast<int>(graphics->GetTextureQuality()), 0, 2);
    return ToString("Tex:%s Aniso:%u Size:%dx%d %s", QUALITY_NAMES[quality], graphics->GetDefaultTextureAnisotropy(),
                    graphics->GetWidth(), graphics->GetHeight(), mode);
}

void DebugHud::HandlePostUpdate(StringHash, VariantMap& eventData)
{
    const long long now = frameTimer_.GetUSec(false);
    // Closes the update stage before any text is built, so the cost of filling the panels counts
    // towards the next stage.
    stageTimes_[0] = now - stageStart_;
    stageStart_ = now;

    const float timeStep = eventData[PostUpdate::P_TIMESTEP].GetFloat();
    intervalTime_ += timeStep;
    // The sums hold only frames that reached HandleEndFrame; the test of frames_ keeps the
    // averages below from dividing by zero.
    if (intervalTime_ >= profilerInterval_ && frames_ > 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Microseconds to milliseconds, then per frame: 960000 over 60 frames gives 960000 /
            // 1000 / 60 = 16 ms.
            averages_[i] = static_cast<float>(accumulated_[i]) / 1000.0f / static_cast<float>(frames_);
            accumulated_[i] = 0;
        }
        maxFrameMs_ = static_cast<float>(frameMax_) / 1000.0f;
        fps_ = static_cast<float>(frames_) / intervalTime_;
        frames_ = 0;
        frameMax_ = 0;
        intervalTime_ = 0.0f;
    }
    // Placed after the averaging, so the figures are already current when a panel is switched on.
    if (!mode_)
        return;

    if (mode_ & DEBUGHUD_SHOW_STATS)
    {
        // The renderer's figures cover its views only; Graphics' counters would also count the UI's
        // own draws, this panel among them. They describe the previous frame: they reset when this
        // frame's rendering begins.
        const UI* ui = GetSubsystem<UI>();
        const RenderFigures figures = ui ? ui->GetRenderFigures() : RenderFigures();
        std::string stats =
            ToString("FPS %.1f\nTime step %.2f ms", timeStep > 0.0f ? 1.0f / timeStep : 0.0f, timeStep * 1000.0f);
        stats += ToString("\nBatches %u\nDraw calls %u\nTriangles %u\nLights %u\nShadow maps %u\nOccluder triangles "
                          "%u\nOccluded %u",
                          figures.batches_, figures.drawCalls_, figures.primitives_, figures.lights_,
                          figures.shadowMaps_, figures.occluderTriangles_, figures.occluded_);
        for (const auto& [label, value] : appStats_)
            stats += "\n" + label + " " + value;
        statsText_->SetText(stats);
    }
    if (mode_ & DEBUGHUD_SHOW_MODE)
        modeText_->SetText(modeProvider_ ? modeProvider_() : DefaultModeText());
    if (mode_ & DEBUGHUD_SHOW_PROFILER)
    {
        std::string text = ToString("Profiler (%.1f s average, %.1f frames/s)", profilerInterval_, fps_);
        for (int i = 0; i < 4; ++i)
            text += ToString("\n%-24s %7.3f ms", STAGE_NAMES[i], averages_[i]);
        text += ToString("\n%-24s %7.3f ms", "Longest frame", maxFrameMs_);
        profilerText_->SetText(text);
    }
}

} // namespace Kelo
