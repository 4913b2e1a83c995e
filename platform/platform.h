// The host contract: every call the runtime makes into the operating system
// (clock, sleeps, futex waits, the process). The window system is not here:
// it belongs to the window front end (window/), behind core/front_end.h.
//
// The game links the Linux layer (platform/linux_*.cpp); the tests link
// tests/support/fake_platform.cpp instead, whose clock and sleeps they drive,
// so timed behaviour is tested in milliseconds, not minutes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// ---- Time -------------------------------------------------------------------

// Real time elapsed since the program started, in milliseconds. Never
// decreases; starts near 0.
uint64_t platform_clock_ms();

// Blocks the calling thread for delay_ms milliseconds. A delay of 0 gives up
// the processor once and returns at once when nothing else is ready (the
// "zero-length sleep" of the key polls).
void platform_sleep_ms(uint32_t delay_ms);

// Sleeps while `word` holds `expected`, for at most timeout_ms
// (WAIT_UNTIL_WOKEN: with no time limit); returns at once when it holds
// something else. platform_wake_waiters(word), called after the word was
// changed, ends the sleep of every thread waiting on it.
constexpr uint32_t WAIT_UNTIL_WOKEN = UINT32_MAX;
void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms);
void platform_wake_waiters(std::atomic<uint32_t>& word);
// The same without a time limit, for a thread outside the story's clock (the
// timer, a box waiting for its answer), which must not wake up on a timer.
// An early wake-up is allowed.
void platform_wait_until_changed(const std::atomic<uint32_t>& word, uint32_t expected);

// Gives up the processor once and returns at once when no other thread is
// ready: the zero-length sleep of a poll that has keys waiting.
void platform_yield();

// Calendar time in whole seconds since the epoch, or -1 when unavailable.
int64_t platform_calendar_seconds();

// Sleeps until platform_calendar_seconds() has moved past `seconds` and
// returns the new value (-1 when the calendar is unavailable). Returns within
// a millisecond of the change, without keeping the processor busy.
int64_t platform_wait_for_calendar_second_after(int64_t seconds);

// Breaks a calendar time into local hour, minute and second. False when local
// time is not available.
bool platform_local_time(int64_t calendar_seconds, int* hour, int* minute, int* second);

// ---- Process ----------------------------------------------------------------

// Full path of the running executable, or empty when unknown.
std::string platform_executable_path();

// Changes the working directory; false when that failed.
bool platform_change_directory(const std::string& path);

// The process's exit codes, one meaning each, so launchers and scripts can
// tell a chosen end from a failure.
constexpr int EXIT_CODE_OK = 0;             // the player ended the game (close, END, Break, an ending)
constexpr int EXIT_CODE_DISPLAY = 1;        // no display, its connection lost, a request or a thread refused
constexpr int EXIT_CODE_USAGE = 2;          // an unknown command-line option
constexpr int EXIT_CODE_RUNTIME_ERROR = 3;  // a run-time error ended the program
// Plain mode's ends that are not the player's choice, told apart for scripts:
// the input ended before the game; Ctrl+C; the reader of the output went
// away (the codes a shell shows for SIGINT and SIGPIPE).
constexpr int EXIT_CODE_INPUT_ENDED = 4;
constexpr int EXIT_CODE_INTERRUPTED = 130;
constexpr int EXIT_CODE_OUTPUT_LOST = 141;
// The terminal went away (hung up, or its input ended) without a SIGHUP
// reaching the game: the code a SIGHUP's ending shows to a shell.
constexpr int EXIT_CODE_TERMINAL_GONE = 129;

// Ends the whole process at once with the exit code, from any thread, without
// running static destructors (other threads are still running). The process
// ends once: a thread that comes here while another is already ending it
// stops where it is.
[[noreturn]] void platform_exit_process(int code);

// A line of its own on standard error (no allocation, whatever state stdio
// is in), then the process ends with `code`, once, as
// platform_exit_process does.
[[noreturn]] void platform_exit_with_line(int code, const char* line);

// Leak-checking builds leave the calling thread's allocations out of the
// check at exit; no effect elsewhere. For the window thread, whose blocks
// belong to the GL driver: the driver is unloaded when the window closes and
// leaves them unreachable, which is not a leak of the game's.
void platform_skip_leak_check_on_this_thread();

// Gives the calling thread a name that `top -H`, a debugger and the test and
// measuring tools see (at most 15 bytes). The first thread keeps the
// program's name, which tools like pgrep look for.
void platform_name_this_thread(const char* name);

// A function platform_exit_process runs first, on the exiting thread: the
// front end gives back what it holds (a terminal's modes and screen). Null
// for none.
void platform_on_exit(void (*before_exit)());

// Writes that fail are answered where they fail (a transcript past the
// file-size limit, a reader that went away): SIGPIPE and SIGXFSZ are
// ignored, so the write returns an error instead of ending the game. Before
// any thread starts.
void platform_ignore_write_signals();

// Arranges for an integer division by zero on the calling thread to end the
// process through on_divide_by_zero, which must not return.
void platform_catch_divide_by_zero(void (*on_divide_by_zero)());
