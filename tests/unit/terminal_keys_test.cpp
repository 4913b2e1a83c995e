// Terminal keys, as ncurses reports them, into the key intake: what each
// leaves in the key buffer and the event queue must be what the same key
// leaves when the window reports it.
//
// ncurses names some of its key codes like the runtime's (KEY_BREAK, KEY_UP,
// ...) as macros: the runtime's are taken first, under names of their own.
#include "core/key_codes.h"

namespace {
// After curses.h is included below, KEY_UP, KEY_BREAK and the like in this file mean the ncurses
// codes. The table therefore gives the terminal's input as KEY_* and the expected runtime events
// as GAME_*.
constexpr int32_t GAME_UP = KEY_UP, GAME_PAGE_DOWN = KEY_PAGE_DOWN, GAME_DELETE = KEY_DELETE, GAME_F1 = KEY_F1,
                  GAME_F12 = KEY_F12, GAME_BREAK = KEY_BREAK, GAME_PAUSE = KEY_PAUSE, GAME_NUL = KEY_NUL;
}  // namespace

#include <ncursesw/curses.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime_state.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "terminal/terminal_keys.h"
#include "tests/support/key_stores.h"

namespace {

using Entry = KeyEntry;

// One table row holds two things. The first is the terminal's report: the value, whether it is a
// curses key code, and whether an Escape came just before it. The second is what key_stroke must
// leave behind: entries in the key buffer, and signed events in order, positive for a press and
// negative for a release.
struct TerminalKeyCase {
  const char* what;
  uint32_t key;
  bool is_key_code;
  const char* key_name;  // keyname() of a key code assigned at run time
  // Alt arrives from a terminal as an Escape before the key, so rows with this flag set expect
  // Left Alt pressed around the key.
  bool after_escape;
  // Empty entries and events mark a key the translation must drop. For those rows the test only
  // checks that the stroke's code is 0.
  std::vector<Entry> entries;
  std::vector<int32_t> events;
};

// gtest calls this to print a failing parameter, so a failure shows the row's description instead
// of a byte dump of the struct.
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
    {"Delete", KEY_DC, true, nullptr, false, {{0, 0x53}}, {GAME_DELETE, -GAME_DELETE}},
    {"Up", KEY_UP, true, nullptr, false, {{0, 0x48}}, {GAME_UP, -GAME_UP}},
    {"Page Down", KEY_NPAGE, true, nullptr, false, {{0, 0x51}}, {GAME_PAGE_DOWN, -GAME_PAGE_DOWN}},
    {"F1", KEY_F(1), true, nullptr, false, {{0, 0x3B}}, {GAME_F1, -GAME_F1}},
    {"F12", KEY_F(12), true, nullptr, false, {{0, 0x86}}, {GAME_F12, -GAME_F12}},
    {"Shift+F1 as F13",
     KEY_F(13),
     true,
     nullptr,
     false,
     {{0, 0x54}},
     {KEY_LEFT_SHIFT, GAME_F1, -GAME_F1, -KEY_LEFT_SHIFT}},
    {"Ctrl+F1 as F25",
     KEY_F(25),
     true,
     nullptr,
     false,
     {{0, 0x5E}},
     {KEY_LEFT_CTRL, GAME_F1, -GAME_F1, -KEY_LEFT_CTRL}},
    {"Ctrl+Up by name",
     KEY_MAX + 1,
     true,
     "kUP5",
     false,
     {{0, 0x8D}},
     {KEY_LEFT_CTRL, GAME_UP, -GAME_UP, -KEY_LEFT_CTRL}},
    {"Alt+Delete by name",
     KEY_MAX + 2,
     true,
     "kDC3",
     false,
     {{0, 0xA3}},
     {KEY_LEFT_ALT, GAME_DELETE, -GAME_DELETE, -KEY_LEFT_ALT}},
    {"Ctrl+Space: NUL", 0, false, nullptr, false, {{0, 0}}, {KEY_LEFT_CTRL, GAME_NUL, -GAME_NUL, -KEY_LEFT_CTRL}},
    {"a Latin-1 letter, as the window hands it over", 0xE9, false, nullptr, false, {{0xE9, 0}}, {0xE9, -0xE9}},
    {"a key the window has no spelling for", 0x263A, false, nullptr, false, {}, {}},
    {"a key code nobody knows", KEY_MAX + 3, true, "kXYZ", false, {}, {}},
};

// Every case starts from reset_key_layer, because the checks below compare the whole key buffer
// and event queue and must not see what an earlier case left there.
class TerminalKeys : public testing::TestWithParam<TerminalKeyCase> {
 protected:
  void SetUp() override { reset_key_layer(); }
};

// The terminal hands a stroke to the key intake when it has a key code.
TEST_P(TerminalKeys, ReachTheKeyIntakeAsTheWindowsWould) {
  const TerminalKeyCase& key = GetParam();
  // Translation only turns the terminal's report into a code and modifiers. Nothing reaches the
  // intake until key_stroke is called.
  const KeyStroke stroke = translate_terminal_key(key.key, key.is_key_code, key.key_name, key.after_escape);
  // A dropped key is signalled by a zero code, and key_stroke is then never called.
  if (key.events.empty()) {
    EXPECT_EQ(stroke.code, 0) << "nothing the game takes";
    return;
  }
  // One call presses and releases both the key and its modifiers, as the expected event lists
  // show: modifier down, key down, key up, modifier up.
  key_stroke(stroke.code, stroke.modifiers);
  // The vectors compare element by element, so the order of the entries and events matters as well
  // as their content.
  EXPECT_EQ(take_key_entries(), key.entries);
  EXPECT_EQ(take_key_events(), key.events);
  // The modifier pushed for Shift, Ctrl or Alt must be released as well, not only the key itself.
  EXPECT_TRUE(held_keys.empty()) << "every key and modifier went up again";
}

// gtest names may hold only letters, digits and underscores, so only alphanumerics of the
// description are kept. For example, "Ctrl+J: Ctrl+Enter" becomes "CtrlJCtrlEnter".
INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeys, testing::ValuesIn(TERMINAL_KEYS),
                         [](const testing::TestParamInfo<TerminalKeyCase>& key) {
                           std::string name;
                           // The cast to unsigned char keeps std::isalnum defined for bytes above
                           // 127.
                           for (const char* c = key.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Both passes must give the same result: a preceding Escape must not turn Ctrl+C into Alt+Break or
// Ctrl+S into Alt+Pause. SCOPED_TRACE tags each failure with the pass it came from.
TEST(TerminalKeySubstitutes, CtrlCIsBreakAndCtrlSIsPauseWithOrWithoutAnEscapeBefore) {
  for (bool after_escape : {false, true}) {
    SCOPED_TRACE(after_escape);
    reset_key_layer();
    const KeyStroke ctrl_c = translate_terminal_key(3, false, nullptr, after_escape);
    EXPECT_EQ(ctrl_c.code, GAME_BREAK);
    EXPECT_EQ(ctrl_c.modifiers, 0) << "Break is no Alt+Break";
    key_stroke(ctrl_c.code, ctrl_c.modifiers);
    // Break shows up as a stop request in runtime_state; the buffer check below shows it stores no
    // entry.
    EXPECT_EQ(runtime_state.stop_requested.load(), 1);
    const KeyStroke ctrl_s = translate_terminal_key(19, false, nullptr, after_escape);
    EXPECT_EQ(ctrl_s.code, GAME_PAUSE);
    EXPECT_EQ(ctrl_s.modifiers, 0);
    key_stroke(ctrl_s.code, ctrl_s.modifiers);
    // Pause sets the suspended flag instead of storing a key.
    EXPECT_EQ(runtime_state.suspended.load(), 1);
    // The next key only ends the pause.
    const KeyStroke letter = translate_terminal_key('a', false, nullptr, false);
    key_stroke(letter.code, letter.modifiers);
    EXPECT_EQ(runtime_state.suspended.load(), 0);
    // Head equal to tail means the key buffer is empty. Neither Break, Pause, nor the letter that
    // ended the pause left an entry.
    EXPECT_EQ(key_buffer.head.load(), key_buffer.tail.load());
    // Only the three releases are queued; none of the presses appear.
    EXPECT_EQ(take_key_events(), (std::vector<int32_t>{-GAME_BREAK, -GAME_PAUSE, -'a'}));
    // Ctrl+Z is no letter for the game: the front end suspends the process.
    const KeyStroke ctrl_z = translate_terminal_key(26, false, nullptr, after_escape);
    // STROKE_SUSPEND is an instruction for the front end, not a key, so the test never passes it
    // to key_stroke.
    EXPECT_EQ(ctrl_z.code, STROKE_SUSPEND);
    EXPECT_EQ(ctrl_z.modifiers, 0);
  }
}

// Here KEY_BREAK is the ncurses key code, and it must come out as the runtime's Break, GAME_BREAK,
// which then requests a stop like Ctrl+C.
TEST(TerminalKeySubstitutes, TheTerminalsOwnBreakKeyIsBreak) {
  reset_key_layer();
  const KeyStroke stroke = translate_terminal_key(KEY_BREAK, true, nullptr, false);
  EXPECT_EQ(stroke.code, GAME_BREAK);
  key_stroke(stroke.code, stroke.modifiers);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
}

}  // namespace
