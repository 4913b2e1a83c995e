// Terminal keys, as ncurses reports them, into the key intake: what each
// leaves in the key buffer and the event queue must be what the same key
// leaves when the window reports it.
#include <ncursesw/curses.h>
// ncurses names its break key like the key intake's Break code; the test
// uses only the latter.
#undef KEY_BREAK

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "input/key_intake.h"
#include "input/polling.h"
#include "runtime/lifecycle.h"
#include "terminal/terminal_keys.h"
#include "tests/support/key_stores.h"

namespace {

using Entry = KeyEntry;

struct TerminalKeyCase {
  const char* what;
  uint32_t key;
  bool is_key_code;
  const char* key_name;  // keyname() of a key code assigned at run time
  bool after_escape;
  std::vector<Entry> entries;
  std::vector<int32_t> events;
};

void PrintTo(const TerminalKeyCase& key, std::ostream* out) { *out << key.what; }

// Each key goes down and up at once; its modifiers around it.
const TerminalKeyCase TERMINAL_KEYS[] = {
    {"a letter", 'a', false, nullptr, false, {{'a', 30}}, {97, -97}},
    {"a capital: Shift", 'A', false, nullptr, false, {{'A', 30}}, {KEY_LEFT_SHIFT, 65, -65, -KEY_LEFT_SHIFT}},
    {"a shifted symbol", '?', false, nullptr, false, {{'?', 53}}, {KEY_LEFT_SHIFT, 63, -63, -KEY_LEFT_SHIFT}},
    {"Ctrl+A", 1, false, nullptr, false, {{1, 30}}, {KEY_LEFT_CTRL, 97, -97, -KEY_LEFT_CTRL}},
    {"Alt as Escape before the key", 'a', false, nullptr, true, {{0, 0x1E}}, {KEY_LEFT_ALT, 97, -97, -KEY_LEFT_ALT}},
    {"Alt+1", '1', false, nullptr, true, {{0, 0x78}}, {KEY_LEFT_ALT, 49, -49, -KEY_LEFT_ALT}},
    {"Enter", 13, false, nullptr, false, {{13, 28}}, {13, -13}},
    {"Ctrl+J: Ctrl+Enter", 10, false, nullptr, false, {{10, 28}}, {KEY_LEFT_CTRL, 13, -13, -KEY_LEFT_CTRL}},
    {"Backspace as DEL", 127, false, nullptr, false, {{8, 14}}, {8, -8}},
    {"Backspace as BS", 8, false, nullptr, false, {{8, 14}}, {8, -8}},
    {"Backspace as a key code", KEY_BACKSPACE, true, nullptr, false, {{8, 14}}, {8, -8}},
    {"Esc", 27, false, nullptr, false, {{27, 1}}, {27, -27}},
    {"Tab", 9, false, nullptr, false, {{9, 15}}, {9, -9}},
    {"Shift+Tab", KEY_BTAB, true, nullptr, false, {{0, 0x0F}}, {KEY_LEFT_SHIFT, 9, -9, -KEY_LEFT_SHIFT}},
    {"Delete", KEY_DC, true, nullptr, false, {{0, 0x53}}, {0x5300, -0x5300}},
    {"Up", KEY_UP, true, nullptr, false, {{0, 0x48}}, {0x4800, -0x4800}},
    {"Page Down", KEY_NPAGE, true, nullptr, false, {{0, 0x51}}, {0x5100, -0x5100}},
    {"F1", KEY_F(1), true, nullptr, false, {{0, 0x3B}}, {0x3B00, -0x3B00}},
    {"F12", KEY_F(12), true, nullptr, false, {{0, 0x86}}, {0x8600, -0x8600}},
    {"Shift+F1 as F13",
     KEY_F(13),
     true,
     nullptr,
     false,
     {{0, 0x54}},
     {KEY_LEFT_SHIFT, 0x3B00, -0x3B00, -KEY_LEFT_SHIFT}},
    {"Ctrl+F1 as F25", KEY_F(25), true, nullptr, false, {{0, 0x5E}}, {KEY_LEFT_CTRL, 0x3B00, -0x3B00, -KEY_LEFT_CTRL}},
    {"Ctrl+Up by name",
     KEY_MAX + 1,
     true,
     "kUP5",
     false,
     {{0, 0x8D}},
     {KEY_LEFT_CTRL, 0x4800, -0x4800, -KEY_LEFT_CTRL}},
    {"Alt+Delete by name",
     KEY_MAX + 2,
     true,
     "kDC3",
     false,
     {{0, 0xA3}},
     {KEY_LEFT_ALT, 0x5300, -0x5300, -KEY_LEFT_ALT}},
    {"a Latin-1 letter, as the window hands it over", 0xE9, false, nullptr, false, {{0xE9, 0}}, {0xE9, -0xE9}},
    {"a key the window has no spelling for", 0x263A, false, nullptr, false, {}, {}},
    {"a key code nobody knows", KEY_MAX + 3, true, "kXYZ", false, {}, {}},
};

class TerminalKeys : public testing::TestWithParam<TerminalKeyCase> {
 protected:
  void SetUp() override { reset_key_layer(); }
};

TEST_P(TerminalKeys, ReachTheKeyIntakeAsTheWindowsWould) {
  const TerminalKeyCase& key = GetParam();
  deliver_key_stroke(translate_terminal_key(key.key, key.is_key_code, key.key_name, key.after_escape));
  EXPECT_EQ(take_key_entries(), key.entries);
  EXPECT_EQ(take_key_events(), key.events);
  EXPECT_TRUE(held_keys.empty()) << "every key and modifier went up again";
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeys, testing::ValuesIn(TERMINAL_KEYS),
                         [](const testing::TestParamInfo<TerminalKeyCase>& key) {
                           std::string name;
                           for (const char* c = key.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(TerminalKeySubstitutes, CtrlCIsBreakAndCtrlSIsPause) {
  runtime_state.stop_requested = 0;
  runtime_state.suspended = 0;
  deliver_key_stroke(translate_terminal_key(3, false, nullptr, false));
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  deliver_key_stroke(translate_terminal_key(19, false, nullptr, false));
  EXPECT_EQ(runtime_state.suspended.load(), 1);
  // The next key only ends the pause.
  deliver_key_stroke(translate_terminal_key('a', false, nullptr, false));
  EXPECT_EQ(runtime_state.suspended.load(), 0);
  EXPECT_EQ(key_buffer.head.load(), key_buffer.tail.load());
}

}  // namespace
