/*
 * Puts the key layer back to its start-up state and drains the key buffer and the key event queue
 * as the story thread would read them.
 */
#include "tests/support/key_stores.h"

#include "core/key_codes.h"
#include "core/runtime_state.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "tests/support/fake_front_end.h"

void reset_key_layer(uint32_t keys_down, uint32_t locks_on) {
  // Each StateKey value from Scroll Lock to Num Lock picks its own bit of the two masks.
  for (int key = STATE_KEY_SCROLL_LOCK; key <= STATE_KEY_NUM_LOCK; ++key) {
    fake_set_key_down(StateKey(key), (keys_down >> key) & 1);
    fake_set_lock_on(StateKey(key), (locks_on >> key) & 1);
  }
  held_keys.clear();
  runtime_state.suspended = 0;
  runtime_state.event_pending = 0;
  runtime_state.stop_requested = 0;
  init_keyboard();
}

std::vector<KeyEntry> take_key_entries() {
  std::vector<KeyEntry> entries;
  uint16_t head = key_buffer.head.load();
  while (head != key_buffer.tail.load()) {
    // Each entry is two slots, at head - 30 and head - 29, and head steps by 2 and wraps from 62
    // to 30. So head 60 reads slots 30 and 31, then becomes 30.
    entries.emplace_back(key_buffer.slots[head - 30].load(), key_buffer.slots[head - 29].load());
    head = head + 2 == 62 ? 30 : head + 2;
  }
  // Head is stored only after the loop, which consumes every entry read, including any that
  // arrived while draining.
  key_buffer.head = head;
  return entries;
}

std::vector<int32_t> take_key_events() {
  std::vector<int32_t> events;
  while (int32_t code = read_key_event()) events.push_back(code);
  return events;
}
