// Controls of the fake platform the tests link instead of the Linux layer.
//
// The clock has three modes. Manual (the default): time stands still until a
// test advances it, and every sleep advances it by its own length at once,
// so limit_rate and the countdown run in simulated milliseconds. Real: the
// clock is the real monotonic clock plus an offset the test may jump, and
// sleeps really sleep. Driven: the runtime's own threads run as they do in
// the game, but on simulated time that the test runs on (see
// fake_clock_drive). A wait on a word ends when the word changes (real,
// driven) or is run out at once like a sleep of its time-out (manual).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

void fake_clock_use_real_time(bool real);
void fake_clock_set_ms(uint64_t ms);      // manual and driven mode: the clock now reads ms
void fake_clock_advance_ms(uint64_t ms);  // every mode: jump forward
uint64_t fake_sleep_total_ms();           // sum of all sleeps asked for
uint64_t fake_zero_sleep_count();         // number of zero-length sleeps
uint64_t fake_waits_begun();              // calls of platform_wait_while_equal
uint64_t fake_yield_count();              // number of yields
// No other thread runs (the fuzz targets): the manual clock's sleeps, waits
// and yields skip the scheduler, which only lets test threads take turns.
void fake_platform_alone(bool alone);
// Called on every sleep and wait of the manual clock before time moves on,
// for a harness that runs the story on its own thread and does there what
// the runtime's other threads would (build the frame asked for, type more of
// a line). It may throw to take the story off the thread. Null: none.
void fake_platform_on_sleep(void (*hook)());

// Driven mode, for threads that take turns through the clock. A sleep blocks
// until the clock reaches its end (a zero sleep naps 1 ms, as on Linux, so a
// thread polling for another's work lets time reach that work); a wait also
// ends when its word changes. The clock stands still until the test runs it,
// and then moves only while `sleepers` threads are blocked so and `idle`
// (when given) holds for threads that wait outside the platform: each step
// moves it to the earliest end among the blocked threads. Every thread has
// done all it does at one moment before time moves on, so a script's minutes
// cost only the real time of the work in them, and the same script sees the
// same times on a loaded machine. The start-up's wait for the next calendar
// second moves the clock there itself, before any other thread runs.
void fake_clock_drive(int sleepers, bool (*idle)() = nullptr);
// Runs the driven clock until `condition` holds, checked whenever every
// thread is blocked (and every few real milliseconds while they are not).
// False when budget_ms of simulated time pass without it, or when patience_ms
// of real time pass first (a hang: mostly threads that never all block), and
// then a line on standard error says how many were blocked.
bool fake_run_until(const std::function<bool()>& condition, uint64_t budget_ms, uint32_t patience_ms);
// Runs the driven clock on by exactly `ms`, to a moment when every thread is
// blocked. False on a hang, as above, and as soon as `unless` holds: for
// what must not happen in that time.
bool fake_run_for_ms(uint64_t ms, uint32_t patience_ms, const std::function<bool()>& unless = nullptr);

// Calendar time the fake reports: epoch seconds, or -1 for "unavailable";
// and local time (hour, minute, second) for any calendar value, or none.
void fake_set_calendar(int64_t calendar_seconds, int hour, int minute, int second, bool local_ok = true);

// Exit: the fake records the code and parks the calling thread for ever.
bool fake_process_exited();
int fake_exit_code();
// Waits up to timeout_ms of real time for an exit, running the clock when it
// is driven; true when it happened.
bool fake_wait_for_exit(uint32_t timeout_ms);

// The divide-by-zero handler that was installed, if any.
void (*fake_divide_by_zero_handler())();

// The executable path the fake reports, and the folders it was asked to enter.
void fake_set_executable_path(const std::string& path);
std::vector<std::string> fake_changed_directories();
