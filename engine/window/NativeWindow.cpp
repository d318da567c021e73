/*
 * Owns the SDL window and the video subsystem behind it, and keeps size, title and icon so that
 * they outlast a closed window. Open picks the driver, starts video, runs the caller's callback,
 * creates the window and applies the icon; Close undoes this in reverse. The driver is chosen only
 * when video starts, so switching between shown and offscreen needs a Close in between. The stored
 * size follows the calls made here and the resizes reported through OnResized, which passes them
 * on as an event.
 */
#include "window/NativeWindow.h"

#include "core/Log.h"
#include "resource/Image.h"
#include "window/WindowEvents.h"

#include <SDL.h>

namespace Kelo
{

NativeWindow::NativeWindow(Context* context) : Object(context)
{
}

NativeWindow::~NativeWindow()
{
    Close();
}

bool NativeWindow::Open(int width, int height, bool shown, bool fullscreen, bool resizable,
                        const std::function<void()>& beforeCreate)
{
    if (!shown)
    {
        // Set before SDL_InitSubSystem, which reads the hint when it chooses a driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        offscreenHint_ = true;
    }
    else if (offscreenHint_)
    {
        // A window after an offscreen run goes back to the driver the environment chose.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        offscreenHint_ = false;
    }
    // A hidden window is not made full-screen, whatever the caller asked for.
    fullscreen_ = shown && fullscreen;
    resizable_ = resizable;
    if (!videoInit_)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            KELO_LOGERROR(std::string("Window: could not initialise SDL video: ") + SDL_GetError());
            fullscreen_ = false;
            return false;
        }
        videoInit_ = true;
    }

    if (beforeCreate)
        beforeCreate();
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!shown)
        flags |= SDL_WINDOW_HIDDEN;
    else
    {
        flags |= SDL_WINDOW_SHOWN;
        if (fullscreen_)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    if (resizable_)
        flags |= SDL_WINDOW_RESIZABLE;

    SDL_Window* window =
        SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window)
    {
        KELO_LOGERROR(std::string("Window: could not create the window: ") + SDL_GetError());
        // Also ends the video started above, so a later Open begins anew. The SDL error is logged
        // first, before further SDL calls can replace it.
        Close();
        fullscreen_ = false;
        return false;
    }
    // Desktop full-screen ignores the requested size: 1024 x 768 asked for on a 1920 x 1080
    // desktop is stored as 1920 x 1080.
    if (fullscreen_)
        SDL_GetWindowSize(window, &width, &height);
    handle_ = window;
    shown_ = shown;
    width_ = width;
    height_ = height;
    // An icon set while no window was open could only be stored; it reaches SDL here.
    ApplyIcon();
    return true;
}

void NativeWindow::Close()
{
    if (handle_)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(handle_));
        handle_ = nullptr;
    }
    shown_ = false;
    if (videoInit_)
    {
        // SDL counts the starts of a subsystem, so this gives back just the one made by Open. The
        // window has to be destroyed before it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

bool NativeWindow::IsMinimized() const
{
    return handle_ && (SDL_GetWindowFlags(static_cast<SDL_Window*>(handle_)) & SDL_WINDOW_MINIMIZED);
}

void NativeWindow::SetTitle(const std::string& title)
{
    title_ = title;
    if (handle_)
        SDL_SetWindowTitle(static_cast<SDL_Window*>(handle_), title.c_str());
}

void NativeWindow::SetIcon(Image* icon)
{
    if (icon && icon->Refs() == 0)
    {
        // Not owned by anyone (a local image): keep a copy instead of taking ownership of it.
        SharedPtr<Image> copy(new Image(context_));
        if (copy->SetSize(icon->GetWidth(), icon->GetHeight(), icon->GetComponents()) && icon->GetData())
            copy->SetData(icon->GetData());
        icon_ = copy;
    }
    else if (icon != icon_)
        icon_ = icon;
    ApplyIcon();
}

Image* NativeWindow::GetIcon() const
{
    return icon_;
}

void NativeWindow::ApplyIcon()
{
    Image* icon = icon_;
    if (!handle_ || !icon || !icon->GetData())
        return;
    const unsigned components = icon->GetComponents();
    if (components != 3 && components != 4)
    {
        KELO_LOGWARNING("Window: window icon needs an RGB or RGBA image");
        return;
    }
    // The surface borrows the image's pixels, with rows assumed to be tightly packed: 32 RGBA
    // pixels make a pitch of 128 bytes, 32 RGB pixels 96.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon->GetData(), icon->GetWidth(), icon->GetHeight(), (int)components * 8, icon->GetWidth() * (int)components,
        components == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surface)
    {
        KELO_LOGWARNING(std::string("Window: could not set the window icon: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(static_cast<SDL_Window*>(handle_), surface);
    // SDL keeps its own copy of the icon, so the surface can go at once; freeing it leaves the
    // borrowed pixels alone.
    SDL_FreeSurface(surface);
}

void NativeWindow::SetSize(int width, int height)
{
    if (handle_ && !fullscreen_)
    {
        SDL_Window* window = static_cast<SDL_Window*>(handle_);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // Storing a size the window already has makes no resize request.
        if (w != width || h != height)
            SDL_SetWindowSize(window, width, height);
    }
    width_ = width;
    height_ = height;
}

void NativeWindow::OnResized(int width, int height)
{
    // An empty size is dropped, so the last usable size stays and listeners get no zero width or
    // height.
    if (width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
    using namespace WindowResized;
    // The new size is stored before the event goes out, so handlers that ask this object for it
    // get the same numbers.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WIDTH] = width;
    eventData[P_HEIGHT] = height;
    SendEvent(E_WINDOWRESIZED, eventData);
}

bool NativeWindow::ToggleFullscreen()
{
    if (!handle_)
        return false;
    if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(handle_), fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) !=
        0)
    {
        KELO_LOGWARNING(std::string("Window: could not change full-screen state: ") + SDL_GetError());
        return false;
    }
    // Flipped only after SDL has agreed, so a refused switch leaves the flag matching the window.
    fullscreen_ = !fullscreen_;
    return true;
}

IntVector2 NativeWindow::GetSystemSize() const
{
    int w = width_, h = height_;
    if (handle_)
        SDL_GetWindowSize(static_cast<SDL_Window*>(handle_), &w, &h);
    return IntVector2(w, h);
}

void NativeWindow::Reconfigure(int width, int height, bool fullscreen, bool resizable, bool applyFlags)
{
    SDL_Window* window = static_cast<SDL_Window*>(handle_);
    if (window && applyFlags)
    {
        // Full-screen is changed before the size, so that a return to windowed mode is under way
        // when the new size is set.
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
    }
    if (window && !fullscreen)
        SDL_SetWindowSize(window, width, height);
    fullscreen_ = fullscreen;
    resizable_ = resizable;
    // Read after the switch, to store the size the window really has in place of the requested
    // one.
    if (window && fullscreen)
        SDL_GetWindowSize(window, &width, &height);
    width_ = width;
    height_ = height;
}

} // namespace Kelo
