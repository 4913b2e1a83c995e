// A terminal too small for the page, a terminal that changes size, and
// Ctrl+Z.
#include "terminal/terminal_internal.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "core/front_end.h"

namespace {

// ncurses' own resize handler, which the terminal's calls first.
struct sigaction ncurses_resize_action;

// ncurses notes the new size in its own handler; a terminal thread asleep in
// poll must then be woken, since the signal may land on any thread.
void on_resize_signal(int signal_number) {
  if (ncurses_resize_action.sa_handler != SIG_DFL && ncurses_resize_action.sa_handler != SIG_IGN)
    ncurses_resize_action.sa_handler(signal_number);
  wake_terminal_thread();
}

}  // namespace

void catch_resize_signal() {
  struct sigaction resize_action = {};
  sigemptyset(&resize_action.sa_mask);
  resize_action.sa_handler = on_resize_signal;
  resize_action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize_action, &ncurses_resize_action);
}

// A page nobody sees is not played: the game is held as Pause holds it (the
// countdown runs on) and keys are dropped until the terminal is large enough.
void hold_game_while_small() {
  const bool small = !view.large_enough;
  if (small == view.holding) return;
  view.holding = small;
  if (small) hold_game();
  else release_game();
}

// The request, wrapped to the terminal's width; the sizes are never broken.
void show_enlarge_request() {
  werase(stdscr);
  char wanted[32], now[32];
  std::snprintf(wanted, sizeof wanted, "%d x %d", SCREEN_COLUMNS, SCREEN_ROWS);
  std::snprintf(now, sizeof now, "%d x %d).", COLS, LINES);
  const std::string words[] = {"Please", "enlarge", "the",  "terminal", "to", wanted, "or",
                               "more",   "to",      "play", "(it",      "is", now};
  int row = 0, column = 0;
  for (const std::string& word : words) {
    if (column > 0 && column + 1 + int(word.size()) > COLS) {
      ++row;
      column = 0;
    }
    if (row >= LINES) break;
    if (column > 0) mvwaddch(stdscr, row, column++, ' ');
    mvwaddnstr(stdscr, row, column, word.c_str(), std::max(0, COLS - column));
    column += int(word.size());
  }
  set_cursor_mode(0);
  view.shown_valid = false;
  wnoutrefresh(stdscr);
  doupdate();
}

void on_resize() {
  view.large_enough = LINES >= SCREEN_ROWS && COLS >= SCREEN_COLUMNS;
  hold_game_while_small();
  if (!view.large_enough) {
    show_enlarge_request();
    return;
  }
  werase(stdscr);
  // Whatever the terminal kept of the old size is painted over whole.
  clearok(curscr, TRUE);
  view.shown_valid = false;
  present_cells(true);
}

// Ctrl+Z: the terminal is given back and the process group stops, as the
// terminal's own Ctrl+Z would stop it; `fg` brings the whole screen back.
// Done here on the terminal thread rather than through ncurses' stop
// handler, which would run on whichever thread the signal reached, beside
// this one's ncurses calls. Where no shell does job control the stop is
// discarded and the game simply goes on.
void suspend_to_shell() {
  endwin();
  struct sigaction stop = {}, previous = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &previous);
  // Delivered to this thread before kill returns; the stop takes the whole
  // process there, and the call returns once SIGCONT has come.
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &previous, nullptr);
  clearok(curscr, TRUE);
  view.cursor_mode = -1;
  if (view.large_enough) present_cells(true);
  else show_enlarge_request();
}
