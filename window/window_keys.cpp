// freeglut's key callbacks into the key intake.
#include "window/window_keys.h"

#include <GL/freeglut.h>

#include "core/front_end.h"
#include "speech/speech.h"

namespace {

// freeglut's special keys and their codes; the others (Num Lock, Delete,
// the Windows keys...) reach the game another way or not at all.
struct SpecialKey {
  int glut_key;
  int32_t code;
};
constexpr SpecialKey SPECIAL_KEYS[] = {
    {GLUT_KEY_F1, KEY_F1},
    {GLUT_KEY_F2, KEY_F2},
    {GLUT_KEY_F3, KEY_F3},
    {GLUT_KEY_F4, KEY_F4},
    {GLUT_KEY_F5, KEY_F5},
    {GLUT_KEY_F6, KEY_F6},
    {GLUT_KEY_F7, KEY_F7},
    {GLUT_KEY_F8, KEY_F8},
    {GLUT_KEY_F9, KEY_F9},
    {GLUT_KEY_F10, KEY_F10},
    {GLUT_KEY_F11, KEY_F11},
    {GLUT_KEY_F12, KEY_F12},
    {GLUT_KEY_LEFT, KEY_LEFT},
    {GLUT_KEY_UP, KEY_UP},
    {GLUT_KEY_RIGHT, KEY_RIGHT},
    {GLUT_KEY_DOWN, KEY_DOWN},
    {GLUT_KEY_PAGE_UP, KEY_PAGE_UP},
    {GLUT_KEY_PAGE_DOWN, KEY_PAGE_DOWN},
    {GLUT_KEY_HOME, KEY_HOME},
    {GLUT_KEY_END, KEY_END},
    {GLUT_KEY_INSERT, KEY_INSERT},
    {GLUT_KEY_SHIFT_L, KEY_LEFT_SHIFT},
    {GLUT_KEY_SHIFT_R, KEY_RIGHT_SHIFT},
    {GLUT_KEY_CTRL_L, KEY_LEFT_CTRL},
    {GLUT_KEY_CTRL_R, KEY_RIGHT_CTRL},
    {GLUT_KEY_ALT_L, KEY_LEFT_ALT},
    {GLUT_KEY_ALT_R, KEY_RIGHT_ALT},
};

// Character keys are their characters (core/key_codes.h).
constexpr int32_t TAB_CHARACTER = 9;
constexpr int32_t ENTER_CHARACTER = 13;
constexpr int32_t DELETE_CHARACTER = 127;

void hand_on(int32_t code, bool down) {
  // F2 and F4 are speech's while it is on; any other key also stops it.
  if (down ? speech_takes_key_down(code) : speech_takes_key_up(code)) return;
  if (down) key_down(code);
  else key_up(code);
}

void on_character(unsigned char key, bool down) {
  hand_on(character_key_code(key, glutGetModifiers(), x11_last_key_was_enter()), down);
}
void on_character_down(unsigned char key, int, int) { on_character(key, true); }
void on_character_up(unsigned char key, int, int) { on_character(key, false); }

void on_special(int key, bool down) {
  if (const int32_t code = special_key_code(key)) hand_on(code, down);
}
void on_special_down(int key, int, int) { on_special(key, true); }
void on_special_up(int key, int, int) { on_special(key, false); }

}  // namespace

int32_t character_key_code(unsigned char key, int glut_modifiers, bool from_enter_key) {
  int32_t code = key;
  // X hands Ctrl+letter over as a control character: give back the letter,
  // the intake's Ctrl column makes the control code again. Ctrl+J comes as
  // 10 and Ctrl+M as 13 like Ctrl+Enter, which only the X key tells apart:
  // Ctrl+Enter stays Enter.
  if ((glut_modifiers & GLUT_ACTIVE_CTRL) && code >= 1 && code <= 26 && !(code == ENTER_CHARACTER && from_enter_key))
    code += (glut_modifiers & GLUT_ACTIVE_SHIFT) ? 'A' - 1 : 'a' - 1;
  if (code == DELETE_CHARACTER) code = KEY_DELETE;
  return code;
}

int32_t special_key_code(int glut_key) {
  for (const SpecialKey& special : SPECIAL_KEYS)
    if (special.glut_key == glut_key) return special.code;
  return 0;
}

int32_t extra_key_code(ExtraKey key) {
  switch (key) {
    case EXTRA_KEY_PAUSE: return KEY_PAUSE;
    case EXTRA_KEY_BREAK: return KEY_BREAK;
    case EXTRA_KEY_SHIFT_TAB: return TAB_CHARACTER;  // with Shift held: the Shift column does the rest
  }
  return 0;
}

void take_window_keys() {
  glutKeyboardFunc(on_character_down);
  glutKeyboardUpFunc(on_character_up);
  glutSpecialFunc(on_special_down);
  glutSpecialUpFunc(on_special_up);
}

void on_extra_key(ExtraKey key, bool down) {
  if (const int32_t code = extra_key_code(key)) hand_on(code, down);
}
