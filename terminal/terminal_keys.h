// Terminal keys into the same key intake as the window's keys.
//
// A terminal reports key presses only, as characters and as ncurses key
// codes; modifiers it folds into the character (Ctrl+letter as a control
// character, Shift as the upper case, Alt as an Escape before the key) or
// into the key code's name (kUP5: Ctrl+Up). Each press is handed to the key
// intake the way the window's callbacks hand it over: the modifier keys go
// down first, then the key goes down and straight back up (a release is
// made up, since the terminal sends none), then the modifiers go up.
//
// Keys a terminal cannot send get substitutes:
//   Ctrl+C  Break (ends the program, like Ctrl+Pause in the window)
//   Ctrl+S  Pause (holds the game until the next key, like Pause)
// and Ctrl+Z, which the raw terminal no longer turns into a stop signal,
// suspends the game as in any terminal program (STROKE_SUSPEND).
// Backspace arrives as 127 or 8 depending on the terminal; both are
// Backspace. Ctrl+H is therefore Backspace too, and Ctrl+J is Ctrl+Enter.
// Control characters are the letter with Ctrl held, as the window gives
// them.
#pragma once

#include <cstdint>

// A key stroke in the runtime's own codes (core/key_codes.h): the key, and
// the MODIFIER_* keys held around it. Code 0: nothing the game takes.
// Not a key of the game's: the terminal front end suspends the process.
constexpr int32_t STROKE_SUSPEND = -1;

struct KeyStroke {
  int32_t code = 0;
  int modifiers = 0;
};

// What ncurses' wget_wch returned: `key` is a character, or an ncurses key
// code when `is_key_code`; `key_name` is ncurses' keyname() of a key code
// (for the modified keys, whose codes are assigned at run time).
// `after_escape`: an Escape came just before, so the key is Alt+key.
KeyStroke translate_terminal_key(uint32_t key, bool is_key_code, const char* key_name, bool after_escape);
