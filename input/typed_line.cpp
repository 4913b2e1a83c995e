// A handed-over line typed as keys. The key event queue holds 8191 events
// and a stroke makes up to four, so a line longer than about two thousand
// keys goes in as the game reads: the front end's thread types what fits,
// the story thread the rest, one lock keeping the two apart.
#include "input/typed_line.h"

#include <atomic>
#include <mutex>

#include "core/front_end.h"
#include "core/key_codes.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"

namespace {

constexpr int32_t ENTER = 13;
// The most events one key stroke makes (Shift down, key down and up, Shift up).
constexpr uint32_t EVENTS_PER_KEY = 4;

std::mutex typing_lock;
std::vector<TypedKey> typing;  // the keys of the line being typed; guarded by typing_lock
size_t typed = 0;              // how many of them went in; guarded by typing_lock
std::atomic<bool> keys_left{false};
std::atomic<bool> line_waiting{false};  // set by the front end's thread, cleared by the story thread

bool is_letter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

uint32_t key_event_room() {
  const uint32_t waiting = key_event_queue.write_index.load() - key_event_queue.read_index.load();
  return waiting >= uint32_t(KEY_EVENT_QUEUE_SIZE - 1) ? 0 : uint32_t(KEY_EVENT_QUEUE_SIZE - 1) - waiting;
}

// With typing_lock held: a full queue would drop the oldest.
void type_while_room() {
  while (typed < typing.size() && key_event_room() >= EVENTS_PER_KEY) {
    const TypedKey& key = typing[typed++];
    key_stroke(key.code, key.modifiers);
  }
  keys_left.store(typed < typing.size());
}

}  // namespace

std::vector<TypedKey> keys_for_line(std::string_view line) {
  std::vector<TypedKey> keys;
  for (char byte : line) {
    if (byte >= 'A' && byte <= 'Z') keys.push_back({byte, MODIFIER_SHIFT});
    else if (is_letter(byte) || byte == ' ') keys.push_back({byte, 0});
  }
  keys.push_back({ENTER, 0});
  return keys;
}

void hand_over_line(std::string_view line) {
  std::lock_guard lock(typing_lock);
  typing = keys_for_line(line);
  typed = 0;
  type_while_room();
  line_waiting.store(true);
}

bool handed_line_waiting() { return line_waiting.load(); }

void handed_line_taken() { line_waiting.store(false); }

void type_rest_of_line() {
  if (!keys_left.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(typing_lock);
  type_while_room();
}
