#include "tests/support/fake_platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

namespace {

enum ClockMode : int { CLOCK_MANUAL, CLOCK_REAL, CLOCK_DRIVEN };
std::atomic<int> clock_mode{CLOCK_MANUAL};
std::atomic<uint64_t> manual_ms{0};  // the clock in manual and driven mode
std::atomic<uint64_t> offset_ms{0};
std::atomic<uint64_t> sleep_total{0};
std::atomic<uint64_t> zero_sleeps{0};
std::atomic<bool> alone{false};
std::atomic<void (*)()> sleep_hook{nullptr};
std::atomic<uint64_t> waits_begun{0};
std::atomic<uint64_t> yields{0};
const auto real_start = std::chrono::steady_clock::now();

std::atomic<int64_t> calendar{43200};
std::atomic<int> local_hour{12}, local_minute{0}, local_second{0};
std::atomic<bool> local_available{true};

std::atomic<bool> exited{false};
std::atomic<int> exit_code{-1};

std::mutex record_lock;
std::atomic<void (*)()> divide_handler{nullptr};
std::atomic<void (*)()> before_exit{nullptr};
std::string executable_path = "/opt/nightledger/bin/nightledger";
std::vector<std::string> changed_directories;

uint64_t real_elapsed_ms() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real_start).count());
}

bool real_time() { return clock_mode == CLOCK_REAL; }
bool driven_time() { return clock_mode == CLOCK_DRIVEN; }

// ---- The driven clock ----------------------------------------------------------
//
// Each blocked thread lists itself with the moment its sleep ends and the
// word it waits on. The clock (manual_ms) changes only under drive_lock, so a
// blocked thread cannot miss the step that ends its sleep.

struct Sleeper {
  uint64_t until_ms;
  const std::atomic<uint32_t>* word;  // null for a plain sleep
  uint32_t expected;
};

std::mutex drive_lock;
std::condition_variable clock_moved;    // or a word's waiters were woken: for the sleepers
std::condition_variable sleeper_added;  // for the test running the clock
std::vector<const Sleeper*> sleepers;
int drive_sleepers = 0;
bool (*others_idle)() = nullptr;

// Caller holds drive_lock.
bool still_blocked(const Sleeper& sleeper) {
  return manual_ms < sleeper.until_ms && (sleeper.word == nullptr || sleeper.word->load() == sleeper.expected);
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void block_for(uint64_t ms, const std::atomic<uint32_t>* word = nullptr, uint32_t expected = 0) {
  std::unique_lock lock(drive_lock);
  const Sleeper me{saturating_add(manual_ms, ms), word, expected};
  sleepers.push_back(&me);
  sleeper_added.notify_all();
  clock_moved.wait(lock, [&] { return !still_blocked(me); });
  sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &me));
}

// Caller holds drive_lock. Whether the clock may move, and to where: the
// earliest end among the blocked threads.
bool all_blocked(uint64_t* next_ms, int* blocked_count) {
  *next_ms = std::numeric_limits<uint64_t>::max();
  *blocked_count = 0;
  for (const Sleeper* sleeper : sleepers) {
    if (!still_blocked(*sleeper)) continue;
    ++*blocked_count;
    *next_ms = std::min(*next_ms, sleeper->until_ms);
  }
  return *blocked_count >= drive_sleepers && (others_idle == nullptr || others_idle());
}

void set_clock_locked(uint64_t ms) {
  manual_ms = ms;
  clock_moved.notify_all();
}

// How often a condition is looked at while the threads are not all blocked:
// a thread that has ended (the exit, a body that returned) never blocks again.
constexpr auto BUSY_CHECK_INTERVAL = std::chrono::milliseconds(5);
constexpr auto BLOCK_WAIT_SLICE = std::chrono::milliseconds(1);

enum class RunEnd { CONDITION_HELD, BUDGET_SPENT, HUNG };

RunEnd run_clock(const std::function<bool()>& condition, uint64_t budget_ms, uint32_t patience_ms) {
  using Clock = std::chrono::steady_clock;
  const uint64_t limit_ms = saturating_add(manual_ms, budget_ms);
  const auto give_up = Clock::now() + std::chrono::milliseconds(patience_ms);
  auto last_check = Clock::now();
  for (;;) {
    uint64_t next_ms = 0;
    int blocked = 0;
    bool quiet = false;
    {
      std::unique_lock lock(drive_lock);
      quiet = sleeper_added.wait_for(lock, BLOCK_WAIT_SLICE, [&] { return all_blocked(&next_ms, &blocked); });
    }
    // The condition is read outside the lock: it may call into the fake.
    if (quiet || Clock::now() - last_check >= BUSY_CHECK_INTERVAL) {
      if (condition && condition()) return RunEnd::CONDITION_HELD;
      last_check = Clock::now();
    }
    if (quiet) {
      std::lock_guard lock(drive_lock);
      // Again: a thread outside the count may have run meanwhile.
      if (all_blocked(&next_ms, &blocked)) {
        if (manual_ms >= limit_ms) return RunEnd::BUDGET_SPENT;
        // Threads that wait without a time of their own give the clock
        // nowhere to go; it stays until something wakes them.
        const uint64_t to_ms = std::min(next_ms, limit_ms);
        if (to_ms != std::numeric_limits<uint64_t>::max()) set_clock_locked(to_ms);
      }
    }
    if (Clock::now() >= give_up) {
      std::fprintf(stderr, "fake clock: %u ms of real time ran out at %llu ms on the clock, %d of %d threads blocked\n",
                   unsigned(patience_ms), static_cast<unsigned long long>(manual_ms.load()), blocked, drive_sleepers);
      return RunEnd::HUNG;
    }
  }
}

}  // namespace

void fake_clock_use_real_time(bool real) { clock_mode = real ? CLOCK_REAL : CLOCK_MANUAL; }
void fake_clock_drive(int sleepers_to_wait_for, bool (*idle)()) {
  std::lock_guard lock(drive_lock);
  drive_sleepers = sleepers_to_wait_for;
  others_idle = idle;
  clock_mode = CLOCK_DRIVEN;
}
void fake_clock_set_ms(uint64_t ms) {
  std::lock_guard lock(drive_lock);
  set_clock_locked(ms);
}
void fake_clock_advance_ms(uint64_t ms) {
  if (real_time()) {
    offset_ms += ms;
    return;
  }
  std::lock_guard lock(drive_lock);
  set_clock_locked(manual_ms + ms);
}

bool fake_run_until(const std::function<bool()>& condition, uint64_t budget_ms, uint32_t patience_ms) {
  return run_clock(condition, budget_ms, patience_ms) == RunEnd::CONDITION_HELD;
}

bool fake_run_for_ms(uint64_t ms, uint32_t patience_ms, const std::function<bool()>& unless) {
  return run_clock(unless, ms, patience_ms) == RunEnd::BUDGET_SPENT;
}

uint64_t fake_sleep_total_ms() { return sleep_total; }
uint64_t fake_zero_sleep_count() { return zero_sleeps; }
uint64_t fake_waits_begun() { return waits_begun; }
uint64_t fake_yield_count() { return yields; }
void fake_platform_alone(bool alone_now) { alone = alone_now; }
void fake_platform_on_sleep(void (*hook)()) { sleep_hook = hook; }

void fake_set_calendar(int64_t calendar_seconds, int hour, int minute, int second, bool local_ok) {
  calendar = calendar_seconds;
  local_hour = hour;
  local_minute = minute;
  local_second = second;
  local_available = local_ok;
}

bool fake_process_exited() { return exited; }
int fake_exit_code() { return exit_code; }
bool fake_wait_for_exit(uint32_t timeout_ms) {
  if (driven_time()) return fake_run_until(fake_process_exited, std::numeric_limits<uint64_t>::max(), timeout_ms);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return exited;
}

void (*fake_divide_by_zero_handler())() { return divide_handler; }

void fake_set_executable_path(const std::string& path) {
  std::lock_guard lock(record_lock);
  executable_path = path;
}
std::vector<std::string> fake_changed_directories() {
  std::lock_guard lock(record_lock);
  return changed_directories;
}

// ---- The platform contract ----------------------------------------------------

uint64_t platform_clock_ms() { return real_time() ? real_elapsed_ms() + offset_ms : manual_ms.load(); }

void platform_sleep_ms(uint32_t delay_ms) {
  sleep_total += delay_ms;
  if (delay_ms == 0) ++zero_sleeps;
  if (driven_time()) {
    block_for(std::max<uint32_t>(delay_ms, 1));
  } else if (real_time()) {
    if (delay_ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  } else {
    if (void (*hook)() = sleep_hook.load()) hook();
    manual_ms += delay_ms;
    if (!alone) std::this_thread::yield();
  }
}

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
  ++waits_begun;
  const bool timed = timeout_ms != WAIT_UNTIL_WOKEN;
  if (driven_time()) {
    block_for(timed ? timeout_ms : std::numeric_limits<uint64_t>::max(), &word, expected);
    return;
  }
  if (!real_time()) {
    if (void (*hook)() = sleep_hook.load()) hook();
    // Like a sleep: simulated time runs out a timed wait at once; one
    // without a time returns early, as a spurious wake-up may.
    if (timed && word.load() == expected) {
      sleep_total += timeout_ms;
      manual_ms += timeout_ms;
    }
    if (!alone) std::this_thread::yield();
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (word.load() == expected && (!timed || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Outside the fake clock, as the thread that waits so (the timer) is.
void platform_wait_until_changed(const std::atomic<uint32_t>& word, uint32_t expected) { word.wait(expected); }

void platform_wake_waiters(std::atomic<uint32_t>& word) {
  word.notify_all();
  // Taken so that a waiter is either still before its look at the word or
  // already asleep on clock_moved.
  { std::lock_guard lock(drive_lock); }
  clock_moved.notify_all();
}

void platform_yield() {
  ++yields;
  if (!alone) std::this_thread::yield();
}

int64_t platform_calendar_seconds() {
  // The wall clock follows the fake clock, so init_timer_base sees a new
  // second once time moves on.
  int64_t base = calendar;
  if (base < 0) return -1;
  return base + int64_t(platform_clock_ms() / 1000);
}

int64_t platform_wait_for_calendar_second_after(int64_t seconds) {
  for (;;) {
    const int64_t now = platform_calendar_seconds();
    if (now != seconds || now == -1) return now;
    if (driven_time()) {
      // Only the start-up waits here, before its threads exist.
      std::lock_guard lock(drive_lock);
      set_clock_locked((manual_ms / 1000 + 1) * 1000);
      continue;
    }
    // Manual time moves only when a test moves it; real time is slept out.
    if (real_time()) std::this_thread::sleep_for(std::chrono::milliseconds(1000 - platform_clock_ms() % 1000));
    else std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool platform_local_time(int64_t calendar_seconds, int* hour, int* minute, int* second) {
  if (!local_available) return false;
  int64_t day = local_hour * 3600 + local_minute * 60 + local_second + (calendar_seconds - calendar);
  day = ((day % 86400) + 86400) % 86400;
  *hour = int(day / 3600);
  *minute = int(day / 60 % 60);
  *second = int(day % 60);
  return true;
}

std::string platform_executable_path() {
  std::lock_guard lock(record_lock);
  return executable_path;
}

bool platform_change_directory(const std::string& path) {
  std::lock_guard lock(record_lock);
  changed_directories.push_back(path);
  return true;
}

void platform_on_exit(void (*hook)()) { before_exit = hook; }

void platform_exit_process(int code) {
  // As on Linux, the first caller ends the process; later ones only stop.
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    if (void (*hook)() = before_exit.exchange(nullptr)) hook();
    exit_code = code;
    exited = true;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void platform_exit_with_line(int code, const char*) { platform_exit_process(code); }

void platform_skip_leak_check_on_this_thread() {}
void platform_name_this_thread(const char*) {}

void platform_catch_divide_by_zero(void (*on_divide_by_zero)()) { divide_handler = on_divide_by_zero; }
