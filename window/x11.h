// The window's calls into X (and SDL's message box), in plain types so that
// the files that need no Xlib header do without one. Only window/ includes
// this; the window tests call it directly.
#pragma once

#include <cstdint>
#include <string>

#include "core/key_codes.h"
#include "core/message_box.h"

// ---- The display ------------------------------------------------------------

// Before any other X call and before any thread starts: Xlib's thread
// support; a lost connection on any of the game's connections, whichever
// thread meets it, and a request the server refuses (unless a handler for it
// is put in front later) end the process with one line and EXIT_CODE_DISPLAY;
// a write to a connection the server closed is no signal death. (The
// program's -display option has already set DISPLAY, so every connection
// opens the same display.)
void x11_prepare_connections();

// Whether the X display named by DISPLAY can be opened.
bool x11_display_reachable();

// Whether a window manager runs (_NET_SUPPORTING_WM_CHECK names a live check
// window). A name a crashed manager left on the root is taken away: it
// counts as none. Before any thread starts (it puts an error handler in
// front for a moment).
bool x11_window_manager_running();

// The screen's dots per inch as the desktop means them: Xft.dpi from the X
// resources when set (desktops that scale by 2 or 3 say so there), else the
// screen's own pixels over its millimetres, 0 when it tells none; and the
// room a window has there, in pixels: the work area a window manager leaves
// (_NET_WORKAREA, panels and docks left out) less the frame it puts round a
// window, else the whole screen. Any thread; opens a connection of its own.
struct ScreenMeasure {
  double dpi = 0;
  int width = 0, height = 0;
};
ScreenMeasure x11_measure_screen();

// ---- Key state --------------------------------------------------------------

// Opens the key-state connection and, when the server has XKB, starts the
// lamp watcher: a thread of its own that sleeps on the connection and calls
// on_lamps_changed (without any lock of ours held) each time the lock lamps
// or the locked modifiers change. Once, before the keys are first read;
// without a display the keys read as up and the locks as off.
void x11_open_key_state(void (*on_lamps_changed)());

// Whether the lamp watcher runs; without it nobody reports lock changes,
// and the locks are read afresh at each x11_locks_on.
bool x11_lamps_watched();

// Whether the key is physically down now; any thread.
bool x11_key_down(StateKey key);

// Which lock toggles (Caps Lock, Num Lock, Scroll Lock) are on, as bits
// 1 << key, as the server last said; with the watcher running the answer
// costs no system call. Any thread.
uint32_t x11_locks_on();

// ---- The game's window ------------------------------------------------------

// Key events freeglut's callbacks do not deliver: Pause, Break (Ctrl+Pause)
// and Shift+Tab.
enum ExtraKey : int { EXTRA_KEY_PAUSE, EXTRA_KEY_BREAK, EXTRA_KEY_SHIFT_TAB };

// Starts watching the window (an X window id) for the extra keys, the
// keyboard focus, exposure and the manager's changes of its state. Window
// thread only, after the window exists.
void x11_watch_window(unsigned long window_id);

// Hands every extra key event seen since the last call to on_key and every
// change of the keyboard focus to on_focus, in order, without blocking, and
// tells whether the window was exposed or the manager changed its state
// meanwhile (its picture must then be drawn again, and the state looked at).
// Window thread only.
bool x11_drain_window_events(void (*on_key)(ExtraKey key, bool down), void (*on_focus)(bool focused));

// Whether the key event freeglut's key callback is handling came from the
// Enter key (main or keypad), which X reports with the same character as
// Ctrl+M. True when it cannot tell. Window thread only, from inside that
// callback.
bool x11_last_key_was_enter();

// Window thread: sleeps until the window system's own connection (an X
// Display*) or the watch connection has events to read, x11_wake_window was
// called since the last wait, or timeout_ms passed (negative: no limit).
// Events already queued on either connection end it at once. Returns
// whether the window system's own connection may have events to take.
bool x11_wait_for_window_events(void* x_display, int timeout_ms);

// Any thread, without blocking: ends the window thread's wait now, or its
// next one at once.
void x11_wake_window();

// Names this process as the owner of the window (an X window id) on the
// window system's own connection (an X Display*). Window thread only.
void x11_claim_window(void* x_display, unsigned long window_id);

// Window thread, once the window exists: from now on an X error of MIT-SHM's
// put-image (on any connection; GL shows parts of the window with it) is
// counted instead of ending the process; every other error is handled as
// before. x11_image_put_failures() is the count so far.
void x11_catch_image_put_errors(void* x_display);
uint32_t x11_image_put_failures();

// Under a window manager. Each on the window system's own connection (an X
// Display*), so that they reach the manager in order with that connection's
// own requests; window thread only.
//
// Bounds the window (an X window id) to exactly width x height in the size
// hints, so that managers offer neither resizing nor maximising; 0 x 0
// lifts the bounds (full screen takes the screen's size).
void x11_fix_window_size(void* x_display, unsigned long window_id, int width, int height);

// Asks the manager to take the window out of the maximised and full-screen
// states. A manager that refuses is not asked again here.
void x11_ask_window_unenlarged(void* x_display, unsigned long window_id);

// Whether the window manager changed the window's state (maximised, full
// screen...) since the last call, as seen by x11_drain_window_events.
// Window thread only.
bool x11_take_window_state_change();

// Whether the manager holds the window (an X window id) maximised (either
// way) or full screen. Read on the watch connection: a read needs no order
// with the window system's requests, and on that connection it would trip
// LeakSanitizer's check at exit in AddressSanitizer builds (its tracer
// faults on the window thread's dynamic TLS). Window thread only.
bool x11_window_enlarged(unsigned long window_id);

// Makes held keys repeat as presses only (no release between repeats) on the
// window system's own connection (an X Display*). Window thread only.
void x11_repeat_as_presses(void* x_display);

// ---- Message boxes ----------------------------------------------------------

// Shows a modal box through SDL and blocks only the calling thread until it
// is answered. Any thread, with or without the window. A box that cannot be
// shown writes its caption and text to standard error instead and gives
// MESSAGE_BOX_FAILED.
MessageBoxResult sdl_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style);
