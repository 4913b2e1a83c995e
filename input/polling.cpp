// The story thread's side of the keyboard (the read ends of both key rings)
// and its sense of time: the time base, the time of day and the rate limiter.
#include "input/polling.h"

#include <atomic>
#include <cmath>

#include "console/text_screen.h"
#include "core/errors.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "display/transcript.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling_internal.h"
#include "input/typed_line.h"
#include "platform/platform.h"

uint32_t base_clock = 0;
uint32_t base_day_ms = 0;
double last_pass_ms = 0;

namespace {

constexpr double TICKS_PER_SECOND = 18.2;
constexpr double LONGEST_PERIOD_MS = 60000;
constexpr double LATE_PASS_TOLERANCE_MS = 32;
constexpr int32_t SLICED_WAIT_MS = 10;

// Counts what may end a wait of the story thread: key events and events for
// the statement hook.
std::atomic<uint32_t> input_events{0};

// Where the event queue's read index stood at the last two key polls (the
// entry drain polls twice for each event it takes). Story thread only.
uint32_t events_read_at_poll[2] = {0, 0};

// Keys read so far, and how many had been read when the last key wait was
// told of (-1: another wait came since). A wait loop comes back to its wait
// after every time-out and every release, and is told of once. Story thread.
uint32_t keys_read = 0;
int64_t keys_read_at_told_wait = -1;

void sleep_for_input(uint32_t mark, uint32_t timeout_ms) {
  if (runtime_state.event_pending.load()) return;  // the hook serves it at the end of the statement
  platform_wait_while_equal(input_events, mark, timeout_ms);
}

}  // namespace

uint32_t input_mark() { return input_events.load(); }

void wait_for_input_after(uint32_t mark, uint32_t timeout_ms) {
  if (runtime_state.event_pending.load()) return;
  if (keys_read_at_told_wait != int64_t(keys_read)) announce_input_wait(INPUT_WAIT_KEY);
  sleep_for_input(mark, timeout_ms);
}

void announce_input_wait(InputWait wait) {
  keys_read_at_told_wait = wait == INPUT_WAIT_KEY ? int64_t(keys_read) : -1;
  transcript_note_wait(wait);
  if (front_end.input_wanted == nullptr) return;
  // The front end reads the newest frame: it must hold the page as it is now.
  const bool automatic = auto_display_mode() != 0;
  display_now();
  if (automatic) enable_auto_display();
  front_end.input_wanted(wait);
}

void wake_input_waits() {
  input_events.fetch_add(1);
  platform_wake_waiters(input_events);
}

StringValue* read_key() {
  if (error_pending()) return new_string(0, true);
  uint16_t head = key_buffer.head.load(std::memory_order_relaxed);
  // The zero-length sleep is only a yield while a key waits or key events
  // waiting are being taken (the command line's entry drain), so typed-ahead
  // keys are taken at once. Otherwise it is a nap, also while events wait
  // that no one takes: an information screen reads keys only, and the
  // releases queued behind its last key would make it spin a core.
  const uint32_t events_read = key_event_queue.read_index.load(std::memory_order_relaxed);
  const bool events_taken = events_read != events_read_at_poll[0] &&
                            events_read != key_event_queue.write_index.load(std::memory_order_acquire);
  events_read_at_poll[0] = events_read_at_poll[1];
  events_read_at_poll[1] = events_read;
  if (head != key_buffer.tail.load(std::memory_order_acquire) || events_taken) platform_yield();
  else platform_sleep_ms(0);
  StringValue* text = new_string(2, true);
  if (head == key_buffer.tail.load(std::memory_order_acquire)) {
    text->length = 0;
    return text;
  }
  uint8_t character = key_buffer.slots[head - KEY_BUFFER_FIRST].load(std::memory_order_relaxed);
  uint8_t scan = key_buffer.slots[head - KEY_BUFFER_FIRST + 1].load(std::memory_order_relaxed);
  text->bytes[0] = character;
  text->bytes[1] = scan;
  // A character, the character 0 (entry 0, 0), or byte 0 and the extended code.
  text->length = (character != 0 || scan == 0) ? 1 : 2;
  ++keys_read;
  // The slot is read before the new head lets the producer reuse it.
  uint16_t next = uint16_t(head + 2 == KEY_BUFFER_END ? KEY_BUFFER_FIRST : head + 2);
  key_buffer.head.store(next, std::memory_order_release);
  return text;
}

int32_t read_key_event() {
  type_rest_of_line();
  uint32_t read = key_event_queue.read_index.load(std::memory_order_acquire);
  for (;;) {
    if (read == key_event_queue.write_index.load(std::memory_order_acquire)) return 0;
    int32_t code = key_event_queue.entries[read & KEY_EVENT_MASK].load(std::memory_order_relaxed);
    // A compare-exchange: an entry goes to one reader only, whichever thread
    // reads.
    if (key_event_queue.read_index.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel,
                                                         std::memory_order_acquire))
      return code;
  }
}

uint32_t key_events_waiting() {
  return key_event_queue.write_index.load(std::memory_order_acquire) -
         key_event_queue.read_index.load(std::memory_order_acquire);
}

void init_timer_base() {
  int64_t calendar = platform_calendar_seconds();
  if (calendar == -1) {
    calendar = 0;
  } else {
    // Start on the edge of a wall-clock second, so milliseconds count true.
    calendar = platform_wait_for_calendar_second_after(calendar);
    if (calendar == -1) calendar = 0;
  }
  base_clock = uint32_t(platform_clock_ms());
  int hour = 0, minute = 0, second = 0;
  if (platform_local_time(calendar, &hour, &minute, &second))
    base_day_ms = uint32_t((hour * 3600 + minute * 60 + second) * 1000);
  else base_day_ms = 0;
}

double timer_seconds(std::optional<double> accuracy) {
  if (error_pending()) return 0;
  uint32_t ms = uint32_t(platform_clock_ms()) - base_clock + base_day_ms;
  ms %= DAY_MS;
  double t = ms / 1000.0;
  double factor = TICKS_PER_SECOND;
  if (accuracy) {
    if (*accuracy <= 0) {
      raise_error(5);
      return 0;
    }
    factor = 1 / *accuracy;
  }
  // nearbyint rounds half to even in the default rounding mode.
  t = std::nearbyint(t * factor) / factor;
  if (!accuracy) t = double(float(t));
  return t;
}

double seconds_since_start_day() {
  if (error_pending()) return 0;
  // 64-bit and never reduced by a day: continuous across midnight.
  const uint64_t ms = platform_clock_ms() - uint64_t(base_clock) + uint64_t(base_day_ms);
  return double(ms) / 1000.0;
}

void limit_rate(double passes_per_second) {
  if (error_pending()) return;
  if (passes_per_second <= 0) {
    raise_error(5);
    return;
  }
  double period = 1000 / passes_per_second;
  if (period > LONGEST_PERIOD_MS) {
    raise_error(5);
    return;
  }
  for (;;) {
    double now = double(platform_clock_ms());
    if (last_pass_ms == 0 || last_pass_ms > now) {
      last_pass_ms = now;
      return;
    }
    double elapsed = now - last_pass_ms;
    if (elapsed == period) {
      last_pass_ms += period;
      return;
    }
    if (elapsed > period) {
      // Up to 32 ms late keeps the schedule; later starts it again from now.
      if (elapsed <= period + LATE_PASS_TOLERANCE_MS) last_pass_ms += period;
      else last_pass_ms = now;
      return;
    }
    int32_t wait = int32_t(period - elapsed);
    if (wait < 1) wait = 1;
    if (wait >= SLICED_WAIT_MS) {
      // A long wait sleeps to the due time in one piece (one wake-up a
      // pass), ended early by an event for the statement hook, which pause,
      // close and errors are served by at once, or by a key.
      const uint32_t mark = input_mark();
      sleep_for_input(mark, uint32_t(std::ceil(period - elapsed)));
      if (runtime_state.event_pending.load()) statement_hook(0);
    } else {
      platform_sleep_ms(uint32_t(wait));
    }
  }
}
