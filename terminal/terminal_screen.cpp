// The terminal front end's opening and closing, and the terminal thread's
// loop: keys in, frames out, boxes asked by other threads shown.
//
// Other threads reach the terminal thread through atomic words: the phase
// (closing at exit), the frame waiting, the wake-up and the box mailbox.
#include "terminal/terminal.h"

#include "terminal/terminal_internal.h"

#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/front_end.h"
#include "platform/platform.h"
#include "speech/speech.h"
#include "terminal/terminal_restore.h"

namespace {

// Long enough for the rest of a key's escape sequence, short enough that Esc
// itself does not lag.
constexpr int ESCAPE_DELAY_MS = 25;
constexpr uint32_t CLOSE_WAIT_MS = 1000;
constexpr uint32_t CLOSE_POLL_MS = 1;
constexpr uint32_t PARK_SLEEP_MS = 1000;

// Who holds the terminal. OPEN: ncurses is set up, the loop not yet running;
// RUNNING: the loop owns it; CLOSING: a thread on its way out asked the loop
// to give it back; CLOSED: given back.
enum TerminalPhase : int32_t { PHASE_NONE, PHASE_OPEN, PHASE_RUNNING, PHASE_CLOSING, PHASE_CLOSED };
std::atomic<int32_t> phase{PHASE_NONE};
thread_local bool is_terminal_thread = false;

void on_frame_ready() {
  note_frame_waiting();
  wake_terminal_thread();
}

// ---- Giving the terminal back ---------------------------------------------------

void give_terminal_back() {
  endwin();
  disarm_terminal_restore();
  phase.store(PHASE_CLOSED);
  refuse_box_requests();
}

[[noreturn]] void park_for_ever() {
  for (;;) platform_sleep_ms(PARK_SLEEP_MS);
}

[[noreturn]] void give_terminal_back_and_park() {
  give_terminal_back();
  park_for_ever();
}

// Runs first in platform_exit_process, on the exiting thread.
void close_terminal_before_exit() {
  if (is_terminal_thread) {
    if (phase.load() != PHASE_CLOSED) give_terminal_back();
    return;
  }
  int32_t expected = PHASE_RUNNING;
  if (phase.compare_exchange_strong(expected, PHASE_CLOSING)) {
    wake_terminal_thread();
    for (uint32_t waited = 0; waited < CLOSE_WAIT_MS && phase.load() != PHASE_CLOSED; waited += CLOSE_POLL_MS)
      platform_sleep_ms(CLOSE_POLL_MS);
    // A terminal thread that cannot come (its output blocked) is overtaken.
    if (phase.load() != PHASE_CLOSED) restore_terminal_at_once();
    return;
  }
  // Still in start-up: the first thread makes no ncurses call until it sees
  // the loop's phase, so this thread may end ncurses itself.
  expected = PHASE_OPEN;
  if (phase.compare_exchange_strong(expected, PHASE_CLOSING)) give_terminal_back();
}

// ncurses takes the terminal: raw keys, no echo, keys not waited for.
void take_terminal() {
  if (const char* shortfall = terminal_type_shortfall()) platform_exit_with_line(EXIT_CODE_DISPLAY, shortfall);
  remember_terminal_modes();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    const char* name = std::getenv("TERM");
    // terminfo knows the type (checked above): ncurses was short of memory.
    std::fprintf(stderr, "nightledger: the terminal (TERM=%s) could not be set up; the system is short of memory\n",
                 name ? name : "");
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  set_term(screen);
  // Every key reaches the game, Ctrl+C and Ctrl+S included.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(ESCAPE_DELAY_MS);
  wtimeout(stdscr, NO_WAIT_MS);
}

void open_terminal(int, char**) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "nightledger: --terminal needs a terminal on standard input and output\n");
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  // Characters only: numbers go on being written with a full stop.
  std::setlocale(LC_CTYPE, "");
  view.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  take_terminal();
  if (!make_terminal_wake_up()) {
    std::fprintf(stderr, "nightledger: --terminal could not make its wake-up: %s\n", std::strerror(errno));
    give_terminal_back();
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  catch_resize_signal();
  if (has_colors() && start_color() == OK) view.depth = colour_depth_for(COLORS);
  view.blink = (termattrs() & A_BLINK) ? A_BLINK : A_BOLD;

  arm_terminal_restore();
  is_terminal_thread = true;

  view.large_enough = LINES >= SCREEN_ROWS && COLS >= SCREEN_COLUMNS;
  hold_game_while_small();
  if (view.large_enough) {
    werase(stdscr);
    set_cursor_mode(0);
    update_glass();
  } else {
    show_enlarge_request();
  }
  phase.store(PHASE_OPEN);
}

// The keys that came: to the game, unless it is held (Break always goes).
void hand_over_keys(bool input_ready) {
  int keys_taken = 0;
  bool resized = false;
  KeyStroke stroke;
  while (read_stroke(stdscr, &stroke, &resized)) {
    ++keys_taken;
    if (stroke.code == STROKE_SUSPEND) {
      suspend_to_shell();
      continue;
    }
    // Break stays the way out while the game is held.
    if (view.holding && stroke.code != GAME_BREAK) continue;
    // F2 and F4 are speech's while it is on; any other key also stops it.
    if (stroke.code != 0 && !speech_takes_key_down(stroke.code)) key_stroke(stroke.code, stroke.modifiers);
    view.key_since_present = true;
  }
  if (resized) on_resize();
  note_keys_taken(input_ready, keys_taken, resized);
}

void run_terminal() {
  int32_t expected = PHASE_OPEN;
  // A way out taken during start-up has given the terminal back already.
  if (!phase.compare_exchange_strong(expected, PHASE_RUNNING)) park_for_ever();
  for (;;) {
    give_terminal_back_if_asked();
    const int timeout_ms = present_when_due();
    serve_box_requests();
    const bool input_ready = wait_for_terminal(timeout_ms);
    give_terminal_back_if_asked();
    hand_over_keys(input_ready);
  }
}

}  // namespace

bool on_terminal_thread() { return is_terminal_thread; }

void give_terminal_back_if_asked() {
  if (phase.load() == PHASE_CLOSING) give_terminal_back_and_park();
}

[[noreturn]] void end_with_terminal_gone() {
  restore_terminal_at_once();
  phase.store(PHASE_CLOSED);
  refuse_box_requests();
  platform_exit_process(EXIT_CODE_TERMINAL_GONE);
}

FrontEnd terminal_front_end() {
  FrontEnd terminal;
  terminal.open = open_terminal;
  terminal.run = run_terminal;
  terminal.message_box = show_terminal_box;
  terminal.frame_ready = on_frame_ready;
  terminal.restore = close_terminal_before_exit;
  return terminal;
}
