#pragma once

#include "core/Object.h"
#include "math/IntVector2.h"

#include <functional>
#include <string>

namespace Kelo
{

class Image;

/// The program's window: its size in every run, and the SDL window with its title, icon and
/// full-screen state when there is one. Graphics opens it and draws into it; input reads its size
/// and reports the system's resizes to it. A subsystem, created by the first Graphics.
class NativeWindow : public Object
{
    KELO_OBJECT(NativeWindow, Object);

public:
    explicit NativeWindow(Context* context);
    ~NativeWindow() override;

    /// Opens an SDL window with an OpenGL surface: shown (optionally full-screen) or hidden on
    /// SDL's "offscreen" video driver. beforeCreate runs once video is up and before the window is
    /// made (the context attributes). In full-screen the size becomes the desktop's.
    bool Open(int width, int height, bool shown, bool fullscreen, bool resizable,
              const std::function<void()>& beforeCreate);
    /// Closes the SDL window and video; the size stays.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    /// An open window on the screen (not offscreen).
    bool IsShown() const { return handle_ && shown_; }
    bool IsMinimized() const;
    /// The SDL_Window, null when none is open.
    void* GetHandle() const { return handle_; }

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return title_; }
    /// Kept for windows opened later too; an image nobody owns is copied.
    void SetIcon(Image* icon);
    Image* GetIcon() const;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    IntVector2 GetSize() const { return IntVector2(width_, height_); }
    /// Sets the size; an open window that is not full-screen is resized to it.
    void SetSize(int width, int height);
    /// The system resized the window: stores the size and sends E_WINDOWRESIZED.
    void OnResized(int width, int height);

    bool GetFullscreen() const { return fullscreen_; }
    bool GetResizable() const { return resizable_; }
    /// Switches an open window between full-screen and windowed; false when there is none or the
    /// system refuses. The stored size is left for the caller to update from GetSystemSize.
    bool ToggleFullscreen();
    /// The open window's size as the system reports it, else the stored size.
    IntVector2 GetSystemSize() const;
    /// Size and flags in one go, for a mode set again on the same window (applyFlags: change the
    /// open window's full-screen and resizable state too) or without one. In full-screen the size
    /// is the window's.
    void Reconfigure(int width, int height, bool fullscreen, bool resizable, bool applyFlags);

private:
    void ApplyIcon();

    void* handle_{nullptr};
    bool shown_{false};
    bool videoInit_{false};
    bool offscreenHint_{false};
    std::string title_{"Kelo3D"};
    SharedPtr<Image> icon_;
    int width_{1024};
    int height_{768};
    bool fullscreen_{false};
    bool resizable_{false};
};

} // namespace Kelo
