// Key intake: what a sequence of the front end's key codes leaves in the key
// buffer, the event queue, the held keys and the status bytes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/front_end.h"
#include "core/runtime_state.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "input/typed_line.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/key_stores.h"

namespace {

using Entry = KeyEntry;

class KeyIntake : public testing::Test {
 protected:
  void SetUp() override { reset_key_layer(); }
};

// A tap: press and release.
void tap(int32_t code) {
  key_down(code);
  key_up(code);
}

struct IntakeCase {
  const char* name;
  std::vector<int32_t> held;   // pressed first and left down
  int32_t key;                 // then this key is pressed
  std::vector<Entry> entries;  // what the key buffer holds afterwards
  int32_t event;               // the key's press in the event queue
};

TEST_F(KeyIntake, KeysAreTranslatedThroughTheHeldModifiers) {
  const IntakeCase cases[] = {
      {"a", {}, 'a', {{'a', 30}}, 'a'},
      {"Shift+a", {KEY_LEFT_SHIFT}, 'A', {{'A', 30}}, 'A'},
      {"Ctrl+A", {KEY_LEFT_CTRL}, 'a', {{1, 30}}, 'a'},
      {"Ctrl+Shift+A", {KEY_LEFT_CTRL, KEY_LEFT_SHIFT}, 'A', {{1, 30}}, 'A'},
      {"Ctrl+Enter is a line feed", {KEY_LEFT_CTRL}, 13, {{10, 28}}, 13},
      {"Ctrl+M is the letter, not Enter", {KEY_LEFT_CTRL}, 'm', {{13, 50}}, 'm'},
      {"Ctrl+H is the letter, not Backspace", {KEY_LEFT_CTRL}, 'h', {{8, 35}}, 'h'},
      {"Ctrl+[", {KEY_LEFT_CTRL}, '[', {{27, 26}}, '['},
      {"Ctrl+2", {KEY_LEFT_CTRL}, '2', {{0, 0x03}}, '2'},
      {"Ctrl+1 buffers nothing", {KEY_LEFT_CTRL}, '1', {}, '1'},
      {"Alt+A", {KEY_LEFT_ALT}, 'a', {{0, 0x1E}}, 'a'},
      {"Alt+1", {KEY_RIGHT_ALT}, '1', {{0, 0x78}}, '1'},
      {"Alt+=", {KEY_LEFT_ALT}, '=', {{0, 0x83}}, '='},
      {"Alt+,", {KEY_LEFT_ALT}, ',', {{0, 0x33}}, ','},
      {"Alt+Backspace", {KEY_LEFT_ALT}, 8, {{0, 0x0E}}, 8},
      {"Alt+Space buffers nothing", {KEY_LEFT_ALT}, ' ', {}, ' '},
      {"Alt+Esc buffers nothing", {KEY_LEFT_ALT}, 27, {}, 27},
      {"Tab", {}, 9, {{9, 15}}, 9},
      {"Shift+Tab", {KEY_LEFT_SHIFT}, 9, {{0, 0x0F}}, 9},
      {"Ctrl+Tab", {KEY_RIGHT_CTRL}, 9, {{0, 0x94}}, 9},
      {"Backspace", {}, 8, {{8, 14}}, 8},
      {"character 0", {}, 0, {{0, 0}}, KEY_NUL},
      {"Ctrl+Space's NUL", {KEY_LEFT_CTRL}, KEY_NUL, {{0, 0}}, KEY_NUL},
      {"a character without a scan code", {}, 200, {{200, 0}}, 200},
      {"Delete", {}, KEY_DELETE, {{0, 0x53}}, KEY_DELETE},
      {"F1", {}, KEY_F1, {{0, 0x3B}}, KEY_F1},
      {"Shift+F1", {KEY_LEFT_SHIFT}, KEY_F1, {{0, 0x54}}, KEY_F1},
      {"Ctrl+F1", {KEY_LEFT_CTRL}, KEY_F1, {{0, 0x5E}}, KEY_F1},
      {"Alt+F10", {KEY_LEFT_ALT}, KEY_F10, {{0, 0x71}}, KEY_F10},
      {"F11", {}, KEY_F11, {{0, 0x85}}, KEY_F11},
      {"Shift+F11", {KEY_LEFT_SHIFT}, KEY_F11, {{0, 0x85}}, KEY_F11},
      {"Alt+F12", {KEY_LEFT_ALT}, KEY_F12, {{0, 0x8C}}, KEY_F12},
      {"Ctrl+Up", {KEY_LEFT_CTRL}, KEY_UP, {{0, 0x8D}}, KEY_UP},
      {"Alt+Down", {KEY_LEFT_ALT}, KEY_DOWN, {{0, 0xA0}}, KEY_DOWN},
      {"Ctrl+Home", {KEY_LEFT_CTRL}, KEY_HOME, {{0, 0x77}}, KEY_HOME},
      {"Ctrl+Insert", {KEY_LEFT_CTRL}, KEY_INSERT, {{0, 0x92}}, KEY_INSERT},
      {"Alt+Delete", {KEY_RIGHT_ALT}, KEY_DELETE, {{0, 0xA3}}, KEY_DELETE},
  };
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int32_t code : c.held) key_down(code);
    EXPECT_EQ(take_key_events(), c.held) << "a modifier queues its press";
    EXPECT_TRUE(take_key_entries().empty()) << "a modifier buffers nothing";
    key_down(c.key);
    EXPECT_EQ(take_key_entries(), c.entries);
    EXPECT_EQ(take_key_events(), std::vector<int32_t>{c.event});
    key_up(c.key);
    EXPECT_EQ(take_key_events(), std::vector<int32_t>{-c.event});
    EXPECT_TRUE(take_key_entries().empty()) << "a release never buffers";
  }
}

// Every extended key alone buffers its own scan code as an extended entry.
TEST_F(KeyIntake, EveryExtendedKeyBuffersItsScanCode) {
  const int32_t extended[] = {KEY_F1,    KEY_F2,  KEY_F3,   KEY_F4,        KEY_F5,     KEY_F6,    KEY_F7,      KEY_F8,
                              KEY_F9,    KEY_F10, KEY_F11,  KEY_F12,       KEY_HOME,   KEY_UP,    KEY_PAGE_UP, KEY_LEFT,
                              KEY_RIGHT, KEY_END, KEY_DOWN, KEY_PAGE_DOWN, KEY_INSERT, KEY_DELETE};
  for (int32_t code : extended) {
    SCOPED_TRACE(code);
    tap(code);
    EXPECT_EQ(take_key_entries(), (std::vector<Entry>{{0, code >> 8}}));
    EXPECT_EQ(take_key_events(), (std::vector<int32_t>{code, -code}));
  }
  EXPECT_EQ(held_keys, std::vector<int32_t>{KEY_INSERT_MODE_ON}) << "every key went up; Insert left its mode on";
}

TEST_F(KeyIntake, TheTranslationTableHoldsOnlyTheKeysOfThePcKeyboard) {
  // Rows without a key are all zero: 95 printable characters, four control
  // keys and 22 extended keys are filled in.
  int filled = 0;
  for (const KeyTranslationRow& row : KEY_TRANSLATION_TABLE)
    if (row.scan_code || row.plain || row.shift || row.ctrl || row.alt) ++filled;
  EXPECT_EQ(filled, 95 + 4 + 22);
  for (int character = 'a'; character <= 'z'; ++character) {
    const KeyTranslationRow& lower = KEY_TRANSLATION_TABLE[character];
    const KeyTranslationRow& upper = KEY_TRANSLATION_TABLE[character - 32];
    EXPECT_EQ(lower.scan_code, upper.scan_code) << char(character);
    EXPECT_EQ(lower.ctrl, character - 'a' + 1);
    EXPECT_EQ(upper.ctrl, character - 'a' + 1);
    EXPECT_EQ(lower.alt, lower.scan_code * 256);
  }
  EXPECT_EQ(KEY_TRANSLATION_TABLE['0'].alt, 0x8100);
  EXPECT_EQ(KEY_TRANSLATION_TABLE['@'].ctrl, 0x0300);
  EXPECT_EQ(KEY_TRANSLATION_TABLE['_'].ctrl, 31);
  EXPECT_EQ(KEY_TRANSLATION_TABLE['^'].ctrl, 30);
  EXPECT_EQ(KEY_TRANSLATION_TABLE['/'].scan_code, 53);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[' '].scan_code, 57);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[9].ctrl, 0x9400);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[127].scan_code, 0);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[256 + 0x44].shift, 0x5D00);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[256 + 0x52].ctrl, 0x9200);
  EXPECT_EQ(KEY_TRANSLATION_TABLE[256 + 0x54].plain, 0) << "Shift+F1's code has no row of its own";
}

struct StrokeCase {
  const char* name;
  int32_t key;
  int modifiers;
  std::vector<Entry> entries;
  std::vector<int32_t> events;
};

// A stroke is its modifier keys going down (Ctrl, Alt, Shift), the key down
// and up, and the modifiers up in the reverse order: afterwards nothing is
// held.
TEST_F(KeyIntake, AStrokeHoldsItsModifiersAroundOnePressAndRelease) {
  const StrokeCase cases[] = {
      {"a", 'a', 0, {{'a', 30}}, {'a', -'a'}},
      {"Ctrl+a", 'a', MODIFIER_CTRL, {{1, 30}}, {KEY_LEFT_CTRL, 'a', -'a', -KEY_LEFT_CTRL}},
      {"Shift+F1", KEY_F1, MODIFIER_SHIFT, {{0, 0x54}}, {KEY_LEFT_SHIFT, KEY_F1, -KEY_F1, -KEY_LEFT_SHIFT}},
      {"Ctrl+Alt+Shift+a: the Alt column",
       'a',
       MODIFIER_CTRL | MODIFIER_ALT | MODIFIER_SHIFT,
       {{0, 0x1E}},
       {KEY_LEFT_CTRL, KEY_LEFT_ALT, KEY_LEFT_SHIFT, 'a', -'a', -KEY_LEFT_SHIFT, -KEY_LEFT_ALT, -KEY_LEFT_CTRL}},
      {"Ctrl+Enter", 13, MODIFIER_CTRL, {{10, 28}}, {KEY_LEFT_CTRL, 13, -13, -KEY_LEFT_CTRL}},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    key_stroke(c.key, c.modifiers);
    EXPECT_EQ(take_key_entries(), c.entries);
    EXPECT_EQ(take_key_events(), c.events);
    EXPECT_TRUE(held_keys.empty());
    EXPECT_EQ(keyboard_status[0].load() & 0x0F, 0) << "no modifier left in the status";
  }
}

TEST_F(KeyIntake, TheSixteenthKeyIsLostFromTheBufferButStillQueued) {
  for (int i = 0; i < 16; ++i) tap('a' + i);
  std::vector<Entry> entries = take_key_entries();
  ASSERT_EQ(entries.size(), 15u);
  EXPECT_EQ(entries.front(), Entry('a', 30));
  EXPECT_EQ(entries.back().first, 'a' + 14);
  std::vector<int32_t> events = take_key_events();
  ASSERT_EQ(events.size(), 32u);
  EXPECT_EQ(events[30], 'a' + 15);
  // With room again, the next key is buffered.
  tap('z');
  EXPECT_EQ(take_key_entries(), (std::vector<Entry>{{'z', 44}}));
}

// A paste's start is what the command line shows: a full queue keeps it.
TEST_F(KeyIntake, AFullEventQueueKeepsItsOldestEventsAndDropsTheNew) {
  for (int32_t code = 1; code <= KEY_EVENT_QUEUE_SIZE + 10; ++code) push_key_event(code);
  std::vector<int32_t> events = take_key_events();
  ASSERT_EQ(events.size(), size_t(KEY_EVENT_QUEUE_SIZE - 1));
  EXPECT_EQ(events.front(), 1);
  EXPECT_EQ(events.back(), KEY_EVENT_QUEUE_SIZE - 1);
  push_key_event(-5);  // room again
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-5});
}

TEST_F(KeyIntake, PauseHoldsTheStoryAndTheNextPressIsSwallowed) {
  key_down(KEY_PAUSE);
  EXPECT_EQ(runtime_state.suspended.load(), 1);
  EXPECT_EQ(runtime_state.event_pending.load(), 1);
  key_up(KEY_PAUSE);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-KEY_PAUSE});

  tap('x');
  EXPECT_EQ(runtime_state.suspended.load(), 0);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-'x'}) << "the press that ends the pause is swallowed";
  EXPECT_TRUE(take_key_entries().empty());

  tap('y');
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{'y', -'y'}));
}

// The main loop sleeps until it has something to do: a stop must wake it,
// or the game would not end until its next frame.
TEST_F(KeyIntake, BreakAndCtrlScrollLockStopTheProgramAndWakeTheMainLoop) {
  runtime_state.main_loop_due = 0;
  key_down(KEY_BREAK);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_EQ(runtime_state.main_loop_due.load(), 1u);
  EXPECT_TRUE(take_key_events().empty());
  key_up(KEY_BREAK);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-KEY_BREAK});

  SetUp();
  runtime_state.main_loop_due = 0;
  key_down(KEY_LEFT_CTRL);
  key_down(KEY_SCROLL_LOCK);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_EQ(runtime_state.main_loop_due.load(), 1u);
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON));
}

TEST_F(KeyIntake, CtrlNumLockPauses) {
  key_down(KEY_RIGHT_CTRL);
  key_down(KEY_NUM_LOCK);
  EXPECT_EQ(runtime_state.suspended.load(), 1);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{KEY_RIGHT_CTRL});
}

// Alt+Enter is the front end's: each press is one full-screen step, and the
// game sees only the release.
TEST_F(KeyIntake, EachAltEnterAsksTheFrontEndForOneFullScreenStep) {
  const int32_t alts[] = {KEY_LEFT_ALT, KEY_RIGHT_ALT};
  for (int32_t alt : alts) {
    SCOPED_TRACE(alt);
    SetUp();
    key_down(alt);
    take_key_events();
    const uint64_t steps = fake_full_screen_step_count();
    for (int press = 1; press <= 5; ++press) {
      tap(13);
      EXPECT_EQ(fake_full_screen_step_count(), steps + uint64_t(press));
    }
    EXPECT_TRUE(take_key_entries().empty());
    EXPECT_EQ(take_key_events(), std::vector<int32_t>(5, -13)) << "only the releases are queued";
    key_up(alt);
    tap(13);
    EXPECT_EQ(fake_full_screen_step_count(), steps + 5) << "Enter without Alt";
    EXPECT_EQ(take_key_entries(), (std::vector<Entry>{{13, 28}}));
  }
}

TEST_F(KeyIntake, AltEnterWithoutAFullScreenInTheFrontEndOnlyQueuesTheRelease) {
  const FrontEnd kept = front_end;
  front_end.step_full_screen = nullptr;
  key_stroke(13, MODIFIER_ALT);
  front_end = kept;
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{KEY_LEFT_ALT, -13, -KEY_LEFT_ALT}));
}

TEST_F(KeyIntake, AnAutoRepeatedInsertGivesAnEntryPerRepeatAndTogglesInsertModeOnce) {
  for (int repeat = 0; repeat < 3; ++repeat) key_down(KEY_INSERT);
  EXPECT_EQ(take_key_entries(), std::vector<Entry>(3, {0, 0x52}));
  EXPECT_EQ(take_key_events(), std::vector<int32_t>(3, KEY_INSERT));
  EXPECT_TRUE(is_key_held(KEY_INSERT_MODE_ON));
  EXPECT_EQ(keyboard_status[0].load() & 0x80, 0x80);
  EXPECT_EQ(keyboard_status[1].load() & 0x80, 0x80) << "Insert key held";
  key_up(KEY_INSERT);
  EXPECT_EQ(keyboard_status[1].load() & 0x80, 0) << "Insert key no longer held";

  key_down(KEY_INSERT);
  EXPECT_FALSE(is_key_held(KEY_INSERT_MODE_ON)) << "a fresh press toggles back";
  key_up(KEY_INSERT);

  key_down(KEY_LEFT_SHIFT);
  key_down(KEY_INSERT);
  EXPECT_FALSE(is_key_held(KEY_INSERT_MODE_ON)) << "Shift+Insert does not toggle";
}

TEST_F(KeyIntake, ScrollLockKeyTogglesItsStateOnFreshPressesOnly) {
  key_down(KEY_SCROLL_LOCK);
  key_down(KEY_SCROLL_LOCK);  // repeat
  EXPECT_TRUE(is_key_held(KEY_SCROLL_LOCK_ON));
  EXPECT_EQ(keyboard_status[0].load() & 0x10, 0x10);
  EXPECT_EQ(keyboard_status[1].load() & 0x10, 0x10);
  key_up(KEY_SCROLL_LOCK);
  key_down(KEY_SCROLL_LOCK);
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON));
  EXPECT_EQ(take_key_events(),
            (std::vector<int32_t>{KEY_SCROLL_LOCK, KEY_SCROLL_LOCK, -KEY_SCROLL_LOCK, KEY_SCROLL_LOCK}));
  EXPECT_TRUE(take_key_entries().empty());
}

TEST_F(KeyIntake, StatusBytesMirrorTheHeldModifiers) {
  key_down(KEY_LEFT_SHIFT);
  key_down(KEY_RIGHT_ALT);
  key_down(KEY_RIGHT_CTRL);
  EXPECT_EQ(keyboard_status[0].load(), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(keyboard_status[1].load(), 0x00);
  EXPECT_EQ(keyboard_status[2].load(), 0x10 | 0x01 | 0x02);
  key_up(KEY_RIGHT_ALT);
  key_up(KEY_RIGHT_CTRL);
  key_down(KEY_LEFT_CTRL);
  key_down(KEY_LEFT_ALT);
  EXPECT_EQ(keyboard_status[0].load(), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(keyboard_status[1].load(), 0x01 | 0x02);
  EXPECT_EQ(keyboard_status[2].load(), 0x10);
  key_down(KEY_RIGHT_SHIFT);
  key_up(KEY_LEFT_SHIFT);
  EXPECT_EQ(keyboard_status[0].load(), 0x01 | 0x04 | 0x08);
}

TEST_F(KeyIntake, ReleasingAKeyThatIsNotHeldOnlyQueuesTheRelease) {
  key_up('q');
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-'q'});
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_TRUE(held_keys.empty());
}

TEST_F(KeyIntake, HeldKeysKeepOrderOfArrivalWithoutDuplicates) {
  key_down(KEY_LEFT_SHIFT);
  key_down('A');
  key_down('A');
  key_down(KEY_LEFT_CTRL);
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, 'A', KEY_LEFT_CTRL}));
  key_up('A');
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, KEY_LEFT_CTRL}));
}

TEST_F(KeyIntake, InitKeyboardTakesTheStartStateWithoutQueueingIt) {
  tap('a');
  fake_set_lock_on(STATE_KEY_SCROLL_LOCK, true);
  fake_set_lock_on(STATE_KEY_CAPS_LOCK, true);
  fake_set_key_down(STATE_KEY_LEFT_SHIFT, true);
  fake_set_key_down(STATE_KEY_RIGHT_ALT, true);
  held_keys.clear();
  init_keyboard();
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_SCROLL_LOCK_ON, KEY_LEFT_SHIFT, KEY_RIGHT_ALT, KEY_CAPS_LOCK}));
  EXPECT_EQ(keyboard_status[0].load(), 0x02 | 0x08 | 0x10 | 0x40);
  EXPECT_EQ(keyboard_status[2].load(), 0x10 | 0x02);
  EXPECT_TRUE(take_key_events().empty());
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_EQ(key_buffer.head.load(), 30);
  EXPECT_EQ(key_buffer.tail.load(), 30);
}

// A front end that reports no key states (a terminal) starts with nothing
// held and no lock on.
TEST_F(KeyIntake, InitKeyboardWithoutKeyStatesInTheFrontEndHoldsNothing) {
  fake_set_lock_on(STATE_KEY_CAPS_LOCK, true);
  fake_set_key_down(STATE_KEY_LEFT_SHIFT, true);
  const FrontEnd kept = front_end;
  front_end.key_down = nullptr;
  front_end.locks_on = nullptr;
  held_keys.clear();
  init_keyboard();
  on_lock_change();
  on_focus_change(true);
  front_end = kept;
  EXPECT_TRUE(held_keys.empty());
  EXPECT_EQ(keyboard_status[0].load(), 0);
  EXPECT_TRUE(take_key_events().empty());
}

// A game started from a Ctrl+Alt desktop shortcut with Num Lock on, or with
// the Scroll Lock key down: the start state is held, not pressed.
TEST_F(KeyIntake, InitKeyboardNeverTakesTheStartStateForPauseOrBreak) {
  fake_set_key_down(STATE_KEY_LEFT_CTRL, true);
  fake_set_key_down(STATE_KEY_LEFT_ALT, true);
  fake_set_key_down(STATE_KEY_SCROLL_LOCK, true);
  fake_set_lock_on(STATE_KEY_NUM_LOCK, true);
  held_keys.clear();
  init_keyboard();
  EXPECT_EQ(runtime_state.suspended.load(), 0) << "not paused";
  EXPECT_EQ(runtime_state.event_pending.load(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0) << "not stopped";
  EXPECT_TRUE(is_key_held(KEY_NUM_LOCK));
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON)) << "the key held is no toggle";
  EXPECT_EQ(keyboard_status[0].load(), 0x04 | 0x08 | 0x20);
  // The player's first key is a key, not the end of a pause.
  tap('l');
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{'l', -'l'}));
}

// Focus leaves with Alt and Ctrl held and they are let go elsewhere: the game
// lets go of them too, with release events, so Enter is Enter again and Num
// Lock is no Pause. Coming back, the modifiers are read afresh, unannounced.
TEST_F(KeyIntake, FocusLossReleasesEveryHeldKeyAndFocusReadsTheModifiersAgain) {
  fake_set_lock_on(STATE_KEY_CAPS_LOCK, true);
  on_lock_change();
  key_down(KEY_LEFT_ALT);
  key_down(KEY_LEFT_CTRL);
  key_down('x');
  take_key_events();
  take_key_entries();

  on_focus_change(false);
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{-KEY_LEFT_ALT, -KEY_LEFT_CTRL, -'x'}));
  EXPECT_EQ(held_keys, std::vector<int32_t>{KEY_CAPS_LOCK}) << "a lock state is no key held";
  EXPECT_EQ(keyboard_status[0].load(), 0x40);

  const uint64_t steps = fake_full_screen_step_count();
  key_down(13);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{13}) << "Enter, not Alt+Enter";
  EXPECT_EQ(fake_full_screen_step_count(), steps);
  key_up(13);
  take_key_events();
  take_key_entries();

  fake_set_key_down(STATE_KEY_RIGHT_SHIFT, true);
  on_focus_change(true);
  EXPECT_TRUE(is_key_held(KEY_RIGHT_SHIFT));
  EXPECT_EQ(keyboard_status[0].load(), 0x01 | 0x40);
  EXPECT_TRUE(take_key_events().empty());
  EXPECT_TRUE(take_key_entries().empty());

  fake_set_key_down(STATE_KEY_RIGHT_SHIFT, false);
  fake_set_key_down(STATE_KEY_LEFT_CTRL, true);
  on_focus_change(true);
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_CAPS_LOCK, KEY_LEFT_CTRL})) << "Shift let go while away";
  EXPECT_TRUE(take_key_events().empty());
}

TEST_F(KeyIntake, LockChangesReachTheQueueAsPressesAndReleases) {
  fake_set_lock_on(STATE_KEY_CAPS_LOCK, true);
  on_lock_change();
  on_lock_change();
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{KEY_CAPS_LOCK});
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_EQ(keyboard_status[0].load() & 0x40, 0x40);

  fake_set_lock_on(STATE_KEY_CAPS_LOCK, false);
  fake_set_lock_on(STATE_KEY_NUM_LOCK, true);
  fake_set_lock_on(STATE_KEY_SCROLL_LOCK, true);
  on_lock_change();
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{-KEY_CAPS_LOCK, KEY_NUM_LOCK}));
  EXPECT_TRUE(is_key_held(KEY_SCROLL_LOCK_ON));
  EXPECT_EQ(keyboard_status[0].load(), 0x10 | 0x20);

  fake_set_lock_on(STATE_KEY_SCROLL_LOCK, false);
  on_lock_change();
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON));
  EXPECT_TRUE(take_key_events().empty()) << "the Scroll Lock lamp is a state, not a key";
  EXPECT_EQ(keyboard_status[0].load(), 0x20);
}

// The front end's key thread and its lock-lamp thread produce at once while
// the story thread consumes: nothing is lost, duplicated or torn (run under
// TSan too).
TEST_F(KeyIntake, ProducersOnTwoThreadsAndAConsumerShareTheRingsSafely) {
  constexpr int TAPS = 1500;
  constexpr int LOCK_FLIPS = 400;
  std::atomic<bool> producing{true};
  std::vector<int32_t> consumed;
  std::vector<Entry> entries;
  std::thread consumer([&] {
    auto drain = [&] {
      while (int32_t code = read_key_event()) consumed.push_back(code);
      for (Entry entry : take_key_entries()) entries.push_back(entry);
    };
    while (producing.load()) drain();
    drain();
  });
  std::thread keys([] {
    for (int i = 0; i < TAPS; ++i) tap('a' + i % 26);
  });
  std::thread lamps([] {
    for (int i = 0; i < LOCK_FLIPS; ++i) {
      fake_set_lock_on(STATE_KEY_NUM_LOCK, i % 2 == 0);
      on_lock_change();
    }
  });
  keys.join();
  lamps.join();
  producing = false;
  consumer.join();

  ASSERT_EQ(consumed.size(), size_t(2 * TAPS + LOCK_FLIPS));
  int next_letter = 0, lock_events = 0;
  for (int32_t code : consumed) {
    if (code == KEY_NUM_LOCK || code == -KEY_NUM_LOCK) {
      EXPECT_EQ(code, lock_events % 2 == 0 ? KEY_NUM_LOCK : -KEY_NUM_LOCK);
      ++lock_events;
    } else if (code > 0) {
      EXPECT_EQ(code, 'a' + next_letter % 26);
      ++next_letter;
    }
  }
  EXPECT_EQ(next_letter, TAPS);
  // Buffer entries are whole (character with its own scan code) and in order.
  // Keys pressed while 15 wait are dropped, so two equal neighbours prove a
  // repeated read only when nothing was dropped.
  ASSERT_LE(entries.size(), size_t(TAPS));
  const bool none_dropped = entries.size() == size_t(TAPS);
  int last = -1;
  for (Entry entry : entries) {
    ASSERT_GE(entry.first, 'a');
    ASSERT_LE(entry.first, 'z');
    EXPECT_EQ(entry.second, KEY_TRANSLATION_TABLE[entry.first].scan_code);
    if (last >= 0 && none_dropped) {
      EXPECT_NE(entry.first, last) << "no entry is read twice";
    }
    last = entry.first;
  }
}

// With the queue overflowing while the consumer reads, events still come
// out once each and in order.
TEST_F(KeyIntake, OverflowRacingTheConsumerNeverRepeatsOrReordersEvents) {
  constexpr int32_t PUSHES = 200000;
  std::atomic<bool> producing{true};
  std::vector<int32_t> consumed;
  consumed.reserve(PUSHES);
  std::thread consumer([&] {
    for (;;) {
      bool last_round = !producing.load();
      while (int32_t code = read_key_event()) consumed.push_back(code);
      if (last_round) break;
    }
  });
  for (int32_t code = 1; code <= PUSHES; ++code) push_key_event(code);
  producing = false;
  consumer.join();
  ASSERT_FALSE(consumed.empty());
  for (size_t i = 1; i < consumed.size(); ++i) ASSERT_LT(consumed[i - 1], consumed[i]) << "at " << i;
  EXPECT_GE(consumed.size(), size_t(KEY_EVENT_QUEUE_SIZE - 1)) << "a full queue's events were lost";
  EXPECT_EQ(key_events_waiting(), 0u);
}

// A handed-over line whose strokes outnumber the queue's room is typed whole
// and in order: what did not fit goes in as the game reads, nothing is
// dropped to make room.
TEST_F(KeyIntake, ALineLongerThanTheQueueIsTypedWholeAsTheGameReadsIt) {
  constexpr int LETTERS = 2500;  // with Shift, four events a letter: more than the queue holds
  hand_over_line(std::string(LETTERS, 'A'));
  const std::vector<int32_t> events = take_key_events();
  ASSERT_EQ(events.size(), size_t(4 * LETTERS + 2));
  for (int i = 0; i < LETTERS; ++i) {
    ASSERT_EQ(events[size_t(4 * i + 1)], 'A') << "letter " << i;
    ASSERT_EQ(events[size_t(4 * i + 2)], -'A') << "letter " << i;
  }
  EXPECT_EQ(events[size_t(4 * LETTERS)], 13) << "Enter ends the line";
  EXPECT_EQ(events[size_t(4 * LETTERS + 1)], -13);
  EXPECT_TRUE(take_key_events().empty()) << "nothing is left to type";
}

// A front end's hold (a terminal too small) holds the game as Pause does;
// a pause the player made before the hold outlasts it.
TEST_F(KeyIntake, AHoldIsAPauseThatAPauseMadeBeforeItOutlasts) {
  hold_game();
  EXPECT_TRUE(game_held());
  EXPECT_EQ(runtime_state.event_pending.load(), 1) << "the story comes to the hook to wait";
  release_game();
  EXPECT_FALSE(game_held());

  tap(KEY_PAUSE);
  hold_game();
  release_game();
  EXPECT_TRUE(game_held()) << "the player's pause goes on";
  tap('a');
  EXPECT_FALSE(game_held()) << "the key that ends a pause ends it";
}

}  // namespace
