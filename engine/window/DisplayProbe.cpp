/*
 * Decides whether a window could be seen, by starting SDL video briefly and checking the driver it
 * picked. A driver named in the environment is accepted without starting anything.
 */
#include "window/DisplayProbe.h"

#include "core/QuietStandardError.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace Kelo
{

namespace
{
bool IsInvisibleDriver(const char* name)
{
    // Drivers that need no display and show nothing to a person.
    static const char* const INVISIBLE[] = {"offscreen", "dummy", "evdev"};
    for (const char* invisible : INVISIBLE)
    {
        if (SDL_strcasecmp(name, invisible) == 0)
            return true;
    }
    return false;
}
} // namespace

DisplayProbe ProbeDisplay()
{
    DisplayProbe probe;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // An empty variable counts as unset and leads to the real probe.
    if (chosen && *chosen)
    {
        probe.available = true;
        probe.driver = chosen;
        return probe;
    }
    QuietStandardError quiet;
    const bool wasInit = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!wasInit && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        probe.driver = SDL_GetError();
        return probe;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    probe.driver = driver ? driver : "";
    probe.available = driver && !IsInvisibleDriver(driver);
    // Video that was already running belongs to someone else and stays up. The driver name was
    // copied into the probe before this shutdown.
    if (!wasInit)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return probe;
}

} // namespace Kelo
