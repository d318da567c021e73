#pragma once

#include <string>

namespace Kelo
{

/// What a window would be shown on.
struct DisplayProbe
{
    /// A window can be seen: SDL chose a windowing video driver, or the user chose the driver.
    bool available{false};
    /// The video driver SDL chose, or the reason video could not start.
    std::string driver;
};

/// Starts SDL video once to see which driver it picks without a hint. Without a display SDL falls
/// back to drivers that draw nowhere (offscreen, dummy), and a windowed run would go on invisibly.
/// An SDL_VIDEODRIVER set in the environment is the user's choice and always counts as available.
DisplayProbe ProbeDisplay();

} // namespace Kelo
