// What the terminal front end's files share, and only they: the terminal
// thread's view of the glass and the calls between drawing, keys, the hold,
// dialogs and the opening and closing (terminal_screen.cpp).
//
//   terminal_screen.cpp   opening, the loop, giving the terminal back
//   terminal_drawing.cpp  frames' cells onto the glass
//   terminal_input.cpp    keys from the terminal, the thread's sleep
//   terminal_hold.cpp     too small a terminal, resizes, Ctrl+Z
//   terminal_dialog.cpp   message boxes as dialogs, and their mailbox
//
// Every ncurses call is made on the terminal thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/key_codes.h"
#include "core/message_box.h"
#include "terminal/colour_map.h"
#include "terminal/terminal_keys.h"

// ncurses defines KEY_LEFT, KEY_RIGHT and KEY_BREAK as its own codes: the
// runtime's are named here first.
constexpr int32_t GAME_LEFT = KEY_LEFT, GAME_RIGHT = KEY_RIGHT, GAME_BREAK = KEY_BREAK;

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

// ncurses is only ever asked for keys already there: the terminal thread
// sleeps on the terminal's input and its wake-up instead.
constexpr int NO_WAIT_MS = 0;

// What the terminal shows of one cell.
struct ShownCell {
  CellWord word;
  uint32_t ink, paper;  // 0xRRGGBB
  bool operator==(const ShownCell&) const = default;
};

// Terminal thread only.
struct TerminalView {
  ColourDepth depth = COLOUR_DEPTH_NONE;
  attr_t blink = A_BLINK;  // or A_BOLD where the terminal cannot blink
  bool unicode = false;    // the locale writes UTF-8
  bool large_enough = false;
  // The game is held while the terminal is too small.
  bool holding = false;
  std::vector<ShownCell> shown;
  bool shown_valid = false;
  int64_t order = 0;  // the frame drawn last
  int cursor_mode = -1;
  int cursor_row = -1, cursor_column = -1;
  WINDOW* dialog = nullptr;
  // Colour pair 0 (what ncurses leaves the terminal set to after every
  // update) is the page's commonest colours, so the cells that change most
  // need no colour sent before or after them. -1: the terminal's own.
  int32_t plain_ink = -1, plain_paper = -1;
  // When the glass was last brought up to date, and whether a key came since.
  uint64_t presented_ms = 0;
  bool key_since_present = false;
};
extern TerminalView view;

// ---- terminal_screen.cpp --------------------------------------------------------
// Whether this is the terminal thread (the first thread, from the opening on).
bool on_terminal_thread();
// A thread on its way out asked for the terminal back: the terminal thread
// gives it and parks, wherever it is waiting.
void give_terminal_back_if_asked();
// The terminal is gone (hung up, or its input ended): what can still be
// given back is, at once, and the game ends as a hang-up would end it.
[[noreturn]] void end_with_terminal_gone();

// ---- terminal_drawing.cpp -------------------------------------------------------
// Any thread: a frame was published (FrontEnd::frame_ready).
void note_frame_waiting();
// A code page character in the terminal's colours.
cchar_t styled_glyph(uint8_t character, attr_t attributes, uint32_t ink, uint32_t paper);
void set_cursor_mode(int mode);
// Sends what changed on the windows to the glass, a dialog over the page.
void update_glass();
// Draws the newest frame's cells where they differ from what is shown (all
// of them when forced).
void present_cells(bool force);
// The newest frame now, however recent the last update.
void present_at_once();
// Shows a waiting frame unless the last update was too recent and no key
// came since; then how long until it is due (-1: nothing waits).
int present_when_due();

// ---- terminal_input.cpp ---------------------------------------------------------
// The wake-up the terminal thread sleeps on beside its input. False when it
// could not be made.
bool make_terminal_wake_up();
// Async-signal-safe: the terminal thread wakes up.
void wake_terminal_thread();
// Sleeps until there is input, a wake-up, or timeout_ms passed (-1: no
// limit). Whether input is there.
bool wait_for_terminal(int timeout_ms = -1);
// One key from the terminal, Alt+key when an Escape leads it. False when no
// key came; *resized when the terminal changed size.
bool read_stroke(WINDOW* window, KeyStroke* stroke, bool* resized);
// After a wake-up: ends the game when the input said to be ready gave no
// key twice running (the terminal is gone).
void note_keys_taken(bool input_ready, int keys_taken, bool resized);

// ---- terminal_hold.cpp ----------------------------------------------------------
// Once ncurses has the terminal: a resize wakes the terminal thread.
void catch_resize_signal();
// Holds the game while the terminal is too small for the page, and lets it
// go when it is large enough again.
void hold_game_while_small();
void show_enlarge_request();
// The terminal changed size.
void on_resize();
// Ctrl+Z: stops the game as a shell job; the screen comes back with `fg`.
void suspend_to_shell();

// ---- terminal_dialog.cpp --------------------------------------------------------
// The message-box handler (FrontEnd::message_box).
MessageBoxResult show_terminal_box(const std::string& text, const std::string& caption, MessageBoxStyle style);
// Terminal thread: shows the box another thread asked for, if any.
void serve_box_requests();
// The terminal has been given back: boxes asked now are not shown.
void refuse_box_requests();
