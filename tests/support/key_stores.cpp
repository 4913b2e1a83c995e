#include "tests/support/key_stores.h"

#include "input/key_intake.h"
#include "input/polling.h"

std::vector<KeyEntry> take_key_entries() {
  std::vector<KeyEntry> entries;
  uint16_t head = key_buffer.head.load();
  while (head != key_buffer.tail.load()) {
    entries.emplace_back(key_buffer.slots[head - 30].load(), key_buffer.slots[head - 29].load());
    head = head + 2 == 62 ? 30 : head + 2;
  }
  key_buffer.head = head;
  return entries;
}

std::vector<int32_t> take_key_events() {
  std::vector<int32_t> events;
  while (int32_t code = read_key_event()) events.push_back(code);
  return events;
}
