/*
 * Builds a front end whose callbacks write to file-scope state. The callbacks record message
 * boxes, count frames and full-screen steps, and read key and lock states that tests set. The
 * setter and getter functions below are how tests reach that same state. Everything is atomic or
 * under record_lock, so it can be read from another thread.
 */
#include "tests/support/fake_front_end.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

#include "platform/platform.h"

namespace {

// One flag per StateKey value, used directly as the index.
std::atomic<bool> keys_down[16];
std::atomic<bool> locks_on[16];
std::atomic<uint64_t> frames_ready{0};
constexpr size_t TIMES_KEPT = 64;
// Only the first TIMES_KEPT frame times are stored; frames_ready keeps counting past that.
std::atomic<uint64_t> frame_times[TIMES_KEPT];
std::atomic<uint64_t> full_screen_steps{0};

std::mutex record_lock;
std::vector<RecordedBox> boxes;
std::atomic<int> box_answer{MESSAGE_BOX_RESULT_YES};

MessageBoxResult record_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  std::lock_guard lock(record_lock);
  boxes.push_back({text, caption, style});
  // The answer is read at each call, so a new answer applies to the boxes that follow.
  return MessageBoxResult(box_answer.load());
}

bool key_down_now(StateKey key) { return keys_down[key]; }

uint32_t locks_on_now() {
  uint32_t on = 0;
  // Bit `key` is set for each lock that is on.
  for (size_t key = 0; key < std::size(locks_on); ++key)
    if (locks_on[key]) on |= 1u << key;
  return on;
}

}  // namespace

FrontEnd fake_front_end() {
  FrontEnd fake;
  fake.frame_ready = [] {
    // The atomic post-increment gives each call its own slot, even when calls overlap.
    const uint64_t index = frames_ready++;
    if (index < TIMES_KEPT) frame_times[index] = platform_clock_ms();
  };
  fake.message_box = record_box;
  fake.step_full_screen = [] { ++full_screen_steps; };
  fake.key_down = key_down_now;
  fake.locks_on = locks_on_now;
  return fake;
}

void fake_set_key_down(StateKey key, bool down) { keys_down[key] = down; }
void fake_set_lock_on(StateKey key, bool on) { locks_on[key] = on; }

void fake_set_message_box_answer(MessageBoxResult answer) { box_answer = answer; }
std::vector<RecordedBox> fake_message_boxes() {
  std::lock_guard lock(record_lock);
  return boxes;
}

uint64_t fake_frame_ready_count() { return frames_ready; }
std::vector<uint64_t> fake_frame_ready_times() {
  std::vector<uint64_t> times;
  // Reads no more slots than were written: at most 64.
  for (uint64_t i = 0; i < std::min<uint64_t>(frames_ready, TIMES_KEPT); ++i) times.push_back(frame_times[i]);
  return times;
}
uint64_t fake_full_screen_step_count() { return full_screen_steps; }
