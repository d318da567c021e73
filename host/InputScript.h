#pragma once

#include <string>
#include <vector>

namespace Kelo
{

/// One scripted command. "key" and "click" are split at parse time into a down at F and an up at
/// F + 1, so every command here acts at exactly one frame.
struct ScriptCommand
{
    enum Op
    {
        KeyDown,
        KeyUp,
        MouseMove,
        MousePos,
        MouseDown,
        MouseUp,
        Wheel,
        Text,
        TouchBegin,
        TouchMove,
        TouchEnd,
        Joystick,
        JoyAxis,
        Resize,
        Stdin,
        Screenshot,
        DumpScene,
        DumpUI,
        Quit
    };

    unsigned frame{0};
    Op op{Quit};
    /// Key code, mouse button, touch id, pixel values, axis/button counts, axis index, size.
    int a{0}, b{0}, c{0};
    float value{0.0f};
    /// Text, stdin line, file name, joystick name.
    std::string text;
    /// 1-based source line, for messages.
    int line{0};

    /// screenshot, dumpscene and dumpui act after the frame is rendered; the rest before its update.
    bool ActsAfterRender() const { return op == Screenshot || op == DumpScene || op == DumpUI; }
};

/// The input script: one "FRAME COMMAND ARGS" per line, '#' starting a comment. Parsed fully
/// before the run so that a bad line stops the program before anything happens.
class InputScript
{
public:
    /// Parses text; on failure returns false with "SOURCE:LINE: message" in error and keeps nothing.
    bool Parse(const std::string& text, const std::string& sourceName, std::string& error);
    /// Reads and parses a file ("FILE: cannot read" when it cannot be opened).
    bool Load(const std::string& fileName, std::string& error);

    /// Commands in frame order, file order within a frame.
    const std::vector<ScriptCommand>& GetCommands() const { return commands_; }
    /// Commands of one frame in order (before-update or after-render ones).
    std::vector<const ScriptCommand*> GetCommands(unsigned frame, bool afterRender) const;
    /// The first frame with a quit command, or -1.
    long long GetQuitFrame() const;
    bool IsEmpty() const { return commands_.empty(); }

private:
    std::vector<ScriptCommand> commands_;
};

/// The script's commands with their arguments, for --help.
std::string InputScriptUsage();

} // namespace Kelo
