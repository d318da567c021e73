#pragma once

#include "graphics/Graphics.h"

#include <optional>
#include <string>
#include <vector>

namespace Kelo
{

/// Everything Engine::Initialize needs. Applications adjust it in Setup; the host fills it from
/// the command line before that.
struct EngineParameters
{
    GraphicsMode mode{GraphicsMode::Window};
    int width{1280};
    int height{720};
    bool fullscreen{false};
    bool resizable{false};
    /// Seconds per frame, exactly as given (0 included: time stands still); unset runs in real time.
    std::optional<float> timeStep;
    /// Real-time steps are clamped to this so that a stall does not explode physics.
    float maxTimeStep{0.1f};
    /// Frame-rate cap: -1 picks the default (60 for headless/offscreen without a fixed step, 200 in a
    /// window, none with a fixed step), 0 is uncapped.
    int maxFps{-1};
    /// Stop after this many frames; 0 runs until Exit().
    unsigned frameLimit{0};
    /// Resource directories; relative ones are taken from the program directory.
    std::vector<std::string> resourceDirs{"Data"};
    bool touchEmulation{false};
    /// Reported by GetPlatform() instead of the real name when not empty.
    std::string platformName;
    /// Seed of the process-wide random generator; unset keeps its fixed built-in seed.
    std::optional<unsigned> randomSeed;
    /// Read the process's standard input for GetConsoleInput() (off in in-process tests).
    bool readStdin{true};
    std::string windowTitle{"Kelo3D"};
};

} // namespace Kelo
