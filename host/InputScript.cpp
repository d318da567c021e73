/*
 * Reads an input script into a list of ScriptCommand sorted by frame, which can then be queried
 * frame by frame. Load passes a file's text to Parse, which goes line by line: the COMMANDS row
 * found by name tells how many arguments are wanted, which reader checks them and fills the
 * command, and whether a release follows one frame later. Joysticks connected by earlier lines are
 * shared between the readers through a map that lives for one Parse, so the order of lines
 * matters. GetCommands and GetQuitFrame rely on the sort that ends Parse.
 */
#include "host/InputScript.h"

#include "core/StringUtils.h"
#include "input/Input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace Kelo
{

namespace
{

// '\r' counts as a blank, so lines with Windows ends are trimmed too; '\n' is not needed, as
// getline has removed it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimLine(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> Tokens(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool ParseInt(const std::string& text, int& out, long long minValue, long long maxValue)
{
    if (text.empty())
        return false;
    long long v = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so the plus is stepped over. The text "+" alone
    // then leaves an empty range and fails.
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || v < minValue || v > maxValue)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Refusing NaN matters to ReadJoystickAxis: both of its range comparisons would be false for
    // it and let it through.
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    out = static_cast<float>(v);
    return true;
}

/// Everything after the first two tokens (frame and command) and the one blank that separates
/// them from it, exactly: a script types what a person types, blanks at both ends included. Only
/// a Windows line end is dropped.
std::string RestAfterTwoTokens(const std::string& line)
{
    // Works on the untrimmed line, so leading blanks are skipped first. For "10 text  hi " the two
    // tokens end at index 7, one blank is dropped and " hi " remains, with a blank at each end.
    size_t i = 0;
    for (int token = 0; token < 2; ++token)
    {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
    }
    if (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::string rest = line.substr(i);
    if (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    return rest;
}

const int MAX_COORD = 1 << 20;

/// A joystick the script connects: where it was made and how many axes it has.
struct MadeJoystick
{
    unsigned frame;
    int axes;
};

/// What a command's reader sees: its arguments, the joysticks connected so far, and where to leave
/// the message of a bad argument.
struct CommandReader
{
    /// The command's name, as messages give it.
    const char* command;
    // Holds neither the frame nor the command. Parse has checked the number against argCount, so
    // readers index it without a test; it is empty for commands that take the rest of the line.
    std::vector<std::string> args;
    std::map<std::string, MadeJoystick>& joysticks;
    std::string message;

    // The result is false in each case, so that a reader can store the message and fail in one
    // return statement.
    bool Fail(const std::string& text)
    {
        message = text;
        return false;
    }
    bool Int(size_t index, const char* what, long long lo, long long hi, int& dest)
    {
        if (ParseInt(args[index], dest, lo, hi))
            return true;
        return Fail(std::string(command) + ": " + what + " must be a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", got '" + args[index] + "'");
    }
};

/// Fills the command from its arguments (their number already checked); false with the reader's
/// message for a bad one.
using ReadCommand = bool (*)(CommandReader& reader, ScriptCommand& cmd);

bool ReadKey(CommandReader& r, ScriptCommand& cmd)
{
    cmd.a = Input::GetKeyFromName(r.args[0]);
    return cmd.a != KEY_UNKNOWN || r.Fail("unknown key name '" + r.args[0] + "'");
}

bool ReadMouseMotion(CommandReader& r, ScriptCommand& cmd)
{
    // The && stops at the first bad argument, so the message names that one. Motion may be
    // negative, while a position may not.
    return r.Int(0, "DX", -MAX_COORD, MAX_COORD, cmd.a) && r.Int(1, "DY", -MAX_COORD, MAX_COORD, cmd.b);
}

bool ReadMousePosition(CommandReader& r, ScriptCommand& cmd)
{
    return r.Int(0, "X", 0, MAX_COORD, cmd.a) && r.Int(1, "Y", 0, MAX_COORD, cmd.b);
}

bool ReadMouseButton(CommandReader& r, ScriptCommand& cmd)
{
    const std::string name = ToLower(r.args[0]);
    if (name == "left")
        cmd.a = MOUSEB_LEFT;
    else if (name == "right")
        cmd.a = MOUSEB_RIGHT;
    else if (name == "middle")
        cmd.a = MOUSEB_MIDDLE;
    else
        return r.Fail("unknown mouse button '" + r.args[0] + "' (LEFT, RIGHT or MIDDLE)");
    return true;
}

bool ReadWheel(CommandReader& r, ScriptCommand& cmd)
{
    return r.Int(0, "N", -10000, 10000, cmd.a);
}

bool ReadText(CommandReader& r, ScriptCommand& cmd)
{
    // Parse has already put the rest of the line into cmd.text, so only emptiness is tested here.
    // Blanks count as text.
    return !cmd.text.empty() || r.Fail("text needs the text to type");
}

bool ReadTouch(CommandReader& r, ScriptCommand& cmd)
{
    return r.Int(0, "ID", 0, 1000, cmd.a) && r.Int(1, "X", -MAX_COORD, MAX_COORD, cmd.b) &&
           r.Int(2, "Y", -MAX_COORD, MAX_COORD, cmd.c);
}

bool ReadTouchEnd(CommandReader& r, ScriptCommand& cmd)
{
    return r.Int(0, "ID", 0, 1000, cmd.a);
}

bool ReadJoystick(CommandReader& r, ScriptCommand& cmd)
{
    if (!r.Int(1, "AXES", 0, 64, cmd.a) || !r.Int(2, "BUTTONS", 0, 128, cmd.b))
        return false;
    const std::string& name = r.args[0];
    // Names are compared with case and stay taken to the end of the script, whatever the frames: a
    // second joystick line with the same name fails.
    if (r.joysticks.count(name))
        return r.Fail("joystick '" + name + "' is already connected");
    cmd.text = name;
    r.joysticks[name] = MadeJoystick{cmd.frame, cmd.a};
    return true;
}

bool ReadJoystickAxis(CommandReader& r, ScriptCommand& cmd)
{
    if (!r.Int(1, "AXIS", 0, 63, cmd.b))
        return false;
    if (!ParseFloat(r.args[2], cmd.value) || cmd.value < -1.0f || cmd.value > 1.0f)
        return r.Fail("joyaxis: VALUE must be a number from -1 to 1, got '" + r.args[2] + "'");
    const std::string& name = r.args[0];
    // The name is looked up before it is tried as an index, so a scripted joystick named "0" wins
    // over index 0. The map holds only joysticks from lines above, so a joyaxis line that uses a
    // name must stand below its joystick line, even when its frame is later.
    auto it = r.joysticks.find(name);
    int index = 0;
    if (it != r.joysticks.end())
    {
        // The same frame is allowed, because the stable sort in Parse keeps the joystick line
        // first. With a joystick made at frame 10, joyaxis fails at 9 and passes at 10.
        if (it->second.frame > cmd.frame)
            return r.Fail("joyaxis: joystick '" + name + "' is connected only at frame " +
                          std::to_string(it->second.frame));
        // Axes count from 0: a joystick with 2 axes has 0 and 1, and axis 2 is refused.
        if (cmd.b >= it->second.axes)
            return r.Fail("joyaxis: joystick '" + name + "' has " + std::to_string(it->second.axes) +
                          " axes, no axis " + std::to_string(cmd.b));
        cmd.a = -1; // by name
    }
    else if (ParseInt(name, index, 0, 1000))
        cmd.a = index; // by connection order
    else
        return r.Fail("joyaxis: unknown joystick '" + name + "' (connect it with the joystick command)");
    cmd.text = name;
    return true;
}

bool ReadSize(CommandReader& r, ScriptCommand& cmd)
{
    return r.Int(0, "W", 1, 16384, cmd.a) && r.Int(1, "H", 1, 16384, cmd.b);
}

bool ReadFileName(CommandReader& r, ScriptCommand& cmd)
{
    // This is a single token cut before any comment, so a file name cannot contain blanks or '#'.
    cmd.text = r.args[0];
    return true;
}

/// The argument count of a command that takes the rest of the line literally.
constexpr int REST_OF_LINE = -1;

struct CommandSpec
{
    const char* name;
    ScriptCommand::Op op;
    /// Its arguments as the usage shows them ("DX DY"); "" for none.
    const char* synopsis;
    /// Its arguments as a message about their number names them ("a key name").
    const char* expects;
    /// How many blank-separated arguments it takes, or REST_OF_LINE.
    int argCount;
    /// The usage line.
    const char* help;
    /// Null for a command without arguments to read.
    ReadCommand read;
    /// key and click: the release that follows at the next frame.
    std::optional<ScriptCommand::Op> releaseNextFrame;
};

/// Every script command, in the order of the usage text.
const CommandSpec COMMANDS[] = {
    {"keydown", ScriptCommand::KeyDown, "KEY", "a key name", 1, "the key goes down", &ReadKey, {}},
    {"keyup", ScriptCommand::KeyUp, "KEY", "a key name", 1, "the key goes up", &ReadKey, {}},
    {"key", ScriptCommand::KeyDown, "KEY", "a key name", 1, "down at frame F, up at F+1", &ReadKey,
     ScriptCommand::KeyUp},
    {"mousemove", ScriptCommand::MouseMove, "DX DY", "DX DY", 2, "relative motion in this frame", &ReadMouseMotion, {}},
    {"mousepos", ScriptCommand::MousePos, "X Y", "X Y", 2, "absolute cursor position", &ReadMousePosition, {}},
    {"mousedown",
     ScriptCommand::MouseDown,
     "BUTTON",
     "LEFT, RIGHT or MIDDLE",
     1,
     "LEFT, RIGHT or MIDDLE goes down",
     &ReadMouseButton,
     {}},
    {"mouseup",
     ScriptCommand::MouseUp,
     "BUTTON",
     "LEFT, RIGHT or MIDDLE",
     1,
     "the button goes up",
     &ReadMouseButton,
     {}},
    {"click", ScriptCommand::MouseDown, "BUTTON", "LEFT, RIGHT or MIDDLE", 1, "down at frame F, up at F+1",
     &ReadMouseButton, ScriptCommand::MouseUp},
    {"wheel", ScriptCommand::Wheel, "N", "N", 1, "wheel steps", &ReadWheel, {}},
    {"text", ScriptCommand::Text, "TEXT", "", REST_OF_LINE, "the rest of the line, typed as text input", &ReadText, {}},
    {"touchbegin", ScriptCommand::TouchBegin, "ID X Y", "ID X Y", 3, "a finger touches", &ReadTouch, {}},
    {"touchmove", ScriptCommand::TouchMove, "ID X Y", "ID X Y", 3, "the finger moves", &ReadTouch, {}},
    {"touchend", ScriptCommand::TouchEnd, "ID", "ID", 1, "the finger lifts", &ReadTouchEnd, {}},
    {"joystick",
     ScriptCommand::Joystick,
     "NAME AXES BUTTONS",
     "NAME AXES BUTTONS",
     3,
     "connects a virtual joystick",
     &ReadJoystick,
     {}},
    {"joyaxis",
     ScriptCommand::JoyAxis,
     "JOYSTICK AXIS VALUE",
     "JOYSTICK AXIS VALUE",
     3,
     "moves an axis (JOYSTICK: a name or an index; VALUE in [-1, 1])",
     &ReadJoystickAxis,
     {}},
    {"resize", ScriptCommand::Resize, "W H", "W H", 2, "the window is resized", &ReadSize, {}},
    {"stdin",
     ScriptCommand::Stdin,
     "LINE",
     "",
     REST_OF_LINE,
     "the rest of the line, as a line of standard input",
     nullptr,
     {}},
    {"screenshot",
     ScriptCommand::Screenshot,
     "FILE",
     "FILE",
     1,
     "writes frame F as PNG once it is rendered",
     &ReadFileName,
     {}},
    {"dumpscene",
     ScriptCommand::DumpScene,
     "FILE",
     "FILE",
     1,
     "writes the scene as XML after frame F",
     &ReadFileName,
     {}},
    {"dumpui", ScriptCommand::DumpUI, "FILE", "FILE", 1, "writes the UI tree as XML after frame F", &ReadFileName, {}},
    {"quit", ScriptCommand::Quit, "", "nothing", 0, "ends the program before frame F's update", nullptr, {}},
};

const CommandSpec* FindCommand(const std::string& lowerName)
{
    for (const CommandSpec& spec : COMMANDS)
    {
        if (lowerName == spec.name)
            return &spec;
    }
    return nullptr;
}

} // namespace

bool InputScript::Parse(const std::string& text, const std::string& sourceName, std::string& error)
{
    // Collected here and moved into commands_ only after the last line has passed, so a failing
    // script leaves commands_ as it was.
    std::vector<ScriptCommand> parsed;
    std::map<std::string, MadeJoystick> joysticks;

    std::istringstream in(text);
    std::string rawLine;
    int lineNumber = 0;
    auto fail = [&](const std::string& message)
    {
        error = sourceName + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };

    while (std::getline(in, rawLine))
    {
        ++lineNumber;
        const std::string trimmed = TrimLine(rawLine);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;

        const std::vector<std::string> head = Tokens(trimmed);
        if (head.size() < 2)
            return fail("expected FRAME COMMAND [ARGS], got '" + trimmed + "'");
        int frame = 0;
        // The upper limit lets the F + 1 of a release fit into an unsigned. "-0" parses as 0 and
        // passes the range, so the sign is tested as well.
        if (!ParseInt(head[0], frame, 0, 0x7fffffff) || head[0][0] == '-')
            return fail("frame must be a whole number from 0, got '" + head[0] + "'");
        const CommandSpec* spec = FindCommand(ToLower(head[1]));
        if (!spec)
            return fail("unknown command '" + head[1] + "'");

        ScriptCommand cmd;
        // Set before the reader runs, since both joystick readers use the frame.
        cmd.frame = static_cast<unsigned>(frame);
        cmd.line = lineNumber;
        cmd.op = spec->op;
        CommandReader reader{spec->name, {}, joysticks, {}};
        if (spec->argCount == REST_OF_LINE)
        {
            // Typed as a person types it: '#' included.
            cmd.text = RestAfterTwoTokens(rawLine);
        }
        else
        {
            // Cuts the comment off: "5 key A # jump" becomes "5 key A ". The first two tokens were
            // accepted as a number and a command name, so neither holds a '#' and the body still
            // has both; erasing two is therefore always valid.
            const std::string body = trimmed.substr(0, trimmed.find('#'));
            reader.args = Tokens(body);
            reader.args.erase(reader.args.begin(), reader.args.begin() + 2);
            const size_t n = static_cast<size_t>(spec->argCount);
            if (reader.args.size() != n)
                return fail(std::string(spec->name) + " takes " + spec->expects + " (" + std::to_string(n) +
                            " argument" + (n == 1 ? "" : "s") + "), got " + std::to_string(reader.args.size()));
        }
        if (spec->read && !spec->read(reader, cmd))
            return fail(reader.message);
        parsed.push_back(cmd);
        if (spec->releaseNextFrame)
        {
            // Reuses the filled command, so the release has the same key or button and the same
            // source line: "10 key A" gives KeyDown at 10 and KeyUp at 11.
            cmd.op = *spec->releaseNextFrame;
            cmd.frame += 1;
            parsed.push_back(cmd);
        }
    }

    // The binary search in GetCommands needs the frames in order. A stable sort also keeps the
    // file order within a frame, without which a joyaxis could come before the joystick it names.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptCommand& x, const ScriptCommand& y) { return x.frame < y.frame; });
    commands_ = std::move(parsed);
    error.clear();
    return true;
}

std::string InputScriptUsage()
{
    // The command and its arguments in a column wide enough for the longest, then the line.
    constexpr size_t COMMAND_COLUMN = 29;
    std::string out = "Input script (--input FILE): one \"FRAME COMMAND ARGS\" per line, frames from 0; '#' starts a "
                      "comment\n(not in text and stdin, which take the rest of the line). Commands act before frame "
                      "F's update:\n";
    for (const CommandSpec& spec : COMMANDS)
    {
        std::string name = spec.name;
        if (*spec.synopsis)
            name += std::string(" ") + spec.synopsis;
        // Pads to 29 characters: "quit" gets 25 blanks, and a name of 29 or more would still get
        // one before the help.
        name.resize(std::max(COMMAND_COLUMN, name.size() + 1), ' ');
        out += "  " + name + spec.help + "\n";
    }
    return out;
}

bool InputScript::Load(const std::string& fileName, std::string& error)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
    {
        error = fileName + ": cannot read the input script";
        return false;
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets the fail bit of text, but str() still returns "" and
    // Parse accepts it as a script without commands.
    text << file.rdbuf();
    return Parse(text.str(), fileName, error);
}

std::vector<const ScriptCommand*> InputScript::GetCommands(unsigned frame, bool afterRender) const
{
    // The pointers refer to elements of commands_, so they last only until the next successful
    // Parse or Load.
    std::vector<const ScriptCommand*> out;
    // Finds the first command whose frame is not below the wanted one, and the loop ends at the
    // first other frame. With frames 3, 7, 7, 9 a query for 7 visits two commands and one for 5
    // visits none.
    auto it = std::lower_bound(commands_.begin(), commands_.end(), frame,
                               [](const ScriptCommand& c, unsigned f) { return c.frame < f; });
    for (; it != commands_.end() && it->frame == frame; ++it)
    {
        if (it->ActsAfterRender() == afterRender)
            out.push_back(&*it);
    }
    return out;
}

long long InputScript::GetQuitFrame() const
{
    // The list is sorted by frame, so the first quit found is the earliest, wherever its line
    // stands in the script. The wide return type has room for every unsigned frame beside -1.
    for (const ScriptCommand& c : commands_)
    {
        if (c.op == ScriptCommand::Quit)
            return c.frame;
    }
    return -1;
}

} // namespace Kelo
