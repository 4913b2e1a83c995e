// Key intake: what a sequence of window-system key events leaves in the key
// buffer, the event queue, the held keys and the status bytes.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "display/presentation.h"
#include "input/key_intake.h"
#include "input/polling.h"
#include "runtime/lifecycle.h"
#include "tests/support/fake_platform.h"
#include "tests/support/key_stores.h"

namespace {

using Entry = KeyEntry;

// Special-key values of the window system.
constexpr int SPECIAL_F1 = 1, SPECIAL_F11 = 11, SPECIAL_INSERT = 108, SPECIAL_NUM_LOCK = 109;
constexpr int SPECIAL_LEFT_SHIFT = 112, SPECIAL_LEFT_CTRL = 114, SPECIAL_LEFT_ALT = 116, SPECIAL_RIGHT_ALT = 117;

class KeyIntake : public testing::Test {
 protected:
  void SetUp() override { reset_key_layer(); }
};

// A tap: press and release with the same modifiers.
void tap_character(uint8_t key, int modifiers = 0) {
  on_character_key(key, true, modifiers);
  on_character_key(key, false, modifiers);
}

struct IntakeCase {
  const char* name;
  std::vector<int> specials_held;  // pressed first and left down
  uint8_t character;               // then this character key is pressed
  int modifiers;                   // with these window-system modifier bits
  std::vector<Entry> entries;      // what the key buffer holds afterwards
  int32_t event;                   // the character key's press in the event queue
};

TEST_F(KeyIntake, CharacterKeysAreTranslatedThroughTheHeldModifiers) {
  const IntakeCase cases[] = {
      {"a", {}, 'a', 0, {{'a', 30}}, 'a'},
      {"Shift+a", {SPECIAL_LEFT_SHIFT}, 'A', MODIFIER_SHIFT, {{'A', 30}}, 'A'},
      {"Ctrl+A", {SPECIAL_LEFT_CTRL}, 1, MODIFIER_CTRL, {{1, 30}}, 'a'},
      {"Ctrl+Shift+A", {SPECIAL_LEFT_CTRL, SPECIAL_LEFT_SHIFT}, 1, MODIFIER_CTRL | MODIFIER_SHIFT, {{1, 30}}, 'A'},
      {"Ctrl+Enter as line feed", {SPECIAL_LEFT_CTRL}, 10, MODIFIER_CTRL, {{10, 28}}, 13},
      {"Ctrl+M is the letter, not Enter", {SPECIAL_LEFT_CTRL}, 13, MODIFIER_CTRL, {{13, 50}}, 'm'},
      {"Ctrl+H is the letter, not Backspace", {SPECIAL_LEFT_CTRL}, 8, MODIFIER_CTRL, {{8, 35}}, 'h'},
      {"Ctrl+[", {SPECIAL_LEFT_CTRL}, '[', MODIFIER_CTRL, {{27, 26}}, '['},
      {"Ctrl+2", {SPECIAL_LEFT_CTRL}, '2', MODIFIER_CTRL, {{0, 0x03}}, '2'},
      {"Ctrl+1 buffers nothing", {SPECIAL_LEFT_CTRL}, '1', MODIFIER_CTRL, {}, '1'},
      {"Alt+A", {SPECIAL_LEFT_ALT}, 'a', MODIFIER_ALT, {{0, 0x1E}}, 'a'},
      {"Alt+1", {SPECIAL_RIGHT_ALT}, '1', MODIFIER_ALT, {{0, 0x78}}, '1'},
      {"Alt+=", {SPECIAL_LEFT_ALT}, '=', MODIFIER_ALT, {{0, 0x83}}, '='},
      {"Alt+,", {SPECIAL_LEFT_ALT}, ',', MODIFIER_ALT, {{0, 0x33}}, ','},
      {"Alt+Backspace", {SPECIAL_LEFT_ALT}, 8, MODIFIER_ALT, {{0, 0x0E}}, 8},
      {"Alt+Space buffers nothing", {SPECIAL_LEFT_ALT}, ' ', MODIFIER_ALT, {}, ' '},
      {"Alt+Esc buffers nothing", {SPECIAL_LEFT_ALT}, 27, MODIFIER_ALT, {}, 27},
      {"Delete", {}, 127, 0, {{0, 0x53}}, 0x5300},
      {"Backspace", {}, 8, 0, {{8, 14}}, 8},
      {"character 0", {}, 0, 0, {{0, 0}}, KEY_NUL},
      {"a character without a scan code", {}, 200, 0, {{200, 0}}, 200},
  };
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int special : c.specials_held) on_special_key(special, true);
    take_key_events();
    on_character_key(c.character, true, c.modifiers);
    EXPECT_EQ(take_key_entries(), c.entries);
    EXPECT_EQ(take_key_events(), std::vector<int32_t>{c.event});
    on_character_key(c.character, false, c.modifiers);
    EXPECT_EQ(take_key_events(), std::vector<int32_t>{-c.event});
    EXPECT_TRUE(take_key_entries().empty()) << "a release never buffers";
  }
}

struct SpecialCase {
  const char* name;
  std::vector<int> specials;  // all pressed in order; the last is the key
  Entry entry;
  int32_t event;
};

TEST_F(KeyIntake, SpecialKeysBufferTheirExtendedCodes) {
  const SpecialCase cases[] = {
      {"F1", {SPECIAL_F1}, {0, 0x3B}, 0x3B00},
      {"Shift+F1", {SPECIAL_LEFT_SHIFT, SPECIAL_F1}, {0, 0x54}, 0x3B00},
      {"Ctrl+F1", {SPECIAL_LEFT_CTRL, SPECIAL_F1}, {0, 0x5E}, 0x3B00},
      {"Alt+F10", {SPECIAL_LEFT_ALT, 10}, {0, 0x71}, 0x4400},
      {"F11", {SPECIAL_F11}, {0, 0x85}, 0x8500},
      {"Shift+F11", {SPECIAL_LEFT_SHIFT, SPECIAL_F11}, {0, 0x85}, 0x8500},
      {"Alt+F12", {SPECIAL_LEFT_ALT, 12}, {0, 0x8C}, 0x8600},
      {"Left", {100}, {0, 0x4B}, 0x4B00},
      {"Ctrl+Up", {SPECIAL_LEFT_CTRL, 101}, {0, 0x8D}, 0x4800},
      {"Alt+Down", {SPECIAL_LEFT_ALT, 103}, {0, 0xA0}, 0x5000},
      {"Page Down", {105}, {0, 0x51}, 0x5100},
      {"Ctrl+Home", {SPECIAL_LEFT_CTRL, 106}, {0, 0x77}, 0x4700},
      {"End", {107}, {0, 0x4F}, 0x4F00},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int special : c.specials) on_special_key(special, true);
    EXPECT_EQ(take_key_entries(), std::vector<Entry>{c.entry});
    EXPECT_EQ(take_key_events().back(), c.event);
  }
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

TEST_F(KeyIntake, ShiftTabFromTheWindowWatchIsTabWithShift) {
  on_special_key(SPECIAL_LEFT_SHIFT, true);
  on_extra_key(PLATFORM_EXTRA_SHIFT_TAB, true);
  on_extra_key(PLATFORM_EXTRA_SHIFT_TAB, false);
  EXPECT_EQ(take_key_entries(), (std::vector<Entry>{{0, 0x0F}}));
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{KEY_LEFT_SHIFT, 9, -9}));
}

TEST_F(KeyIntake, UnknownSpecialKeysAreIgnoredEntirely) {
  on_special_key(SPECIAL_NUM_LOCK, true);
  on_special_key(SPECIAL_NUM_LOCK, false);
  on_special_key(-1, true);
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_TRUE(take_key_events().empty());
  EXPECT_TRUE(held_keys.empty());
}

TEST_F(KeyIntake, TheSixteenthKeyIsLostFromTheBufferButStillQueued) {
  for (int i = 0; i < 16; ++i) tap_character(uint8_t('a' + i));
  std::vector<Entry> entries = take_key_entries();
  ASSERT_EQ(entries.size(), 15u);
  EXPECT_EQ(entries.front(), Entry('a', 30));
  EXPECT_EQ(entries.back().first, 'a' + 14);
  std::vector<int32_t> events = take_key_events();
  ASSERT_EQ(events.size(), 32u);
  EXPECT_EQ(events[30], 'a' + 15);
  // With room again, the next key is buffered.
  tap_character('z');
  EXPECT_EQ(take_key_entries(), (std::vector<Entry>{{'z', 44}}));
}

TEST_F(KeyIntake, AFullEventQueueDropsItsOldestEvent) {
  for (int32_t code = 1; code <= KEY_EVENT_QUEUE_SIZE + 10; ++code) push_key_event(code);
  std::vector<int32_t> events = take_key_events();
  ASSERT_EQ(events.size(), size_t(KEY_EVENT_QUEUE_SIZE - 1));
  EXPECT_EQ(events.front(), 12);
  EXPECT_EQ(events.back(), KEY_EVENT_QUEUE_SIZE + 10);
}

TEST_F(KeyIntake, PauseHoldsTheStoryAndTheNextPressIsSwallowed) {
  on_extra_key(PLATFORM_EXTRA_PAUSE, true);
  EXPECT_EQ(runtime_state.suspended.load(), 1);
  EXPECT_EQ(runtime_state.event_pending.load(), 1);
  on_extra_key(PLATFORM_EXTRA_PAUSE, false);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-KEY_PAUSE});

  tap_character('x');
  EXPECT_EQ(runtime_state.suspended.load(), 0);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-'x'}) << "the press that ends the pause is swallowed";
  EXPECT_TRUE(take_key_entries().empty());

  tap_character('y');
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{'y', -'y'}));
}

TEST_F(KeyIntake, BreakAndCtrlScrollLockStopTheProgram) {
  on_extra_key(PLATFORM_EXTRA_BREAK, true);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_TRUE(take_key_events().empty());
  on_extra_key(PLATFORM_EXTRA_BREAK, false);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-KEY_BREAK});

  SetUp();
  key_down(KEY_LEFT_CTRL);
  key_down(KEY_SCROLL_LOCK);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON));
}

TEST_F(KeyIntake, CtrlNumLockPauses) {
  key_down(KEY_RIGHT_CTRL);
  key_down(KEY_NUM_LOCK);
  EXPECT_EQ(runtime_state.suspended.load(), 1);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{KEY_RIGHT_CTRL});
}

TEST_F(KeyIntake, FiveAltEntersCycleThroughTheFullScreenModesBackToTheWindow) {
  struct Mode {
    int32_t mode, smooth;
  };
  const Mode expected[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
  on_special_key(SPECIAL_LEFT_ALT, true);
  take_key_events();
  for (const Mode& step : expected) {
    full_screen_state.fullscreen_changed = 0;
    on_character_key(13, true, MODIFIER_ALT);
    on_character_key(13, false, MODIFIER_ALT);
    EXPECT_EQ(full_screen_state.fullscreen_changed.load(), 1);
    // The presentation carries the request out before the next press.
    if (full_screen_state.fullscreen_request.load() != -1) {
      full_screen_state.fullscreen_mode = full_screen_state.fullscreen_request.load();
      full_screen_state.fullscreen_request = -1;
    }
    EXPECT_EQ(full_screen_state.fullscreen_mode.load(), step.mode);
    EXPECT_EQ(full_screen_state.fullscreen_smooth.load(), step.smooth);
  }
  EXPECT_TRUE(take_key_entries().empty());
  std::vector<int32_t> releases(6, -13);
  EXPECT_EQ(take_key_events(), releases) << "only the releases are queued";
}

TEST_F(KeyIntake, AltEnterWhileARequestIsPendingStepsFromTheRequest) {
  full_screen_state.fullscreen_request = 1;
  full_screen_state.fullscreen_smooth = 1;
  step_fullscreen_request();
  EXPECT_EQ(full_screen_state.fullscreen_request.load(), 2);
  EXPECT_EQ(full_screen_state.fullscreen_smooth.load(), 0);
}

TEST_F(KeyIntake, AnAutoRepeatedInsertGivesAnEntryPerRepeatAndTogglesInsertModeOnce) {
  for (int repeat = 0; repeat < 3; ++repeat) on_special_key(SPECIAL_INSERT, true);
  EXPECT_EQ(take_key_entries(), std::vector<Entry>(3, {0, 0x52}));
  EXPECT_EQ(take_key_events(), std::vector<int32_t>(3, 0x5200));
  EXPECT_TRUE(is_key_held(KEY_INSERT_MODE_ON));
  EXPECT_EQ(keyboard_status[0].load() & 0x80, 0x80);
  on_special_key(SPECIAL_INSERT, false);
  EXPECT_EQ(keyboard_status[1].load() & 0x80, 0) << "Insert key no longer held";

  on_special_key(SPECIAL_INSERT, true);
  EXPECT_FALSE(is_key_held(KEY_INSERT_MODE_ON)) << "a fresh press toggles back";
  on_special_key(SPECIAL_INSERT, false);

  on_special_key(SPECIAL_LEFT_SHIFT, true);
  on_special_key(SPECIAL_INSERT, true);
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
  on_special_key(SPECIAL_LEFT_SHIFT, true);
  on_special_key(SPECIAL_RIGHT_ALT, true);
  on_special_key(115, true);  // right Ctrl
  EXPECT_EQ(keyboard_status[0].load(), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(keyboard_status[1].load(), 0x00);
  EXPECT_EQ(keyboard_status[2].load(), 0x10 | 0x01 | 0x02);
  on_special_key(SPECIAL_RIGHT_ALT, false);
  on_special_key(115, false);
  on_special_key(SPECIAL_LEFT_CTRL, true);
  on_special_key(SPECIAL_LEFT_ALT, true);
  EXPECT_EQ(keyboard_status[0].load(), 0x02 | 0x04 | 0x08);
  EXPECT_EQ(keyboard_status[1].load(), 0x01 | 0x02);
  EXPECT_EQ(keyboard_status[2].load(), 0x10);
}

TEST_F(KeyIntake, ReleasingAKeyThatIsNotHeldOnlyQueuesTheRelease) {
  on_character_key('q', false, 0);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{-'q'});
  EXPECT_TRUE(held_keys.empty());
}

TEST_F(KeyIntake, HeldKeysKeepOrderOfArrivalWithoutDuplicates) {
  on_special_key(SPECIAL_LEFT_SHIFT, true);
  on_character_key('A', true, MODIFIER_SHIFT);
  on_character_key('A', true, MODIFIER_SHIFT);
  on_special_key(SPECIAL_LEFT_CTRL, true);
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, 'A', KEY_LEFT_CTRL}));
  on_character_key('A', false, MODIFIER_SHIFT);
  EXPECT_EQ(held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, KEY_LEFT_CTRL}));
}

TEST_F(KeyIntake, InitKeyboardTakesTheStartStateWithoutQueueingIt) {
  tap_character('a');
  fake_set_lock_on(PLATFORM_KEY_SCROLL_LOCK, true);
  fake_set_lock_on(PLATFORM_KEY_CAPS_LOCK, true);
  fake_set_key_down(PLATFORM_KEY_LEFT_SHIFT, true);
  fake_set_key_down(PLATFORM_KEY_RIGHT_ALT, true);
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

// A game started from a Ctrl+Alt desktop shortcut with Num Lock on, or with
// the Scroll Lock key down: the start state is held, not pressed.
TEST_F(KeyIntake, InitKeyboardNeverTakesTheStartStateForPauseOrBreak) {
  fake_set_key_down(PLATFORM_KEY_LEFT_CTRL, true);
  fake_set_key_down(PLATFORM_KEY_LEFT_ALT, true);
  fake_set_key_down(PLATFORM_KEY_SCROLL_LOCK, true);
  fake_set_lock_on(PLATFORM_KEY_NUM_LOCK, true);
  held_keys.clear();
  init_keyboard();
  EXPECT_EQ(runtime_state.suspended.load(), 0) << "not paused";
  EXPECT_EQ(runtime_state.event_pending.load(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0) << "not stopped";
  EXPECT_TRUE(is_key_held(KEY_NUM_LOCK));
  EXPECT_FALSE(is_key_held(KEY_SCROLL_LOCK_ON)) << "the key held is no toggle";
  EXPECT_EQ(keyboard_status[0].load(), 0x04 | 0x08 | 0x20);
  // The player's first key is a key, not the end of a pause.
  tap_character('l');
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{'l', -'l'}));
}

// Focus leaves with Alt and Ctrl held and they are let go elsewhere: the game
// lets go of them too, with release events, so Enter is Enter again and Num
// Lock is no Pause. Coming back, the modifiers are read afresh, unannounced.
TEST_F(KeyIntake, FocusLossReleasesEveryHeldKeyAndFocusReadsTheModifiersAgain) {
  fake_set_lock_on(PLATFORM_KEY_CAPS_LOCK, true);
  sync_lock_keys();
  on_special_key(SPECIAL_LEFT_ALT, true);
  on_special_key(SPECIAL_LEFT_CTRL, true);
  on_character_key('x', true, MODIFIER_ALT | MODIFIER_CTRL);
  take_key_events();
  take_key_entries();

  on_focus_change(false);
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{-KEY_LEFT_ALT, -KEY_LEFT_CTRL, -'x'}));
  EXPECT_EQ(held_keys, std::vector<int32_t>{KEY_CAPS_LOCK}) << "a lock state is no key held";
  EXPECT_EQ(keyboard_status[0].load(), 0x40);

  on_character_key(13, true, 0);
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{13}) << "Enter, not Alt+Enter";
  EXPECT_EQ(full_screen_state.fullscreen_request.load(), -1);
  on_character_key(13, false, 0);
  take_key_events();
  take_key_entries();

  fake_set_key_down(PLATFORM_KEY_RIGHT_SHIFT, true);
  on_focus_change(true);
  EXPECT_TRUE(is_key_held(KEY_RIGHT_SHIFT));
  EXPECT_EQ(keyboard_status[0].load(), 0x01 | 0x40);
  EXPECT_TRUE(take_key_events().empty());
  EXPECT_TRUE(take_key_entries().empty());
}

TEST_F(KeyIntake, LockChangesReachTheQueueAsPressesAndReleases) {
  fake_set_lock_on(PLATFORM_KEY_CAPS_LOCK, true);
  sync_lock_keys();
  sync_lock_keys();
  EXPECT_EQ(take_key_events(), std::vector<int32_t>{KEY_CAPS_LOCK});
  EXPECT_TRUE(take_key_entries().empty());
  EXPECT_EQ(keyboard_status[0].load() & 0x40, 0x40);

  fake_set_lock_on(PLATFORM_KEY_CAPS_LOCK, false);
  fake_set_lock_on(PLATFORM_KEY_NUM_LOCK, true);
  fake_set_lock_on(PLATFORM_KEY_SCROLL_LOCK, true);
  sync_lock_keys();
  EXPECT_EQ(take_key_events(), (std::vector<int32_t>{-KEY_CAPS_LOCK, KEY_NUM_LOCK}));
  EXPECT_TRUE(is_key_held(KEY_SCROLL_LOCK_ON));
  EXPECT_EQ(keyboard_status[0].load(), 0x10 | 0x20);
}

// The window thread and the main-loop thread produce at once while the story
// thread consumes: nothing is lost, duplicated or torn (run under TSan too).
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
  std::thread window([] {
    for (int i = 0; i < TAPS; ++i) tap_character(uint8_t('a' + i % 26));
  });
  std::thread main_loop([] {
    for (int i = 0; i < LOCK_FLIPS; ++i) {
      fake_set_lock_on(PLATFORM_KEY_NUM_LOCK, i % 2 == 0);
      sync_lock_keys();
    }
  });
  window.join();
  main_loop.join();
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

// With the queue overflowing, the producer's drop and the consumer's read
// both move the read index; events still come out once each and in order.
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
  EXPECT_EQ(consumed.back(), PUSHES);
}

}  // namespace
