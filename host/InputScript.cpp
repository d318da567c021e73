#include "host/InputScript.h"

#include "input/Input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace Kelo
{

namespace
{

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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

} // namespace

bool InputScript::Parse(const std::string& text, const std::string& sourceName, std::string& error)
{
    std::vector<ScriptCommand> parsed;
    // Joysticks the script connects: name -> axes, with where they were made.
    struct MadeJoystick
    {
        unsigned frame;
        int axes;
    };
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
        if (!ParseInt(head[0], frame, 0, 0x7fffffff) || head[0][0] == '-')
            return fail("frame must be a whole number from 0, got '" + head[0] + "'");
        const std::string command = Lower(head[1]);

        ScriptCommand cmd;
        cmd.frame = static_cast<unsigned>(frame);
        cmd.line = lineNumber;

        // text and stdin take the rest of the line literally, '#' included.
        if (command == "text" || command == "stdin")
        {
            cmd.op = command == "text" ? ScriptCommand::Text : ScriptCommand::Stdin;
            cmd.text = RestAfterTwoTokens(rawLine);
            if (cmd.op == ScriptCommand::Text && cmd.text.empty())
                return fail("text needs the text to type");
            parsed.push_back(cmd);
            continue;
        }

        std::string body = trimmed;
        const auto hash = body.find('#');
        if (hash != std::string::npos)
            body = body.substr(0, hash);
        std::vector<std::string> tok = Tokens(body);
        tok.erase(tok.begin(), tok.begin() + 2);

        auto wantArgs = [&](size_t n, const std::string& usage) -> bool
        {
            if (tok.size() != n)
            {
                fail(command + " takes " + usage + " (" + std::to_string(n) + " argument" + (n == 1 ? "" : "s") +
                     "), got " + std::to_string(tok.size()));
                return false;
            }
            return true;
        };
        auto intArg = [&](size_t index, const char* what, long long lo, long long hi, int& dest) -> bool
        {
            if (!ParseInt(tok[index], dest, lo, hi))
            {
                fail(command + ": " + what + " must be a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", got '" + tok[index] + "'");
                return false;
            }
            return true;
        };

        if (command == "keydown" || command == "keyup" || command == "key")
        {
            if (!wantArgs(1, "a key name"))
                return false;
            const int key = Input::GetKeyFromName(tok[0]);
            if (key == KEY_UNKNOWN)
                return fail("unknown key name '" + tok[0] + "'");
            cmd.a = key;
            cmd.op = command == "keyup" ? ScriptCommand::KeyUp : ScriptCommand::KeyDown;
            parsed.push_back(cmd);
            if (command == "key")
            {
                cmd.op = ScriptCommand::KeyUp;
                cmd.frame += 1;
                parsed.push_back(cmd);
            }
        }
        else if (command == "mousemove" || command == "mousepos")
        {
            if (!wantArgs(2, command == "mousemove" ? "DX DY" : "X Y"))
                return false;
            const long long lo = command == "mousemove" ? -MAX_COORD : 0;
            if (!intArg(0, command == "mousemove" ? "DX" : "X", lo, MAX_COORD, cmd.a) ||
                !intArg(1, command == "mousemove" ? "DY" : "Y", lo, MAX_COORD, cmd.b))
                return false;
            cmd.op = command == "mousemove" ? ScriptCommand::MouseMove : ScriptCommand::MousePos;
            parsed.push_back(cmd);
        }
        else if (command == "mousedown" || command == "mouseup" || command == "click")
        {
            if (!wantArgs(1, "LEFT, RIGHT or MIDDLE"))
                return false;
            const std::string name = Lower(tok[0]);
            if (name == "left")
                cmd.a = MOUSEB_LEFT;
            else if (name == "right")
                cmd.a = MOUSEB_RIGHT;
            else if (name == "middle")
                cmd.a = MOUSEB_MIDDLE;
            else
                return fail("unknown mouse button '" + tok[0] + "' (LEFT, RIGHT or MIDDLE)");
            cmd.op = command == "mouseup" ? ScriptCommand::MouseUp : ScriptCommand::MouseDown;
            parsed.push_back(cmd);
            if (command == "click")
            {
                cmd.op = ScriptCommand::MouseUp;
                cmd.frame += 1;
                parsed.push_back(cmd);
            }
        }
        else if (command == "wheel")
        {
            if (!wantArgs(1, "N") || !intArg(0, "N", -10000, 10000, cmd.a))
                return false;
            cmd.op = ScriptCommand::Wheel;
            parsed.push_back(cmd);
        }
        else if (command == "touchbegin" || command == "touchmove")
        {
            if (!wantArgs(3, "ID X Y") || !intArg(0, "ID", 0, 1000, cmd.a) ||
                !intArg(1, "X", -MAX_COORD, MAX_COORD, cmd.b) || !intArg(2, "Y", -MAX_COORD, MAX_COORD, cmd.c))
                return false;
            cmd.op = command == "touchbegin" ? ScriptCommand::TouchBegin : ScriptCommand::TouchMove;
            parsed.push_back(cmd);
        }
        else if (command == "touchend")
        {
            if (!wantArgs(1, "ID") || !intArg(0, "ID", 0, 1000, cmd.a))
                return false;
            cmd.op = ScriptCommand::TouchEnd;
            parsed.push_back(cmd);
        }
        else if (command == "joystick")
        {
            if (!wantArgs(3, "NAME AXES BUTTONS") || !intArg(1, "AXES", 0, 64, cmd.a) ||
                !intArg(2, "BUTTONS", 0, 128, cmd.b))
                return false;
            if (joysticks.count(tok[0]))
                return fail("joystick '" + tok[0] + "' is already connected");
            cmd.op = ScriptCommand::Joystick;
            cmd.text = tok[0];
            joysticks[tok[0]] = MadeJoystick{cmd.frame, cmd.a};
            parsed.push_back(cmd);
        }
        else if (command == "joyaxis")
        {
            if (!wantArgs(3, "JOYSTICK AXIS VALUE") || !intArg(1, "AXIS", 0, 63, cmd.b))
                return false;
            if (!ParseFloat(tok[2], cmd.value) || cmd.value < -1.0f || cmd.value > 1.0f)
                return fail("joyaxis: VALUE must be a number from -1 to 1, got '" + tok[2] + "'");
            auto it = joysticks.find(tok[0]);
            int index = 0;
            if (it != joysticks.end())
            {
                if (it->second.frame > cmd.frame)
                    return fail("joyaxis: joystick '" + tok[0] + "' is connected only at frame " +
                                std::to_string(it->second.frame));
                if (cmd.b >= it->second.axes)
                    return fail("joyaxis: joystick '" + tok[0] + "' has " + std::to_string(it->second.axes) +
                                " axes, no axis " + std::to_string(cmd.b));
                cmd.a = -1; // by name
            }
            else if (ParseInt(tok[0], index, 0, 1000))
                cmd.a = index; // by connection order
            else
                return fail("joyaxis: unknown joystick '" + tok[0] + "' (connect it with the joystick command)");
            cmd.text = tok[0];
            cmd.op = ScriptCommand::JoyAxis;
            parsed.push_back(cmd);
        }
        else if (command == "resize")
        {
            if (!wantArgs(2, "W H") || !intArg(0, "W", 1, 16384, cmd.a) || !intArg(1, "H", 1, 16384, cmd.b))
                return false;
            cmd.op = ScriptCommand::Resize;
            parsed.push_back(cmd);
        }
        else if (command == "screenshot" || command == "dumpscene" || command == "dumpui")
        {
            if (!wantArgs(1, "FILE"))
                return false;
            cmd.text = tok[0];
            cmd.op = command == "screenshot"  ? ScriptCommand::Screenshot
                     : command == "dumpscene" ? ScriptCommand::DumpScene
                                              : ScriptCommand::DumpUI;
            parsed.push_back(cmd);
        }
        else if (command == "quit")
        {
            if (!wantArgs(0, "nothing"))
                return false;
            cmd.op = ScriptCommand::Quit;
            parsed.push_back(cmd);
        }
        else
            return fail("unknown command '" + head[1] + "'");
    }

    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptCommand& x, const ScriptCommand& y) { return x.frame < y.frame; });
    commands_ = std::move(parsed);
    error.clear();
    return true;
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
    text << file.rdbuf();
    return Parse(text.str(), fileName, error);
}

std::vector<const ScriptCommand*> InputScript::GetCommands(unsigned frame, bool afterRender) const
{
    std::vector<const ScriptCommand*> out;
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
    for (const ScriptCommand& c : commands_)
    {
        if (c.op == ScriptCommand::Quit)
            return c.frame;
    }
    return -1;
}

} // namespace Kelo
