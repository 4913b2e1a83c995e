// Key intake: arbitrary sequences of character and special key presses and
// releases with any modifier bits, Pause/Break/Shift+Tab, lock toggles seen
// by the lock sync, long bursts of one key, and the story thread's reads of
// both rings, focus changes, from an arbitrary start-up state of modifiers
// and locks.
// After every step: both ring indices in range and the buffer never past its
// 15 entries nor the queue past 8191; every release queued exactly once and
// its key no longer held; an ignored special key changes nothing; the held
// set free of duplicates and of codes the intake cannot make; every lock in
// step with the platform after a sync; every entry and event read well
// formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime_state.h"
#include "display/presentation.h"
#include "input/key_intake.h"
#include "input/polling.h"
#include "strings/string_value.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_platform.h"
#include "tests/support/key_stores.h"

namespace {

constexpr uint16_t KEY_BUFFER_FIRST = 30;
constexpr int KEY_BUFFER_ENTRIES = 15;
constexpr uint32_t EVENT_QUEUE_LIMIT = KEY_EVENT_QUEUE_SIZE - 1;
constexpr int MAX_BURST = 9000;

// Special-key values of the window system worth trying: every one in the
// intake's table and a few it ignores (Num Lock, keypad Delete, unknown).
constexpr int32_t SPECIAL_VALUES[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  100, 101, 102,
                                      103, 104, 105, 106, 107, 108, 109, 111, 112, 113, 114, 115, 116, 117, 0};
constexpr int MODIFIER_SPECIAL_FIRST = 23;  // the index of 112; 112..117 follow

bool is_extended_code(int32_t code) {
  constexpr int32_t EXTENDED[] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200,
                                  0x4300, 0x4400, 0x8500, 0x8600, 0x4700, 0x4800, 0x4900, 0x4B00,
                                  0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300};
  return std::find(std::begin(EXTENDED), std::end(EXTENDED), code) != std::end(EXTENDED);
}

// Codes a press or release can carry.
bool is_key_code(int32_t code) {
  return (code >= 1 && code <= 255) || code == KEY_NUL || is_extended_code(code) ||
         (code >= KEY_NUM_LOCK && code <= KEY_LEFT_ALT) || code == KEY_PAUSE || code == KEY_BREAK;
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

void check_held() {
  std::vector<int32_t> sorted = held_keys;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "a key is held twice");
  for (int32_t code : held_keys)
    FUZZ_CHECK(is_key_code(code) || code == KEY_SCROLL_LOCK_ON || code == KEY_INSERT_MODE_ON,
               "held code " + std::to_string(code) + " is no key");
}

// A release: exactly one more event (the oldest dropped when full), and the
// key no longer held.
void expect_release(const Rings& before, int32_t code, const char* what) {
  const Rings after = rings();
  FUZZ_CHECK(after.events == std::min(before.events + 1, EVENT_QUEUE_LIMIT),
             std::string(what) + " release queued " + std::to_string(int64_t(after.events) - before.events));
  FUZZ_CHECK(after.entries == before.entries, std::string(what) + " release touched the buffer");
  FUZZ_CHECK(!held(code), std::string(what) + " still held after its release");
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

int32_t character_code(uint8_t key, int modifiers) {
  int32_t code = key;
  if (modifiers & MODIFIER_CTRL) {
    if (code == 10) code = 13;
    else if (code >= 1 && code <= 26) code += (modifiers & MODIFIER_SHIFT) ? 64 : 96;
  }
  if (code == 127) code = 0x5300;
  return code == 0 ? KEY_NUL : code;
}

void character_key(FuzzedDataProvider& in) {
  const uint8_t key = in.ConsumeIntegral<uint8_t>();
  const int modifiers = in.ConsumeIntegralInRange<int>(0, 7);
  const bool down = in.ConsumeBool();
  const Rings before = rings();
  on_character_key(key, down, modifiers);
  if (down) expect_press(before, "character");
  else expect_release(before, character_code(key, modifiers), "character");
}

void special_key(FuzzedDataProvider& in) {
  const bool known = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  const int32_t value = known ? SPECIAL_VALUES[in.ConsumeIntegralInRange<size_t>(0, std::size(SPECIAL_VALUES) - 1)]
                              : in.ConsumeIntegral<int32_t>();
  const bool down = in.ConsumeBool();
  const std::vector<int32_t> held_before = held_keys;
  const Rings before = rings();
  const uint8_t pending_before = runtime_state.suspended.load();
  on_special_key(value, down);
  const bool in_table = (value >= 1 && value <= 12) || (value >= 100 && value <= 108) || (value >= 112 && value <= 117);
  if (!in_table) {
    const Rings after = rings();
    FUZZ_CHECK(after.events == before.events && after.entries == before.entries && held_keys == held_before &&
                   runtime_state.suspended.load() == pending_before,
               "ignored special key " + std::to_string(value) + " changed something");
  } else if (down) {
    expect_press(before, "special");
  } else {
    const Rings after = rings();
    FUZZ_CHECK(after.events == std::min(before.events + 1, EVENT_QUEUE_LIMIT), "special release not queued once");
  }
}

void extra_key(FuzzedDataProvider& in) {
  const PlatformExtraKey key = PlatformExtraKey(in.ConsumeIntegralInRange<int>(0, 2));
  const bool down = in.ConsumeBool();
  const Rings before = rings();
  on_extra_key(key, down);
  const int32_t code = key == PLATFORM_EXTRA_PAUSE ? KEY_PAUSE : key == PLATFORM_EXTRA_BREAK ? KEY_BREAK : 9;
  if (down) {
    expect_press(before, "extra");
    if (key == PLATFORM_EXTRA_PAUSE) FUZZ_CHECK(runtime_state.suspended.load() == 1, "Pause did not hold the story");
    if (key == PLATFORM_EXTRA_BREAK) FUZZ_CHECK(runtime_state.stop_requested.load() == 1, "Break did not stop");
  } else {
    expect_release(before, code, "extra");
  }
}

void lock_toggle(FuzzedDataProvider& in) {
  constexpr PlatformKey LOCKS[] = {PLATFORM_KEY_CAPS_LOCK, PLATFORM_KEY_NUM_LOCK, PLATFORM_KEY_SCROLL_LOCK};
  const PlatformKey lock = LOCKS[in.ConsumeIntegralInRange<int>(0, 2)];
  const bool on = in.ConsumeBool();
  fake_set_lock_on(lock, on);
  const Rings before = rings();
  sync_lock_keys();
  const Rings after = rings();
  FUZZ_CHECK(after.entries == before.entries, "a lock change buffered an entry");
  // A lock in step with the platform afterwards, whatever came before.
  if (lock == PLATFORM_KEY_CAPS_LOCK) FUZZ_CHECK(held(KEY_CAPS_LOCK) == on, "Caps Lock out of step");
  if (lock == PLATFORM_KEY_NUM_LOCK) FUZZ_CHECK(held(KEY_NUM_LOCK) == on, "Num Lock out of step");
  if (lock == PLATFORM_KEY_SCROLL_LOCK) FUZZ_CHECK(held(KEY_SCROLL_LOCK_ON) == on, "Scroll Lock out of step");
}

// Focus lost: every key under a finger released once, through the release
// path; locks and Insert mode stay. Focus back: the modifiers the platform
// reports down are held, and no press is queued for them.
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
  on_focus_change(true);
  const Rings after = rings();
  FUZZ_CHECK(after.entries == before.entries, "focus back buffered an entry");
  FUZZ_CHECK(after.events <= before.events || before.events == EVENT_QUEUE_LIMIT, "focus back queued a press");
  constexpr struct {
    PlatformKey key;
    int32_t code;
  } MODIFIERS[] = {{PLATFORM_KEY_LEFT_SHIFT, KEY_LEFT_SHIFT}, {PLATFORM_KEY_RIGHT_SHIFT, KEY_RIGHT_SHIFT},
                   {PLATFORM_KEY_LEFT_CTRL, KEY_LEFT_CTRL},   {PLATFORM_KEY_RIGHT_CTRL, KEY_RIGHT_CTRL},
                   {PLATFORM_KEY_LEFT_ALT, KEY_LEFT_ALT},     {PLATFORM_KEY_RIGHT_ALT, KEY_RIGHT_ALT}};
  for (const auto& modifier : MODIFIERS)
    FUZZ_CHECK(held(modifier.code) == platform_key_down(modifier.key), "a modifier out of step after focus back");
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

// One key tapped many times: both rings fill up and must hold.
void burst(FuzzedDataProvider& in) {
  const uint8_t key = in.ConsumeIntegral<uint8_t>();
  const int modifiers = in.ConsumeIntegralInRange<int>(0, 7);
  const int taps = in.ConsumeIntegralInRange<int>(1, MAX_BURST);
  for (int i = 0; i < taps; ++i) {
    on_character_key(key, true, modifiers);
    on_character_key(key, false, modifiers);
  }
  const Rings after = rings();
  FUZZ_CHECK(!held(character_code(key, modifiers)), "a tapped key stays held");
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
  reset(in);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 13)) {
      case 0:
      case 1:
      case 2: character_key(in); break;
      case 3:
      case 4: special_key(in); break;
      case 5: extra_key(in); break;
      case 6: lock_toggle(in); break;
      case 7:
      case 8: read_entry(); break;
      case 9:
      case 10: read_event(); break;
      case 11: burst(in); break;
      case 12: focus_change(in); break;
      default: {
        // A modifier pressed or released as the window system reports it.
        const int32_t value =
            SPECIAL_VALUES[in.ConsumeIntegralInRange<int>(MODIFIER_SPECIAL_FIRST, MODIFIER_SPECIAL_FIRST + 5)];
        const bool down = in.ConsumeBool();
        on_special_key(value, down);
        break;
      }
    }
    check_held();
  }
  return 0;
}
