// Clock, sleeps and calendar time on Linux.
//
// The zero-length sleep. The key polls give up the processor on every pass
// (the key waits then sleep on a word the key layer bumps, see
// platform_wait_while_equal, so they nap once per poll). sched_yield returns
// at once on an idle machine (a whole core burnt) and nanosleep(0) wakes
// after the default 50 us timer slack (about a fifth of a core). So a zero
// sleep is a 1 ms sleep with the thread's timer slack raised to 0.9 ms: the
// kernel wakes the thread between 1 and 1.9 ms later, together with other
// timers where it can. A loop of polls alone then wakes at most a thousand
// times a second (about 1% of a core here) and still sees a key within 2 ms. The
// slack goes back to the thread's default before any timed sleep, so 1 ms
// sleeps stay 1 ms. A poll that has keys waiting only yields (platform_yield):
// a drain of typed-ahead keys must not nap once per key.
#include <linux/futex.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

namespace {

constexpr long ZERO_SLEEP_NS = 1000000;
constexpr unsigned long ZERO_SLEEP_SLACK_NS = 900000;

uint64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

const uint64_t process_start_ns = monotonic_ns();

thread_local bool zero_sleep_slack = false;

void sleep_for(const timespec& length) {
  timespec left = length;
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace

uint64_t platform_clock_ms() { return (monotonic_ns() - process_start_ns) / 1000000u; }

void platform_sleep_ms(uint32_t delay_ms) {
  if (delay_ms == 0) {
    if (!zero_sleep_slack) {
      prctl(PR_SET_TIMERSLACK, ZERO_SLEEP_SLACK_NS, 0, 0, 0);
      zero_sleep_slack = true;
    }
    timespec shortest{0, ZERO_SLEEP_NS};
    nanosleep(&shortest, nullptr);
    return;
  }
  if (zero_sleep_slack) {
    prctl(PR_SET_TIMERSLACK, 0, 0, 0, 0);  // 0: back to the thread's default
    zero_sleep_slack = false;
  }
  sleep_for(timespec{time_t(delay_ms / 1000), long(delay_ms % 1000) * 1000000L});
}

// The kernel's futex sleeps on the word's own address: a lock-free 32-bit
// atomic is a plain 32-bit word in memory.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
  const timespec timeout{time_t(timeout_ms / 1000), long(timeout_ms % 1000) * 1000000L};
  // Returns at once when the word already differs; a signal or a spurious
  // wake-up just ends the wait early, which every caller allows.
  syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
          timeout_ms == WAIT_UNTIL_WOKEN ? nullptr : &timeout, nullptr, 0);
}

void platform_wait_until_changed(const std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void platform_wake_waiters(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void platform_yield() { sched_yield(); }

// The precise real-time clock, not time(): that one advances only at the
// kernel's next tick, some milliseconds after the second began, and the wait
// below sleeps until the second's true start.
int64_t platform_calendar_seconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  return int64_t(now.tv_sec);
}

int64_t platform_wait_for_calendar_second_after(int64_t seconds) {
  for (;;) {
    const int64_t now = platform_calendar_seconds();
    if (now != seconds || now == -1) return now;
    // An absolute sleep ends at the second's start whatever the wait cost
    // before it; a clock set meanwhile just takes another pass.
    const timespec next{time_t(seconds + 1), 0};
    clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr);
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
