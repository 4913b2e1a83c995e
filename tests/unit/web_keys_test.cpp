// The page's keys in the runtime's codes, and the typed line the live
// region must not read back.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
  const char* key;
  const char* code;
  int32_t expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.key << " at " << c.code; }

class WebKeyCodeTest : public testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyCodeTest, TranslatesAsTheWindowDoes) {
  const KeyCase c = GetParam();
  EXPECT_EQ(web_key_code(c.key, c.code), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyCodeTest,
    testing::Values(
        // Characters are what they type with Shift: the intake takes them so.
        KeyCase{"a", "KeyA", 'a'}, KeyCase{"A", "KeyA", 'A'}, KeyCase{"1", "Digit1", '1'}, KeyCase{"!", "Digit1", '!'},
        KeyCase{" ", "Space", ' '}, KeyCase{"\xC3\xA9", "Quote", 0xE9},
        KeyCase{"\xE2\x82\xAC", "KeyE", 0},  // the euro sign: no code page character
        KeyCase{"Enter", "Enter", 13}, KeyCase{"Enter", "NumpadEnter", 13}, KeyCase{"Backspace", "Backspace", 8},
        KeyCase{"Tab", "Tab", 9}, KeyCase{"Escape", "Escape", 27}, KeyCase{"Delete", "Delete", KEY_DELETE},
        KeyCase{"ArrowUp", "ArrowUp", KEY_UP}, KeyCase{"ArrowLeft", "ArrowLeft", KEY_LEFT},
        KeyCase{"PageDown", "PageDown", KEY_PAGE_DOWN}, KeyCase{"F1", "F1", KEY_F1}, KeyCase{"F12", "F12", KEY_F12},
        KeyCase{"Pause", "Pause", KEY_PAUSE}, KeyCase{"Cancel", "Pause", KEY_BREAK},
        // Modifiers by their side, whatever the key says.
        KeyCase{"Shift", "ShiftLeft", KEY_LEFT_SHIFT}, KeyCase{"Shift", "ShiftRight", KEY_RIGHT_SHIFT},
        KeyCase{"Control", "ControlRight", KEY_RIGHT_CTRL}, KeyCase{"Alt", "AltLeft", KEY_LEFT_ALT},
        KeyCase{"AltGraph", "AltRight", KEY_RIGHT_ALT}, KeyCase{"CapsLock", "CapsLock", KEY_CAPS_LOCK},
        // Keys the game never reads.
        KeyCase{"Meta", "MetaLeft", 0}, KeyCase{"Unidentified", "", 0}, KeyCase{"AudioVolumeUp", "", 0},
        KeyCase{"", "", 0}));

TEST(WebStateKey, NamesTheModifiersAndLocksAndNothingElse) {
  EXPECT_EQ(web_state_key(KEY_LEFT_SHIFT), STATE_KEY_LEFT_SHIFT);
  EXPECT_EQ(web_state_key(KEY_RIGHT_ALT), STATE_KEY_RIGHT_ALT);
  EXPECT_EQ(web_state_key(KEY_SCROLL_LOCK), STATE_KEY_SCROLL_LOCK);
  EXPECT_EQ(web_state_key(KEY_NUM_LOCK), STATE_KEY_NUM_LOCK);
  EXPECT_EQ(web_state_key('a'), std::nullopt);
  EXPECT_EQ(web_state_key(KEY_F1), std::nullopt);
}

}  // namespace
