#include "tests/support/fake_platform.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> real_time{false};
std::atomic<uint64_t> manual_ms{0};
std::atomic<uint64_t> offset_ms{0};
std::atomic<uint64_t> sleep_total{0};
std::atomic<uint64_t> zero_sleeps{0};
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

}  // namespace

void fake_clock_use_real_time(bool real) { real_time = real; }
void fake_clock_set_ms(uint64_t ms) { manual_ms = ms; }
void fake_clock_advance_ms(uint64_t ms) {
  if (real_time) offset_ms += ms;
  else manual_ms += ms;
}
uint64_t fake_sleep_total_ms() { return sleep_total; }
uint64_t fake_zero_sleep_count() { return zero_sleeps; }
uint64_t fake_waits_begun() { return waits_begun; }
uint64_t fake_yield_count() { return yields; }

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

uint64_t platform_clock_ms() { return real_time ? real_elapsed_ms() + offset_ms : manual_ms.load(); }

void platform_sleep_ms(uint32_t delay_ms) {
  sleep_total += delay_ms;
  if (delay_ms == 0) ++zero_sleeps;
  if (real_time) {
    if (delay_ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  } else {
    manual_ms += delay_ms;
    std::this_thread::yield();
  }
}

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms) {
  ++waits_begun;
  if (!real_time) {
    // Like a sleep: simulated time runs out the wait at once.
    if (word.load() == expected) {
      sleep_total += timeout_ms;
      manual_ms += timeout_ms;
    }
    std::this_thread::yield();
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (word.load() == expected && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void platform_wake_waiters(std::atomic<uint32_t>&) {}

void platform_yield() {
  ++yields;
  std::this_thread::yield();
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
    // Manual time moves only when a test moves it; real time is slept out.
    if (real_time) std::this_thread::sleep_for(std::chrono::milliseconds(1000 - platform_clock_ms() % 1000));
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
