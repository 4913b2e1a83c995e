// The host contract: every call the runtime makes into the operating system.
//
// Nothing outside platform/ and display/presentation includes X11, SDL, GLUT
// or GL. The game links the Linux layer (platform/linux_*.cpp, x11_*.cpp and
// sdl_message_box.cpp); the tests link tests/support/fake_platform.cpp
// instead, whose clock and sleeps they drive, so timed behaviour is tested in
// milliseconds, not minutes.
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

// Sleeps while `word` holds `expected`, for at most timeout_ms; returns at
// once when it holds something else. platform_wake_waiters(word), called
// after the word was changed, ends the sleep of every thread waiting on it.
void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t timeout_ms);
void platform_wake_waiters(std::atomic<uint32_t>& word);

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
constexpr int EXIT_CODE_DISPLAY = 1;        // no display, the display connection was lost, or a request refused
constexpr int EXIT_CODE_USAGE = 2;          // an unknown command-line option
constexpr int EXIT_CODE_RUNTIME_ERROR = 3;  // a run-time error ended the program

// Ends the whole process at once with the exit code, from any thread, without
// running static destructors (other threads are still running). The process
// ends once: a thread that comes here while another is already ending it
// stops where it is.
[[noreturn]] void platform_exit_process(int code);

// ---- Display ----------------------------------------------------------------

// Before the first X connection opens: a lost connection on any of the
// game's connections, whichever thread meets it, and a request the server
// refuses (unless a handler for it is put in front later) end the process
// through platform_exit_for_display; a write to a connection the server
// closed is no signal death. (The program's -display option has already set DISPLAY, so
// every connection opens the same display.) The window's large buffers go
// back to the system when freed.
void platform_prepare_display();

// The display cannot be used or went away: `reason` as one line on standard
// error, then the process ends with EXIT_CODE_DISPLAY (once, as
// platform_exit_process does).
[[noreturn]] void platform_exit_for_display(const char* reason);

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
// presentation gives back what it holds (a terminal's modes and screen).
// Null for none.
void platform_on_exit(void (*before_exit)());

// Whether the X display named by DISPLAY can be opened.
bool platform_display_reachable();

// For a presentation that is not a window: from now on no display
// connection is opened; keys read as up and locks as off. Before start-up.
void platform_use_no_display();

// Arranges for an integer division by zero on the calling thread to end the
// process through on_divide_by_zero, which must not return.
void platform_catch_divide_by_zero(void (*on_divide_by_zero)());

// ---- Message boxes ----------------------------------------------------------

enum MessageBoxStyle : int {
  MESSAGE_BOX_OK = 0,                  // application-modal, OK
  MESSAGE_BOX_OK_SYSTEM_MODAL = 1,     // system-modal, OK
  MESSAGE_BOX_YES_NO_SYSTEM_MODAL = 2  // system-modal, Yes and No
};

enum MessageBoxResult : int {
  MESSAGE_BOX_FAILED = -1,  // the box could not be shown, or was closed
  MESSAGE_BOX_RESULT_OK = 1,
  MESSAGE_BOX_RESULT_YES = 6,
  MESSAGE_BOX_RESULT_NO = 7
};

// Shows a modal box and blocks only the calling thread until it is answered.
// Callable from any thread, with or without a window. A box that cannot be
// shown writes its caption and text to standard error instead and gives
// MESSAGE_BOX_FAILED.
MessageBoxResult platform_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style);

// ---- Keyboard state ---------------------------------------------------------

enum PlatformKey : int {
  PLATFORM_KEY_SCROLL_LOCK,
  PLATFORM_KEY_LEFT_SHIFT,
  PLATFORM_KEY_RIGHT_SHIFT,
  PLATFORM_KEY_LEFT_CTRL,
  PLATFORM_KEY_RIGHT_CTRL,
  PLATFORM_KEY_LEFT_ALT,
  PLATFORM_KEY_RIGHT_ALT,
  PLATFORM_KEY_CAPS_LOCK,
  PLATFORM_KEY_NUM_LOCK,
};

// Whether the key is physically down now.
bool platform_key_down(PlatformKey key);

// Which lock toggles (Caps Lock, Num Lock, Scroll Lock) are on, as bits
// 1 << key, as the server last said: the main loop asks for all three every
// 32 ms, and the answer costs no system call.
uint32_t platform_locks_on();

// Key events the window system's callbacks do not deliver: Pause, Break
// (Ctrl+Pause) and Shift+Tab.
enum PlatformExtraKey : int { PLATFORM_EXTRA_PAUSE, PLATFORM_EXTRA_BREAK, PLATFORM_EXTRA_SHIFT_TAB };

// Starts watching the window (an X window id) for the extra keys, the
// keyboard focus and exposure. Window thread only, after the window exists.
void platform_watch_window(unsigned long window_id);

// Hands every extra key event seen since the last call to on_key and every
// change of the keyboard focus to on_focus, in order, without blocking, and
// tells whether the window was exposed or the manager changed its state
// meanwhile (its picture must then be drawn again, and the state looked at).
// Window thread only.
bool platform_drain_window_events(void (*on_key)(PlatformExtraKey key, bool down), void (*on_focus)(bool focused));

// Whether the key event the window system's key callback is handling came
// from the Enter key (main or keypad), which X reports with the same
// character as Ctrl+M. True when it cannot tell. Window thread only, from
// inside that callback.
bool platform_last_key_was_enter();

// Window thread: sleeps until the window system's own connection (an X
// Display*) or the watch connection has events to read, platform_wake_window
// was called since the last wait, or timeout_ms passed (negative: no limit).
// Events already queued on either connection end it at once. Returns
// whether the window system's own connection may have events to take.
bool platform_wait_for_window_events(void* x_display, int timeout_ms);

// Any thread: ends the window thread's wait now, or its next one at once.
void platform_wake_window();

// Names this process as the owner of the window (an X window id) on the
// window system's own connection (an X Display*). Window thread only.
void platform_claim_window(void* x_display, unsigned long window_id);

// Window thread, once the window exists: from now on an X error of MIT-SHM's
// put-image (on any connection; GL shows parts of the window with it) is
// counted instead of ending the process; every other error is handled as
// before. platform_image_put_failures() is the count so far.
void platform_catch_image_put_errors(void* x_display);
uint32_t platform_image_put_failures();

// Under a window manager. Each on the window system's own connection (an X
// Display*), so that they reach the manager in order with that connection's
// own requests; window thread only.
//
// Bounds the window (an X window id) to exactly width x height in the size
// hints, so that managers offer neither resizing nor maximising; 0 x 0
// lifts the bounds (full screen takes the screen's size).
void platform_fix_window_size(void* x_display, unsigned long window_id, int width, int height);

// Asks the manager to take the window out of the maximised and full-screen
// states. A manager that refuses is not asked again here.
void platform_ask_window_unenlarged(void* x_display, unsigned long window_id);

// Whether the window manager changed the window's state (maximised, full
// screen...) since the last call, as seen by platform_drain_window_events.
// Window thread only.
bool platform_take_window_state_change();

// Whether the manager holds the window (an X window id) maximised (either
// way) or full screen. Read on the watch connection: a read needs no order
// with the window system's requests, and on that connection it would trip
// LeakSanitizer's check at exit in AddressSanitizer builds (its tracer
// faults on the window thread's dynamic TLS). Window thread only.
bool platform_window_enlarged(unsigned long window_id);

// Makes held keys repeat as presses only (no release between repeats) on the
// window system's own connection (an X Display*). Window thread only.
void platform_repeat_as_presses(void* x_display);
