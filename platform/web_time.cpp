// Clock, sleeps and calendar time in the browser (emscripten, pthreads).
//
// Emscripten's own waits are used where they cost nothing: a thread that
// waits on a word sleeps in emscripten_futex_wait (Atomics.wait), which
// wakes only when woken or timed out, while std::atomic::wait there polls
// every few milliseconds. Absolute sleeps are not trusted: this emscripten's
// clock_nanosleep takes an absolute time as a length and would sleep for
// decades, so every sleep is a length, the time left, worked out here.
//
// A test build (NIGHTLEDGER_WEB_TEST_SITE) runs the monotonic clock at the
// rate the page's URL gives (?clock-rate=1000), so the thirty minutes of the
// time-out ending pass in seconds; sleeps keep real time.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

namespace {

// The shortest nap of a zero-length sleep: a poll loop wakes at most a
// thousand times a second, as on Linux.
constexpr double ZERO_SLEEP_MS = 1;

double monotonic_ms() { return emscripten_get_now(); }

// Read once, on the first thread, while static objects are made (workers
// share memory and do not make them again).
double read_clock_rate() {
#ifdef NIGHTLEDGER_WEB_TEST_SITE
  const double rate = EM_ASM_DOUBLE({
    if (typeof location != 'object') return 1;
    const value = Number(new URLSearchParams(location.search).get('clock-rate') || 1);
    return value > 0 && Number.isFinite(value) ? value : 1;
  });
  return rate;
#else
  return 1;
#endif
}

const double clock_rate = read_clock_rate();
const double process_start_ms = monotonic_ms();

// A word no one ever wakes: a timed futex wait on it is a plain sleep that
// costs nothing while it lasts.
uint32_t never_woken = 0;

void sleep_real_ms(double length_ms) {
  const double until = monotonic_ms() + length_ms;
  for (double left = length_ms; left > 0; left = until - monotonic_ms()) emscripten_futex_wait(&never_woken, 0, left);
}

}  // namespace

uint64_t platform_clock_ms() { return uint64_t((monotonic_ms() - process_start_ms) * clock_rate); }

void platform_sleep_ms(uint32_t delay_ms) { sleep_real_ms(delay_ms == 0 ? ZERO_SLEEP_MS : double(delay_ms)); }

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
  // Returns at once when the word differs; an early wake-up is allowed.
  emscripten_futex_wait(const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(&word)), expected,
                        timeout_ms == WAIT_UNTIL_WOKEN ? INFINITY : double(timeout_ms));
}

void platform_wait_until_changed(const std::atomic<uint32_t>& word, uint32_t expected) {
  emscripten_futex_wait(const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(&word)), expected, INFINITY);
}

void platform_wake_waiters(std::atomic<uint32_t>& word) {
  emscripten_futex_wake(reinterpret_cast<uint32_t*>(&word), INT32_MAX);
}

void platform_yield() { sched_yield(); }

int64_t platform_calendar_seconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  return int64_t(now.tv_sec);
}

int64_t platform_wait_for_calendar_second_after(int64_t seconds) {
  for (;;) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    if (int64_t(now.tv_sec) != seconds) return int64_t(now.tv_sec);
    // What is left of this second, as a length: an absolute sleep is not
    // to be trusted here (see above).
    sleep_real_ms(std::ceil((1e9 - double(now.tv_nsec)) / 1e6));
  }
}

bool platform_local_time(int64_t calendar_seconds, int* hour, int* minute, int* second) {
  time_t calendar = time_t(calendar_seconds);
  tm local{};
  if (localtime_r(&calendar, &local) == nullptr) return false;
  *hour = local.tm_hour;
  *minute = local.tm_min;
  *second = local.tm_sec;
  return true;
}
