// Controls of the fake platform the tests link instead of the Linux layer.
//
// The clock has two modes. Manual (the default): time stands still until a
// test advances it, and every sleep advances it by its own length at once,
// so limit_rate and the countdown run in simulated milliseconds. Real: the
// clock is the real monotonic clock plus an offset the test may jump, and
// sleeps really sleep; integration tests use it to run the real threads.
// A wait on a word ends when the word changes (real) or is run out at once
// like a sleep of its time-out (manual).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

void fake_clock_use_real_time(bool real);
void fake_clock_set_ms(uint64_t ms);      // manual mode: the clock now reads ms
void fake_clock_advance_ms(uint64_t ms);  // both modes: jump forward
uint64_t fake_sleep_total_ms();           // sum of all sleeps asked for
uint64_t fake_zero_sleep_count();         // number of zero-length sleeps
uint64_t fake_waits_begun();              // calls of platform_wait_while_equal
uint64_t fake_yield_count();              // number of yields

// Calendar time the fake reports: epoch seconds, or -1 for "unavailable";
// and local time (hour, minute, second) for any calendar value, or none.
void fake_set_calendar(int64_t calendar_seconds, int hour, int minute, int second, bool local_ok = true);

// Exit: the fake records the code and parks the calling thread for ever.
bool fake_process_exited();
int fake_exit_code();
// Waits (real time) up to timeout_ms for an exit; true when it happened.
bool fake_wait_for_exit(uint32_t timeout_ms);

// The divide-by-zero handler that was installed, if any.
void (*fake_divide_by_zero_handler())();

// The executable path the fake reports, and the folders it was asked to enter.
void fake_set_executable_path(const std::string& path);
std::vector<std::string> fake_changed_directories();
