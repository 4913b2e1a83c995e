// Key intake: arbitrary sequences of the front end's key codes pressed and
// released (characters, extended keys, modifiers, locks, Pause and Break),
// key strokes with any modifiers, lock lamps changed, long bursts of one key,
// the story thread's reads of both rings and focus changes, from an arbitrary
// start-up state of modifiers and locks.
// After every step: both ring indices in range and the buffer never past its
// 15 entries nor the queue past 8191; every release queued exactly once and
// its key no longer held; a stroke leaves its key and modifiers up; Pause,
// Break and Alt+Enter do what they are for; the held set free of duplicates
// and of codes the intake cannot make; every lock in step with the front end
// after a lamp change; every entry and event read well formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/front_end.h"
#include "core/runtime_state.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "strings/string_value.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/key_stores.h"

namespace {

constexpr uint16_t KEY_BUFFER_FIRST = 30;
constexpr int KEY_BUFFER_ENTRIES = 15;
constexpr uint32_t EVENT_QUEUE_LIMIT = KEY_EVENT_QUEUE_SIZE - 1;
constexpr int MAX_BURST = 9000;
constexpr int SHORT_BURST = 64;
constexpr uint8_t LONG_BURST_MARKER = 0xA5;

constexpr int32_t EXTENDED_CODES[] = {KEY_F1,   KEY_F2,        KEY_F3,      KEY_F4,    KEY_F5,    KEY_F6,
                                      KEY_F7,   KEY_F8,        KEY_F9,      KEY_F10,   KEY_F11,   KEY_F12,
                                      KEY_HOME, KEY_UP,        KEY_PAGE_UP, KEY_LEFT,  KEY_RIGHT, KEY_END,
                                      KEY_DOWN, KEY_PAGE_DOWN, KEY_INSERT,  KEY_DELETE};
constexpr int32_t MODIFIER_CODES[] = {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL,
                                      KEY_RIGHT_CTRL, KEY_LEFT_ALT,    KEY_RIGHT_ALT};
constexpr int32_t OTHER_CODES[] = {KEY_NUM_LOCK, KEY_CAPS_LOCK, KEY_SCROLL_LOCK, KEY_PAUSE, KEY_BREAK, KEY_NUL};

// The modifier keys as the front end reports them.
constexpr struct {
  StateKey key;
  int32_t code;
} MODIFIERS[] = {{STATE_KEY_LEFT_SHIFT, KEY_LEFT_SHIFT}, {STATE_KEY_RIGHT_SHIFT, KEY_RIGHT_SHIFT},
                 {STATE_KEY_LEFT_CTRL, KEY_LEFT_CTRL},   {STATE_KEY_RIGHT_CTRL, KEY_RIGHT_CTRL},
                 {STATE_KEY_LEFT_ALT, KEY_LEFT_ALT},     {STATE_KEY_RIGHT_ALT, KEY_RIGHT_ALT}};

// Codes a press or release can carry: an extended key is its scan code
// times 256, and a front end may report one the table has no row for.
bool is_key_code(int32_t code) {
  return (code >= 1 && code <= 255) || code == KEY_NUL || (code >= 256 && code <= 65535 && code % 256 == 0) ||
         (code >= KEY_NUM_LOCK && code <= KEY_LEFT_ALT) || code == KEY_PAUSE || code == KEY_BREAK;
}

// A code of the front end's: mostly characters, then every other kind.
int32_t pick_code(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
    case 1: return in.ConsumeIntegral<uint8_t>();
    case 2: return EXTENDED_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(EXTENDED_CODES) - 1)];
    case 3: return MODIFIER_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(MODIFIER_CODES) - 1)];
    case 4: return in.ConsumeIntegralInRange<int32_t>(1, 255) * 256;  // any extended key, listed or not
    default: return OTHER_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(OTHER_CODES) - 1)];
  }
}

struct Rings {
  int entries;
  uint32_t events;
};

Rings rings() {
  const uint16_t head = key_buffer.head.load(), tail = key_buffer.tail.load();
  FUZZ_CHECK(head >= KEY_BUFFER_FIRST && head <= 60 && head % 2 == 0, "buffer head " + std::to_string(head));
  FUZZ_CHECK(tail >= KEY_BUFFER_FIRST && tail <= 60 && tail % 2 == 0, "buffer tail " + std::to_string(tail));
  const int entries = ((tail - head + 32) % 32) / 2;
  const uint32_t events = key_event_queue.write_index.load() - key_event_queue.read_index.load();
  FUZZ_CHECK(entries <= KEY_BUFFER_ENTRIES, "buffer holds " + std::to_string(entries));
  FUZZ_CHECK(events <= EVENT_QUEUE_LIMIT, "queue holds " + std::to_string(events));
  return {entries, events};
}

bool held(int32_t code) { return std::find(held_keys.begin(), held_keys.end(), code) != held_keys.end(); }
bool alt_held() { return held(KEY_LEFT_ALT) || held(KEY_RIGHT_ALT); }

void check_held() {
  std::vector<int32_t> sorted = held_keys;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "a key is held twice");
  for (int32_t code : held_keys)
    FUZZ_CHECK(is_key_code(code) || code == KEY_SCROLL_LOCK_ON || code == KEY_INSERT_MODE_ON,
               "held code " + std::to_string(code) + " is no key");
}

// A release: exactly one more event (none when full: the new one is
// dropped), and the key no longer held.
void expect_release(const Rings& before, int32_t code, const char* what) {
  const Rings after = rings();
  FUZZ_CHECK(after.events == std::min(before.events + 1, EVENT_QUEUE_LIMIT),
             std::string(what) + " release queued " + std::to_string(int64_t(after.events) - before.events));
  FUZZ_CHECK(after.entries == before.entries, std::string(what) + " release touched the buffer");
  FUZZ_CHECK(!held(code == 0 ? KEY_NUL : code), std::string(what) + " still held after its release");
}

// A press: at most one event and at most one entry.
void expect_press(const Rings& before, const char* what) {
  const Rings after = rings();
  FUZZ_CHECK(after.events <= std::min(before.events + 1, EVENT_QUEUE_LIMIT) &&
                 (after.events >= before.events || before.events == EVENT_QUEUE_LIMIT),
             std::string(what) + " press queued oddly");
  FUZZ_CHECK(after.entries <= before.entries + 1 && after.entries >= before.entries,
             std::string(what) + " press buffered oddly");
}

void key_event(FuzzedDataProvider& in, int32_t code) {
  const bool down = in.ConsumeBool();
  const Rings before = rings();
  if (!down) {
    key_up(code);
    expect_release(before, code, "key");
    return;
  }
  const bool paused = runtime_state.suspended.load() != 0;
  const bool alt_enter = !paused && alt_held() && code == 13;
  const uint64_t steps = fake_full_screen_step_count();
  key_down(code);
  expect_press(before, "key");
  if (code == KEY_PAUSE) FUZZ_CHECK(runtime_state.suspended.load() == 1, "Pause did not hold the story");
  if (code == KEY_BREAK) FUZZ_CHECK(runtime_state.stop_requested.load() == 1, "Break did not stop");
  // Pause, Break, the press that ends a pause and Alt+Enter are not the game's.
  if (paused || alt_enter || code == KEY_BREAK || code == KEY_PAUSE)
    FUZZ_CHECK(rings().events == before.events, "a press the game never sees was queued");
  FUZZ_CHECK(fake_full_screen_step_count() == steps + (alt_enter ? 1 : 0),
             alt_enter ? "Alt+Enter took no full-screen step" : "a full-screen step without Alt+Enter");
  if (alt_enter) FUZZ_CHECK(rings().entries == before.entries, "Alt+Enter buffered an entry");
}

// A stroke: its modifiers down, the key down and up, the modifiers up.
// Every release is queued; afterwards neither the key nor a modifier of the
// stroke is held.
void stroke(FuzzedDataProvider& in) {
  const int32_t code = pick_code(in);
  const int modifiers = in.ConsumeIntegralInRange<int>(0, 7);
  const uint32_t keys = 1 + uint32_t(std::popcount(unsigned(modifiers)));
  const Rings before = rings();
  key_stroke(code, modifiers);
  const Rings after = rings();
  FUZZ_CHECK(after.events >= std::min(before.events + keys, EVENT_QUEUE_LIMIT) &&
                 after.events <= std::min(before.events + 2 * keys, EVENT_QUEUE_LIMIT),
             "a stroke of " + std::to_string(keys) + " keys queued " +
                 std::to_string(int64_t(after.events) - before.events) + " events");
  FUZZ_CHECK(after.entries >= before.entries && after.entries <= before.entries + 1,
             "a stroke buffered more than its key");
  FUZZ_CHECK(!held(code == 0 ? KEY_NUL : code), "a stroke's key stays held");
  if (modifiers & MODIFIER_SHIFT) FUZZ_CHECK(!held(KEY_LEFT_SHIFT), "a stroke's Shift stays held");
  if (modifiers & MODIFIER_CTRL) FUZZ_CHECK(!held(KEY_LEFT_CTRL), "a stroke's Ctrl stays held");
  if (modifiers & MODIFIER_ALT) FUZZ_CHECK(!held(KEY_LEFT_ALT), "a stroke's Alt stays held");
}

void lock_change(FuzzedDataProvider& in) {
  constexpr StateKey LOCKS[] = {STATE_KEY_CAPS_LOCK, STATE_KEY_NUM_LOCK, STATE_KEY_SCROLL_LOCK};
  const StateKey lock = LOCKS[in.ConsumeIntegralInRange<int>(0, 2)];
  const bool on = in.ConsumeBool();
  fake_set_lock_on(lock, on);
  const Rings before = rings();
  on_lock_change();
  const Rings after = rings();
  FUZZ_CHECK(after.entries == before.entries, "a lock change buffered an entry");
  // A lock in step with the front end afterwards, whatever came before.
  if (lock == STATE_KEY_CAPS_LOCK) FUZZ_CHECK(held(KEY_CAPS_LOCK) == on, "Caps Lock out of step");
  if (lock == STATE_KEY_NUM_LOCK) FUZZ_CHECK(held(KEY_NUM_LOCK) == on, "Num Lock out of step");
  if (lock == STATE_KEY_SCROLL_LOCK) FUZZ_CHECK(held(KEY_SCROLL_LOCK_ON) == on, "Scroll Lock out of step");
}

// Focus lost: every key under a finger released once, through the release
// path; locks and Insert mode stay. Focus back (with any modifiers the front
// end reports down): those modifiers are held, and no press is queued for
// them.
void focus_change(FuzzedDataProvider& in) {
  const bool focused = in.ConsumeBool();
  const Rings before = rings();
  if (!focused) {
    uint32_t fingers = 0;
    for (int32_t code : held_keys)
      if (code != KEY_NUM_LOCK && code != KEY_CAPS_LOCK && code != KEY_SCROLL_LOCK_ON && code != KEY_INSERT_MODE_ON)
        ++fingers;
    on_focus_change(false);
    const Rings after = rings();
    FUZZ_CHECK(after.events == std::min(before.events + fingers, EVENT_QUEUE_LIMIT),
               "focus loss queued " + std::to_string(int64_t(after.events) - before.events) + " releases for " +
                   std::to_string(fingers) + " held keys");
    for (int32_t code : held_keys)
      FUZZ_CHECK(
          code == KEY_NUM_LOCK || code == KEY_CAPS_LOCK || code == KEY_SCROLL_LOCK_ON || code == KEY_INSERT_MODE_ON,
          "key " + std::to_string(code) + " still held after the focus left");
    return;
  }
  const uint8_t down = in.ConsumeIntegral<uint8_t>();
  for (size_t i = 0; i < std::size(MODIFIERS); ++i) fake_set_key_down(MODIFIERS[i].key, (down >> i) & 1);
  on_focus_change(true);
  const Rings after = rings();
  FUZZ_CHECK(after.entries == before.entries, "focus back buffered an entry");
  FUZZ_CHECK(after.events <= before.events || before.events == EVENT_QUEUE_LIMIT, "focus back queued a press");
  for (const auto& modifier : MODIFIERS)
    FUZZ_CHECK(held(modifier.code) == front_end.key_down(modifier.key), "a modifier out of step after focus back");
}

void read_entry() {
  const Rings before = rings();
  const uint32_t mark = temporaries_mark();
  StringValue* entry = read_key();
  FUZZ_CHECK((entry->length != 0) == (before.entries > 0), "read_key and the buffer disagree");
  FUZZ_CHECK(entry->length >= 0 && entry->length <= 2, "entry of " + std::to_string(entry->length) + " bytes");
  if (entry->length == 2) FUZZ_CHECK(entry->bytes[0] == 0 && entry->bytes[1] != 0, "extended entry malformed");
  release_temporaries(mark);
  FUZZ_CHECK(rings().entries == std::max(before.entries - 1, 0), "read_key took more than one entry");
}

void read_event() {
  const Rings before = rings();
  const int32_t code = read_key_event();
  FUZZ_CHECK((code != 0) == (before.events > 0), "read_key_event and the queue disagree");
  if (code != 0) FUZZ_CHECK(is_key_code(code < 0 ? -code : code), "event " + std::to_string(code) + " is no key");
}

// Bursts long enough to fill the event queue, in this input. One is all an
// input needs: from then on the queue is full and stays so under every step,
// while each costs thousands of key calls.
int long_bursts = 0;

// One key tapped many times: both rings fill up and must hold. Short bursts
// wrap the key buffer; a long one (asked for by a marker byte) fills the
// queue too.
void burst(FuzzedDataProvider& in) {
  const int32_t code = pick_code(in);
  const bool long_burst = long_bursts == 0 && in.ConsumeIntegral<uint8_t>() == LONG_BURST_MARKER;
  if (long_burst) ++long_bursts;
  const int taps = long_burst ? in.ConsumeIntegralInRange<int>(int(EVENT_QUEUE_LIMIT) - 8, MAX_BURST)
                              : in.ConsumeIntegralInRange<int>(1, SHORT_BURST);
  for (int i = 0; i < taps; ++i) {
    key_down(code);
    key_up(code);
  }
  const Rings after = rings();
  FUZZ_CHECK(!held(code == 0 ? KEY_NUL : code), "a tapped key stays held");
  if (taps >= int(EVENT_QUEUE_LIMIT))
    FUZZ_CHECK(after.events == EVENT_QUEUE_LIMIT, "a long burst did not fill the queue");
}

void reset(FuzzedDataProvider& in) {
  const uint16_t down_at_start = in.ConsumeIntegral<uint16_t>();
  reset_key_layer(down_at_start, down_at_start >> 7);
  const Rings start = rings();
  FUZZ_CHECK(start.entries == 0 && start.events == 0, "init_keyboard left something to read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  long_bursts = 0;
  reset(in);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 13)) {
      case 0:
      case 1:
      case 2:
      case 3: key_event(in, pick_code(in)); break;
      case 4: stroke(in); break;
      case 5:
      case 6: lock_change(in); break;
      case 7:
      case 8: read_entry(); break;
      case 9:
      case 10: read_event(); break;
      case 11: burst(in); break;
      case 12: focus_change(in); break;
      default:
        // A modifier pressed or released.
        key_event(in, MODIFIER_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(MODIFIER_CODES) - 1)]);
        break;
    }
    check_held();
  }
  return 0;
}
