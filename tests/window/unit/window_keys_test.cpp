// freeglut's keys as the runtime's codes: what the window hands to the key
// intake for each key event freeglut or the watch connection delivers.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include "core/key_codes.h"
#include "window/window_keys.h"

namespace {

// One expectation for character_key_code: the byte and GLUT_ACTIVE_* mask freeglut delivers,
// whether the Enter key itself produced the byte, and the code the intake should receive; name
// labels a failure.
struct CharacterCase {
  const char* name;
  unsigned char key;  // as freeglut hands it on
  int modifiers;      // GLUT_ACTIVE_*
  bool from_enter_key;
  int32_t code;
};

// With Ctrl held, a control byte is expected back as its letter, lowercase unless Shift is also
// held: byte 1 with Ctrl gives 'a', with Ctrl and Shift 'A'. Byte 13 stays Enter only when
// from_enter_key is set, which keeps Ctrl+M and Ctrl+Enter apart. Without Ctrl, or with Alt alone,
// a control byte passes unchanged. Byte 127 gives KEY_DELETE with or without Ctrl, and '[', 27, 0
// and 200 come back as they are.
TEST(WindowKeys, CharacterKeysGiveTheirCharacterWithTheLetterForCtrl) {
  const int ctrl = GLUT_ACTIVE_CTRL, shift = GLUT_ACTIVE_SHIFT;
  const CharacterCase cases[] = {
      {"a", 'a', 0, false, 'a'},
      {"Shift+a", 'A', shift, false, 'A'},
      {"Ctrl+A", 1, ctrl, false, 'a'},
      {"Ctrl+Shift+A", 1, ctrl | shift, false, 'A'},
      {"Ctrl+Z", 26, ctrl, false, 'z'},
      {"Ctrl+H is the letter, not Backspace", 8, ctrl, false, 'h'},
      {"Ctrl+J is the letter, not a line feed", 10, ctrl, false, 'j'},
      {"Ctrl+Shift+J", 10, ctrl | shift, false, 'J'},
      {"Ctrl+M is the letter, not Enter", 13, ctrl, false, 'm'},
      {"Ctrl+Enter stays Enter", 13, ctrl, true, 13},
      {"Ctrl+Shift+Enter stays Enter", 13, ctrl | shift, true, 13},
      {"Enter", 13, 0, true, 13},
      {"a line feed without Ctrl", 10, 0, false, 10},
      {"Alt+Backspace", 8, GLUT_ACTIVE_ALT, false, 8},
      {"Ctrl+[", '[', ctrl, false, '['},
      {"Ctrl+Esc", 27, ctrl, false, 27},
      {"Delete", 127, 0, false, KEY_DELETE},
      {"Ctrl+Delete", 127, ctrl, false, KEY_DELETE},
      {"character 0", 0, ctrl, false, 0},
      {"a character above 127", 200, 0, false, 200},
  };
  // The case's name is streamed into each failure, since every case shares this one expectation.
  for (const CharacterCase& c : cases)
    EXPECT_EQ(character_key_code(c.key, c.modifiers, c.from_enter_key), c.code) << c.name;
}

// Function keys, arrows, paging keys and the left and right modifier keys must map to their KEY_
// codes; Num Lock, Begin, freeglut's Delete key and Super, as well as the arbitrary values 0, 13,
// 99 and -1, must give 0.
TEST(WindowKeys, SpecialKeysGiveTheirExtendedOrModifierCodesAndTheRestNothing) {
  const struct {
    int glut_key;
    int32_t code;
  } cases[] = {
      {GLUT_KEY_F1, KEY_F1},
      {GLUT_KEY_F5, KEY_F5},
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
      // Ignored: the locks come from the lamps, Delete as a character.
      {GLUT_KEY_NUM_LOCK, 0},
      {GLUT_KEY_BEGIN, 0},
      {GLUT_KEY_DELETE, 0},
      {GLUT_KEY_SUPER_L, 0},
      {0, 0},
      {13, 0},
      {99, 0},
      {-1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(special_key_code(c.glut_key), c.code) << "freeglut key " << c.glut_key;
}

// Shift+Tab is expected as 9, the same code as Tab, while Pause and Break get codes of their own.
TEST(WindowKeys, TheWatchConnectionsKeysArePauseBreakAndTabWithShiftHeld) {
  EXPECT_EQ(extra_key_code(EXTRA_KEY_PAUSE), KEY_PAUSE);
  EXPECT_EQ(extra_key_code(EXTRA_KEY_BREAK), KEY_BREAK);
  EXPECT_EQ(extra_key_code(EXTRA_KEY_SHIFT_TAB), 9);
}

}  // namespace
