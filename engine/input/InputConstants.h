/*
 * Gives engine code its own names for mouse buttons, qualifiers, keys, scan codes, hat positions
 * and mouse modes. Key codes, scan codes, hat positions and the single mouse button flags take
 * SDL's values, so key, scan code and hat values from SDL events go into input records unchanged.
 * Buttons, qualifiers and hats are bit flags to combine and test with &, while keys and scan codes
 * are plain numbers compared for equality or range. Input's name and scan code lookups do
 * arithmetic on the letter, digit and function key runs, which therefore have to stay consecutive.
 */
#pragma once

#include <SDL_joystick.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>

namespace Kelo
{

/// Mouse buttons as bit flags, so that held buttons combine into one mask.
static const int MOUSEB_NONE = 0;
// SDL builds each mask as 1 << (button number - 1): left is 1, middle 2, and right, button number
// 3, is 1 << 2 = 4.
static const int MOUSEB_LEFT = SDL_BUTTON_LMASK;
static const int MOUSEB_MIDDLE = SDL_BUTTON_MMASK;
static const int MOUSEB_RIGHT = SDL_BUTTON_RMASK;
static const int MOUSEB_X1 = SDL_BUTTON_X1MASK;
static const int MOUSEB_X2 = SDL_BUTTON_X2MASK;
// 1 | 2 | 4 | 8 | 16 = 31, so a mask test against it succeeds when at least one of the five
// buttons is set.
static const int MOUSEB_ANY = MOUSEB_LEFT | MOUSEB_MIDDLE | MOUSEB_RIGHT | MOUSEB_X1 | MOUSEB_X2;

/// Qualifier keys as bit flags.
static const int QUAL_NONE = 0;
// Private bits, not SDL's KMOD_ values, which keep the left and right sides apart; an SDL modifier
// state has to be translated before it is compared with these.
static const int QUAL_SHIFT = 1;
static const int QUAL_CTRL = 2;
static const int QUAL_ALT = 4;
// A fourth bit of its own, not the union of the three above, which would be 7. MOUSEB_ANY, by
// contrast, is a union.
static const int QUAL_ANY = 8;

/// Key codes follow the keyboard layout (the symbol on the key), not the physical position.
/// They take SDL's values so that events map across without a table.
static const int KEY_UNKNOWN = SDLK_UNKNOWN;
// SDL's letter codes are lower-case ASCII, so KEY_A is 97 and KEY_Z is 122, although names use
// upper case.
static const int KEY_A = SDLK_a;
static const int KEY_B = SDLK_b;
static const int KEY_C = SDLK_c;
static const int KEY_D = SDLK_d;
static const int KEY_E = SDLK_e;
static const int KEY_F = SDLK_f;
static const int KEY_G = SDLK_g;
static const int KEY_H = SDLK_h;
static const int KEY_I = SDLK_i;
static const int KEY_J = SDLK_j;
static const int KEY_K = SDLK_k;
static const int KEY_L = SDLK_l;
static const int KEY_M = SDLK_m;
static const int KEY_N = SDLK_n;
static const int KEY_O = SDLK_o;
static const int KEY_P = SDLK_p;
static const int KEY_Q = SDLK_q;
static const int KEY_R = SDLK_r;
static const int KEY_S = SDLK_s;
static const int KEY_T = SDLK_t;
static const int KEY_U = SDLK_u;
static const int KEY_V = SDLK_v;
static const int KEY_W = SDLK_w;
static const int KEY_X = SDLK_x;
static const int KEY_Y = SDLK_y;
static const int KEY_Z = SDLK_z;
// ASCII digits, 48 to 57, with 0 first. The scan codes place 0 after 9, so one offset cannot map
// the whole run.
static const int KEY_0 = SDLK_0;
static const int KEY_1 = SDLK_1;
static const int KEY_2 = SDLK_2;
static const int KEY_3 = SDLK_3;
static const int KEY_4 = SDLK_4;
static const int KEY_5 = SDLK_5;
static const int KEY_6 = SDLK_6;
static const int KEY_7 = SDLK_7;
static const int KEY_8 = SDLK_8;
static const int KEY_9 = SDLK_9;
static const int KEY_BACKSPACE = SDLK_BACKSPACE;
static const int KEY_TAB = SDLK_TAB;
static const int KEY_RETURN = SDLK_RETURN;
static const int KEY_RETURN2 = SDLK_RETURN2;
static const int KEY_KP_ENTER = SDLK_KP_ENTER;
static const int KEY_PAUSE = SDLK_PAUSE;
// A key without a character has its scan code with SDLK_SCANCODE_MASK (bit 30) set as its key
// code: caps lock is 0x40000000 | 57.
static const int KEY_CAPSLOCK = SDLK_CAPSLOCK;
static const int KEY_ESCAPE = SDLK_ESCAPE;
static const int KEY_SPACE = SDLK_SPACE;
static const int KEY_PAGEUP = SDLK_PAGEUP;
static const int KEY_PAGEDOWN = SDLK_PAGEDOWN;
static const int KEY_END = SDLK_END;
static const int KEY_HOME = SDLK_HOME;
static const int KEY_LEFT = SDLK_LEFT;
static const int KEY_UP = SDLK_UP;
static const int KEY_RIGHT = SDLK_RIGHT;
static const int KEY_DOWN = SDLK_DOWN;
static const int KEY_SELECT = SDLK_SELECT;
static const int KEY_PRINTSCREEN = SDLK_PRINTSCREEN;
static const int KEY_INSERT = SDLK_INSERT;
// Unlike its neighbours this is a character code, 127, with no scan code inside it.
static const int KEY_DELETE = SDLK_DELETE;
static const int KEY_LGUI = SDLK_LGUI;
static const int KEY_RGUI = SDLK_RGUI;
static const int KEY_APPLICATION = SDLK_APPLICATION;
// Highest of the keypad digits, not lowest: SDL's order is 1 to 9, then 0.
static const int KEY_KP_0 = SDLK_KP_0;
static const int KEY_KP_1 = SDLK_KP_1;
static const int KEY_KP_2 = SDLK_KP_2;
static const int KEY_KP_3 = SDLK_KP_3;
static const int KEY_KP_4 = SDLK_KP_4;
static const int KEY_KP_5 = SDLK_KP_5;
static const int KEY_KP_6 = SDLK_KP_6;
static const int KEY_KP_7 = SDLK_KP_7;
static const int KEY_KP_8 = SDLK_KP_8;
static const int KEY_KP_9 = SDLK_KP_9;
static const int KEY_KP_MULTIPLY = SDLK_KP_MULTIPLY;
static const int KEY_KP_PLUS = SDLK_KP_PLUS;
static const int KEY_KP_MINUS = SDLK_KP_MINUS;
static const int KEY_KP_PERIOD = SDLK_KP_PERIOD;
static const int KEY_KP_DIVIDE = SDLK_KP_DIVIDE;
static const int KEY_F1 = SDLK_F1;
static const int KEY_F2 = SDLK_F2;
static const int KEY_F3 = SDLK_F3;
static const int KEY_F4 = SDLK_F4;
static const int KEY_F5 = SDLK_F5;
static const int KEY_F6 = SDLK_F6;
static const int KEY_F7 = SDLK_F7;
static const int KEY_F8 = SDLK_F8;
static const int KEY_F9 = SDLK_F9;
static const int KEY_F10 = SDLK_F10;
static const int KEY_F11 = SDLK_F11;
static const int KEY_F12 = SDLK_F12;
static const int KEY_NUMLOCKCLEAR = SDLK_NUMLOCKCLEAR;
static const int KEY_SCROLLLOCK = SDLK_SCROLLLOCK;
static const int KEY_LSHIFT = SDLK_LSHIFT;
static const int KEY_RSHIFT = SDLK_RSHIFT;
static const int KEY_LCTRL = SDLK_LCTRL;
static const int KEY_RCTRL = SDLK_RCTRL;
static const int KEY_LALT = SDLK_LALT;
static const int KEY_RALT = SDLK_RALT;
/// Either shift, control or alt key: GetKeyDown/GetKeyPress test both sides. No event carries these.
static const int KEY_SHIFT = 0x40001000;
// Without the mask bit this is 0x1001 = 4097, past SDL_NUM_SCANCODES (512), so the value cannot
// collide with a key code made from a real scan code.
static const int KEY_CTRL = 0x40001001;
static const int KEY_ALT = 0x40001002;
static const int KEY_MINUS = SDLK_MINUS;
static const int KEY_EQUALS = SDLK_EQUALS;
static const int KEY_PERIOD = SDLK_PERIOD;
static const int KEY_COMMA = SDLK_COMMA;
static const int KEY_SLASH = SDLK_SLASH;

/// Scan codes name the physical key position; SDL's values.
static const int SCANCODE_UNKNOWN = SDL_SCANCODE_UNKNOWN;
static const int SCANCODE_A = SDL_SCANCODE_A;
static const int SCANCODE_Z = SDL_SCANCODE_Z;
// The digit row runs 1 to 9 and then 0, so SCANCODE_0 is SCANCODE_1 + 9.
static const int SCANCODE_1 = SDL_SCANCODE_1;
static const int SCANCODE_0 = SDL_SCANCODE_0;
static const int SCANCODE_RETURN = SDL_SCANCODE_RETURN;
static const int SCANCODE_ESCAPE = SDL_SCANCODE_ESCAPE;
static const int SCANCODE_BACKSPACE = SDL_SCANCODE_BACKSPACE;
static const int SCANCODE_TAB = SDL_SCANCODE_TAB;
static const int SCANCODE_SPACE = SDL_SCANCODE_SPACE;
static const int SCANCODE_F1 = SDL_SCANCODE_F1;
static const int SCANCODE_F12 = SDL_SCANCODE_F12;
static const int SCANCODE_LSHIFT = SDL_SCANCODE_LSHIFT;
static const int SCANCODE_RSHIFT = SDL_SCANCODE_RSHIFT;
static const int SCANCODE_LCTRL = SDL_SCANCODE_LCTRL;
static const int SCANCODE_RCTRL = SDL_SCANCODE_RCTRL;
static const int SCANCODE_SELECT = SDL_SCANCODE_SELECT;
static const int SCANCODE_LEFT = SDL_SCANCODE_LEFT;
static const int SCANCODE_RIGHT = SDL_SCANCODE_RIGHT;
static const int SCANCODE_UP = SDL_SCANCODE_UP;
static const int SCANCODE_DOWN = SDL_SCANCODE_DOWN;

/// Joystick hat positions as bit flags.
static const int HAT_CENTER = SDL_HAT_CENTERED;
// Diagonals are two flags together: up (1) with right (2) is 3, so test a direction with & and not
// ==.
static const int HAT_UP = SDL_HAT_UP;
static const int HAT_RIGHT = SDL_HAT_RIGHT;
static const int HAT_DOWN = SDL_HAT_DOWN;
static const int HAT_LEFT = SDL_HAT_LEFT;

/// How the OS cursor relates to mouse motion.
enum MouseMode
{
    /// The cursor moves freely; motion is the cursor's movement.
    MM_ABSOLUTE = 0,
    /// The cursor is hidden and held in the window; motion is unbounded.
    MM_RELATIVE
};

} // namespace Kelo
