// The front-end contract: what shows the game to the player and takes the
// keys. The window (window/), the terminal (terminal/), plain lines of text
// (plain/) and the tests' fake each fill one FrontEnd record; app/ picks one
// and hands it to start-up, which puts it in `front_end` before any thread
// of the runtime starts.
// Adding a front end is a folder that fills this record; nothing below it
// changes.
//
// Frames. The runtime makes frames of cells (characters, attributes,
// cursor, text colours, blink phase and the changed rectangle, core/frame.h)
// and calls frame_ready; the front end takes the newest with
// take_newest_frame() on its own thread and draws it as it can: pixels,
// terminal cells, lines of text.
//
// Keys. The front end hands keys to the runtime in the runtime's own codes
// (core/key_codes.h), or whole lines, through the calls at the end of this
// header, which also give it the title, the time left and the hold.
//
// Message boxes asked on other threads reach the front end's own thread
// through a mailbox (core/box_mailbox.h).
//
// Which thread calls what:
//   open           first thread, before start-up: no other thread runs yet
//   key_down,      first thread during start-up, then the front end's own
//   locks_on         thread (through on_focus_change and on_lock_change)
//   run            first thread after start-up; never returns
//   frame_ready    the thread that published a frame (main loop, or the
//                  story inside display_now); must not block
//   message_box    any thread; blocks only that thread until answered
//   title_changed  the story thread; must not block
//   step_full_screen  the key intake on the front end's own thread (Alt+Enter)
//   restore        the thread that ends the process, once; must not block
//   input_wanted   the story thread, once per wait for the player, with the
//                  page already in the newest frame; must not block
//   line_taken     the story thread, when the command line returns; must not
//                  block
// Every entry but open and run may be null: nothing to do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/key_codes.h"
#include "core/message_box.h"

// What the game waits for: a key (an information screen, the closing
// prompt), or a typed line ended by Enter (the command line, which has
// thrown away the keys typed before it when this is said).
enum InputWait : int { INPUT_WAIT_KEY, INPUT_WAIT_LINE };

// Cells of the page a front end that writes text leaves out (0-based row,
// first column and width; width 0 for none): the countdown, which changes
// every pass. Only a row that holds nothing but a number there is quiet, so
// the same row holding text is written as ever.
struct QuietCells {
  int32_t row = -1, column = 0, width = 0;
};

struct FrontEnd {
  // Takes the screen and the keyboard, or prints one line and ends the
  // process (platform_exit_process) when it cannot.
  void (*open)(int argc, char** argv) = nullptr;
  // The first thread's loop from here on: frames out, keys in.
  void (*run)() = nullptr;
  // A frame was published in the frame ring.
  void (*frame_ready)() = nullptr;
  // A modal box; MESSAGE_BOX_FAILED when it could not be shown or was closed.
  MessageBoxResult (*message_box)(const std::string& text, const std::string& caption, MessageBoxStyle style) = nullptr;
  // The title changed (game_title() has it).
  void (*title_changed)() = nullptr;
  // Alt+Enter: the next full-screen step.
  void (*step_full_screen)() = nullptr;
  // Whether a modifier or lock key is physically down now; which locks are
  // on, as bits 1 << StateKey.
  bool (*key_down)(StateKey key) = nullptr;
  uint32_t (*locks_on)() = nullptr;
  // Gives back what the front end holds (a terminal's modes) on the way out.
  void (*restore)() = nullptr;
  // The game has put its page on screen and now waits for the player. For
  // front ends that hand over input a line at a time and must know when a
  // line is due; keys handed over meanwhile are taken as ever.
  void (*input_wanted)(InputWait wait) = nullptr;
  // The command line returned the line typed, which the page shows after
  // the prompt: for front ends that say the page, so it is not said back.
  void (*line_taken)(std::string_view typed) = nullptr;
};

// The front end the program runs with; all null until start-up.
extern FrontEnd front_end;

// ---- The runtime's side: what a front end calls -----------------------------
// From the front end's own threads; the key intake keeps them in order.

// A key went down (again, for an auto-repeat) or came up.
void key_down(int32_t code);
void key_up(int32_t code);

// A key pressed and let go with the MODIFIER_* keys held around it, for
// front ends that see strokes, not keys (terminals, lines of text).
void key_stroke(int32_t code, int modifiers);

// The keyboard focus left (false) or came back (true): keys let go
// elsewhere are let go here; the modifiers are read afresh with key_down.
void on_focus_change(bool focused);

// The lock lamps changed: read again with locks_on.
void on_lock_change();

// The player asked to close the game (the window's close button, the
// terminal going away, the end of input). The process ends with
// `exit_code` (platform/platform.h), or 0 when the game had ended already
// (its closing prompt) or a run-time error chose its own.
void on_close_request(int exit_code = 0);

// Any thread: the seconds left on the command line's countdown, or -1 while
// none runs (before the first command line, and after the game has ended).
// For front ends that tell the time left instead of showing the countdown.
double countdown_seconds_left();

// The cells the countdown is drawn in, for front ends that write the page as
// text and leave it out.
QuietCells countdown_cells();

// For front ends that take lines, not keys (plain lines, a page's text
// input): the player's line for the command line, typed there as keys (its
// letters, capitals with Shift, and its spaces, then Enter). Called when
// input_wanted told of a line wait; the keys go in as the game takes them,
// so the front end never minds the room in the key queue.
void hand_over_line(std::string_view line);

// Any thread: the title the story set, "Untitled" until it sets one.
std::string game_title();

// Front end's own thread: the front end cannot show the game now (a
// terminal too small for the page), so the game is held as Pause holds it,
// the countdown running on, until release_game. A pause the player made
// before the hold outlasts it. Calls come in pairs.
void hold_game();
void release_game();

// Any thread: whether the game is held (Pause, or hold_game). A front end
// may keep its last picture meanwhile, as the window does.
bool game_held();
