/*
 * Converts between key codes, key names, scan codes and mouse button names without touching any
 * Input state. The two key name lookups and the scan code lookup compute letters, digits and F1 to
 * F12 by offset and search one shared table for other named keys. The name and scan code lookups
 * then fall back on SDL's name for the key or on the scan code held in the key code, while a
 * lookup by name has no such fallback.
 */
#include "input/Input.h"

#include "core/StringUtils.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

namespace Kelo
{

namespace
{

// One row serves all three lookups. Names must be upper case, because GetKeyFromName compares them
// with upper-cased input. Searches by key stop at the first match, so the preferred name goes
// first: KEY_ESCAPE gives "ESCAPE", yet "ESC" is accepted too.
struct KeyNameEntry
{
    const char* name;
    int key;
    // SCANCODE_UNKNOWN for the either-side keys, which have no single position.
    int scancode;
};

// The names scripts and screen joystick layouts use; GetKeyName falls back to SDL for the rest.
const KeyNameEntry KEY_NAMES[] = {
    {"SPACE", KEY_SPACE, SDL_SCANCODE_SPACE},
    {"ESCAPE", KEY_ESCAPE, SDL_SCANCODE_ESCAPE},
    {"ESC", KEY_ESCAPE, SDL_SCANCODE_ESCAPE},
    {"RETURN", KEY_RETURN, SDL_SCANCODE_RETURN},
    {"ENTER", KEY_RETURN, SDL_SCANCODE_RETURN},
    {"TAB", KEY_TAB, SDL_SCANCODE_TAB},
    {"BACKSPACE", KEY_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {"DELETE", KEY_DELETE, SDL_SCANCODE_DELETE},
    {"INSERT", KEY_INSERT, SDL_SCANCODE_INSERT},
    {"PAGEUP", KEY_PAGEUP, SDL_SCANCODE_PAGEUP},
    {"PAGEDOWN", KEY_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {"LSHIFT", KEY_LSHIFT, SDL_SCANCODE_LSHIFT},
    {"RSHIFT", KEY_RSHIFT, SDL_SCANCODE_RSHIFT},
    {"LCTRL", KEY_LCTRL, SDL_SCANCODE_LCTRL},
    {"RCTRL", KEY_RCTRL, SDL_SCANCODE_RCTRL},
    {"LALT", KEY_LALT, SDL_SCANCODE_LALT},
    {"RALT", KEY_RALT, SDL_SCANCODE_RALT},
    {"SHIFT", KEY_SHIFT, SDL_SCANCODE_UNKNOWN},
    {"CTRL", KEY_CTRL, SDL_SCANCODE_UNKNOWN},
    {"ALT", KEY_ALT, SDL_SCANCODE_UNKNOWN},
    {"SELECT", KEY_SELECT, SDL_SCANCODE_SELECT},
    {"UP", KEY_UP, SDL_SCANCODE_UP},
    {"DOWN", KEY_DOWN, SDL_SCANCODE_DOWN},
    {"LEFT", KEY_LEFT, SDL_SCANCODE_LEFT},
    {"RIGHT", KEY_RIGHT, SDL_SCANCODE_RIGHT},
    {"HOME", KEY_HOME, SDL_SCANCODE_HOME},
    {"END", KEY_END, SDL_SCANCODE_END},
    {"PAUSE", KEY_PAUSE, SDL_SCANCODE_PAUSE},
    {"MINUS", KEY_MINUS, SDL_SCANCODE_MINUS},
    {"EQUALS", KEY_EQUALS, SDL_SCANCODE_EQUALS},
    {"PERIOD", KEY_PERIOD, SDL_SCANCODE_PERIOD},
    {"COMMA", KEY_COMMA, SDL_SCANCODE_COMMA},
    {"SLASH", KEY_SLASH, SDL_SCANCODE_SLASH},
    {"KP_ENTER", KEY_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    {"KP_PLUS", KEY_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {"KP_MINUS", KEY_KP_MINUS, SDL_SCANCODE_KP_MINUS},
};

} // namespace

std::string Input::GetKeyName(int key)
{
    if (key >= KEY_A && key <= KEY_Z)
        return std::string(1, static_cast<char>('A' + (key - KEY_A)));
    if (key >= KEY_0 && key <= KEY_9)
        return std::string(1, static_cast<char>('0' + (key - KEY_0)));
    // KEY_F10 is 9 past KEY_F1, which gives "F10".
    if (key >= KEY_F1 && key <= KEY_F12)
    {
        std::string name(1, 'F');
        name += std::to_string(key - KEY_F1 + 1);
        return name;
    }
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (e.key == key)
            return e.name;
    }
    if (key == KEY_UNKNOWN)
        return std::string();
    // SDL's names are mixed-case with blanks ("Keypad 7"); keep ours in the same upper-case style.
    std::string name = ToUpper(SDL_GetKeyName(static_cast<SDL_Keycode>(key)));
    // "Keypad 7" becomes "KEYPAD_7". GetKeyFromName does not know names made here; a key needs a
    // table row to be found by such a name.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Single characters come first, so "F" is the letter key and "F1" a function key. Input that
// matches no rule ends as KEY_UNKNOWN.
int Input::GetKeyFromName(const std::string& name)
{
    const std::string upper = ToUpper(name);
    if (upper.size() == 1)
    {
        const char c = upper[0];
        if (c >= 'A' && c <= 'Z')
            return KEY_A + (c - 'A');
        if (c >= '0' && c <= '9')
            return KEY_0 + (c - '0');
    }
    // The cast is needed because isdigit is undefined for negative char values.
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F' && std::isdigit(static_cast<unsigned char>(upper[1])))
    {
        bool digits = upper.size() == 2 || std::isdigit(static_cast<unsigned char>(upper[2]));
        if (digits)
        {
            // At most two digits get here, so stoi cannot throw. "F13" fails the range test and
            // goes on to the table, which has no such name.
            const int n = std::stoi(upper.substr(1));
            if (n >= 1 && n <= 12)
                return KEY_F1 + (n - 1);
        }
    }
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (upper == e.name)
            return e.key;
    }
    return KEY_UNKNOWN;
}

int Input::GetScancodeFromKey(int key)
{
    // Our own table: SDL's lookup needs SDL video initialised, which headless runs never have.
    if (key >= KEY_A && key <= KEY_Z)
        return SDL_SCANCODE_A + (key - KEY_A);
    // KEY_3 is 2 past KEY_1 and maps to the scan code 2 past SDL_SCANCODE_1. KEY_0 needs its own
    // case: its offset of -1 would land on SDL_SCANCODE_Z.
    if (key >= KEY_1 && key <= KEY_9)
        return SDL_SCANCODE_1 + (key - KEY_1);
    if (key == KEY_0)
        return SDL_SCANCODE_0;
    if (key >= KEY_F1 && key <= KEY_F12)
        return SDL_SCANCODE_F1 + (key - KEY_F1);
    for (const KeyNameEntry& e : KEY_NAMES)
    {
        if (e.key == key)
            return e.scancode;
    }
    // Keys without a printable symbol carry their scan code inside the key code.
    if (key & SDLK_SCANCODE_MASK)
    {
        // KEY_KP_7 is 0x4000005F; clearing the mask leaves 0x5F = 95, the scan code of keypad 7.
        const int sc = key & ~SDLK_SCANCODE_MASK;
        if (sc > 0 && sc < SDL_NUM_SCANCODES)
            return sc;
    }
    return SCANCODE_UNKNOWN;
}

int Input::GetMouseButtonFromName(const std::string& name)
{
    const std::string upper = ToUpper(name);
    if (upper == "LEFT")
        return MOUSEB_LEFT;
    if (upper == "MIDDLE")
        return MOUSEB_MIDDLE;
    if (upper == "RIGHT")
        return MOUSEB_RIGHT;
    if (upper == "X1")
        return MOUSEB_X1;
    if (upper == "X2")
        return MOUSEB_X2;
    return 0;
}

} // namespace Kelo
