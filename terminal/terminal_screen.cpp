// The terminal thread: keys in, cells out, dialogs for message boxes.
//
// Frames reach the terminal the way they reach the window, through the frame
// ring: each frame carries the cells it was drawn from, so what the terminal
// shows is always a page the frame builder saw whole, never one caught while
// the story prints. The terminal keeps what it last drew of every cell (the
// character, the attribute and the two colours) and draws a cell again only
// when that changed; ncurses then sends only what differs on the glass.
//
// Every ncurses call is made on this thread. Other threads reach it through
// three atomic words: the phase (closing at exit), the pending box request,
// and its answer.
#define NCURSES_NOMACROS
#include "terminal/terminal.h"

// ncurses defines KEY_LEFT, KEY_RIGHT and KEY_BREAK as its own codes: the
// runtime's are named here first.
namespace {
constexpr int32_t GAME_LEFT = KEY_LEFT, GAME_RIGHT = KEY_RIGHT, GAME_BREAK = KEY_BREAK;
}  // namespace

#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/text_screen.h"
#include "core/message_box.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "platform/platform.h"
#include "terminal/colour_map.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_restore.h"

namespace {

// The terminal thread sleeps on the terminal's input and on `wake_fd`;
// ncurses is only ever asked for keys already there.
constexpr int NO_WAIT_MS = 0;
// Long enough for the rest of a key's escape sequence, short enough that Esc
// itself does not lag.
constexpr int ESCAPE_DELAY_MS = 25;
constexpr uint32_t CLOSE_WAIT_MS = 1000;
constexpr uint32_t CLOSE_POLL_MS = 1;
constexpr uint32_t BOX_POLL_MS = 10;
constexpr uint32_t PARK_SLEEP_MS = 1000;
// Frames come up to thirty times a second while the countdown runs; the
// glass is brought up to date at most this often, except straight after a
// key, so a slow link is not flooded and typing still echoes at once.
constexpr uint64_t PRESENT_INTERVAL_MS = 100;

constexpr int32_t ESCAPE = 27;
constexpr int32_t ENTER = 13;
constexpr int32_t TAB = 9;
constexpr int32_t SPACE = 32;
constexpr uint8_t BLINK_BIT = 0x80;

constexpr int DIALOG_TEXT_WIDTH = 60;
constexpr int DIALOG_BODY_INK = 0, DIALOG_BODY_PAPER = 7;       // black on light grey
constexpr int DIALOG_CHOSEN_INK = 15, DIALOG_CHOSEN_PAPER = 1;  // white on blue

// Who holds the terminal. OPEN: ncurses is set up, the loop not yet running;
// RUNNING: the loop owns it; CLOSING: a thread on its way out asked the loop
// to give it back; CLOSED: given back.
enum TerminalPhase : int32_t { PHASE_NONE, PHASE_OPEN, PHASE_RUNNING, PHASE_CLOSING, PHASE_CLOSED };
std::atomic<int32_t> phase{PHASE_NONE};
thread_local bool on_terminal_thread = false;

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
  // The game is held while the terminal is too small; whether it was
  // already paused when the hold began (the pause then outlasts it).
  bool holding = false, paused_before_hold = false;
  std::vector<ShownCell> shown;
  bool shown_valid = false;
  int slot = -1;  // frame slot drawn last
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
TerminalView view;

// A message box asked for by another thread.
constexpr int32_t NO_ANSWER = -2;
struct BoxRequest {
  std::string text, caption;
  MessageBoxStyle style;
  std::atomic<int32_t> answer{NO_ANSWER};
};
std::atomic<BoxRequest*> pending_box{nullptr};
std::mutex box_turns;  // one box at a time, as with modal boxes

// An eventfd the terminal thread sleeps on beside its input: a frame, a box
// request, a resize or the way out writes to it. Set once in open_terminal.
std::atomic<int> wake_fd{-1};
// A frame has been published since the terminal thread last looked.
std::atomic<bool> frame_waiting{false};
struct sigaction ncurses_resize_action;

// Async-signal-safe: the terminal thread wakes up.
void wake_terminal_thread() {
  const int fd = wake_fd.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t written = write(fd, &one, sizeof one);
  (void)written;
}

void on_frame_ready() {
  frame_waiting.store(true);
  wake_terminal_thread();
}

// ncurses notes the new size in its own handler; a terminal thread asleep in
// poll must then be woken, since the signal may land on any thread.
void on_resize_signal(int signal_number) {
  if (ncurses_resize_action.sa_handler != SIG_DFL && ncurses_resize_action.sa_handler != SIG_IGN)
    ncurses_resize_action.sa_handler(signal_number);
  wake_terminal_thread();
}

// ---- Giving the terminal back ---------------------------------------------------

void give_terminal_back() {
  endwin();
  disarm_terminal_restore();
  phase.store(PHASE_CLOSED);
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
  if (on_terminal_thread) {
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

// The terminal is gone (hung up, or its input ended): what can still be
// given back is, at once and without waiting on it, and the game ends as a
// hang-up would end it.
[[noreturn]] void end_with_terminal_gone() {
  restore_terminal_at_once();
  phase.store(PHASE_CLOSED);
  platform_exit_process(EXIT_CODE_TERMINAL_GONE);
}

// ---- Drawing ----------------------------------------------------------------------

// Outside a UTF-8 locale: the lines and blocks in plain ASCII, anything
// else as a question mark.
wchar_t ascii_glyph_of(uint8_t character) {
  if (character == 0xB3 || character == 0xBA) return L'|';
  if (character == 0xC4 || character == 0xCD) return L'-';
  if ((character >= 0xB0 && character <= 0xB2) || (character >= 0xDB && character <= 0xDF)) return L'#';
  if (character >= 0xB4 && character <= 0xDA) return L'+';
  return L'?';
}

wchar_t glyph_of(uint8_t character) {
  const char32_t point = CP437_TO_UNICODE[character];
  if (point == 0) return L' ';
  if (!view.unicode && point > 0x7E) return ascii_glyph_of(character);
  return wchar_t(point);
}

uint32_t luma(uint32_t rgb) { return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF); }

// The colour pair for ink on paper; adds bold for bright ink at eight
// colours, and reverse video for a light paper in monochrome.
int colour_pair(uint32_t ink, uint32_t paper, attr_t* attributes) {
  if (view.depth == COLOUR_DEPTH_NONE) {
    if (luma(paper) > luma(ink)) *attributes |= A_REVERSE;
    return 0;
  }
  const TerminalColour foreground = terminal_colour(ink, view.depth);
  const TerminalColour background = terminal_colour(paper, view.depth);
  if (foreground.bright) *attributes |= A_BOLD;
  if (foreground.number == view.plain_ink && background.number == view.plain_paper) return 0;
  const int pair = alloc_pair(foreground.number, background.number);
  return pair < 0 ? 0 : pair;
}

cchar_t styled_glyph(uint8_t character, attr_t attributes, uint32_t ink, uint32_t paper) {
  int pair = colour_pair(ink, paper, &attributes);
  const wchar_t text[2] = {glyph_of(character), L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, attributes, 0, &pair);
  return glyph;
}

void draw_cell(int row, int column, const ShownCell& cell) {
  const ScreenCell screen_cell = cell_from_word(cell.word);
  const attr_t attributes = (screen_cell.attribute & BLINK_BIT) ? view.blink : A_NORMAL;
  const cchar_t glyph = styled_glyph(screen_cell.character, attributes, cell.ink, cell.paper);
  mvwadd_wch(stdscr, row, column, &glyph);
}

void set_cursor_mode(int mode) {
  if (mode == view.cursor_mode) return;
  curs_set(mode);
  view.cursor_mode = mode;
}

void update_glass() {
  wnoutrefresh(stdscr);
  if (view.dialog != nullptr) {
    touchwin(view.dialog);
    wnoutrefresh(view.dialog);
  }
  doupdate();
}

// A page nobody sees is not played: the game is held as Pause holds it (the
// countdown runs on) and keys are dropped until the terminal is large enough.
void hold_game_while_small() {
  const bool small = !view.large_enough;
  if (small == view.holding) return;
  view.holding = small;
  if (small) {
    view.paused_before_hold = runtime_state.suspended.load() != 0;
    runtime_state.suspended.store(1);
    runtime_state.event_pending.store(1);
  } else if (!view.paused_before_hold) {
    runtime_state.suspended.store(0);
  }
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

// Makes the frame's commonest colours pair 0 when they cover most of the
// page and differ from it: the page is then painted again whole, since the
// cells drawn in pair 0 change colour. Whether it did.
bool choose_plain_colours(const FrameSlot& slot) {
  if (view.depth == COLOUR_DEPTH_NONE) return false;
  uint32_t counts[128] = {};  // by attribute, blink bit aside
  const size_t cells = size_t(slot.rows) * size_t(slot.columns);
  for (size_t i = 0; i < cells; ++i) ++counts[cell_from_word(slot.cells[i]).attribute & 0x7F];
  const uint32_t* commonest = std::max_element(std::begin(counts), std::end(counts));
  if (size_t(*commonest) * 2 < cells) return false;
  const size_t attribute = size_t(commonest - std::begin(counts));
  const TerminalColour ink = terminal_colour(slot.text_colours[attribute & 15], view.depth);
  const TerminalColour paper = terminal_colour(slot.text_colours[(attribute >> 4) & 7], view.depth);
  // Bold cannot be part of pair 0: bright ink at eight colours keeps its pair.
  if (ink.bright || (ink.number == view.plain_ink && paper.number == view.plain_paper)) return false;
  if (assume_default_colors(ink.number, paper.number) != OK) return false;
  view.plain_ink = ink.number;
  view.plain_paper = paper.number;
  clearok(curscr, TRUE);
  return true;
}

// Draws the newest frame's cells where they differ from what is shown.
void present_cells(bool force) {
  const int slot_index = show_newest_frame();
  if (slot_index < 0 || !view.large_enough) return;
  if (slot_index == view.slot && view.shown_valid && !force) return;
  view.slot = slot_index;
  const FrameSlot& slot = frame_ring.slots[slot_index];
  const int rows = std::min(slot.rows, LINES), columns = std::min(slot.columns, COLS);
  if (size_t(slot.rows) * size_t(slot.columns) > slot.cells.size()) return;
  if (view.shown.size() != size_t(rows) * size_t(columns)) {
    view.shown.assign(size_t(rows) * size_t(columns), ShownCell{});
    view.shown_valid = false;
  }
  if (choose_plain_colours(slot)) view.shown_valid = false;
  bool drawn = false;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const CellWord word = slot.cells[size_t(row) * size_t(slot.columns) + size_t(column)];
      const uint8_t attribute = cell_from_word(word).attribute;
      const ShownCell cell{word, slot.text_colours[attribute & 15] & 0xFFFFFF,
                           slot.text_colours[(attribute >> 4) & 7] & 0xFFFFFF};
      ShownCell& shown = view.shown[size_t(row) * size_t(columns) + size_t(column)];
      if (view.shown_valid && shown == cell) continue;
      draw_cell(row, column, cell);
      shown = cell;
      drawn = true;
    }
  }
  view.shown_valid = true;

  // The terminal's cursor goes to the frame's cursor cell even when hidden:
  // screen readers and braille displays follow it.
  const bool cursor_inside =
      slot.cursor_row >= 0 && slot.cursor_row < rows && slot.cursor_column >= 0 && slot.cursor_column < columns;
  const bool cursor_moved = slot.cursor_row != view.cursor_row || slot.cursor_column != view.cursor_column;
  set_cursor_mode(slot.cursor_visible && cursor_inside && view.dialog == nullptr ? 1 : 0);
  view.cursor_row = slot.cursor_row;
  view.cursor_column = slot.cursor_column;
  if (!drawn && !cursor_moved && !force) return;
  if (cursor_inside) wmove(stdscr, slot.cursor_row, slot.cursor_column);
  update_glass();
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

// Shows a waiting frame unless the last update was too recent and no key
// came since; then how long until it is due (-1: nothing waits).
int present_when_due() {
  if (!frame_waiting.load()) return -1;
  const uint64_t now = platform_clock_ms();
  const uint64_t since = now - view.presented_ms;
  if (!view.key_since_present && since < PRESENT_INTERVAL_MS) return int(PRESENT_INTERVAL_MS - since);
  frame_waiting.store(false);
  present_cells(false);
  view.presented_ms = now;
  view.key_since_present = false;
  return -1;
}

// ---- Keys -------------------------------------------------------------------------

// One key from the terminal, Alt+key when an Escape leads it. False when no
// key came within the wait; *resized when the terminal changed size.
bool read_stroke(WINDOW* window, KeyStroke* stroke, bool* resized) {
  wint_t key = 0;
  int got = wget_wch(window, &key);
  if (got == ERR) return false;
  if (got == KEY_CODE_YES && key == KEY_RESIZE) {
    *resized = true;
    return false;
  }
  bool after_escape = false;
  if (got == OK && key == wint_t(ESCAPE)) {
    wint_t next = 0;
    const int more = wget_wch(window, &next);
    if (more == KEY_CODE_YES && next == KEY_RESIZE) {
      *resized = true;
    } else if (more != ERR) {
      after_escape = true;
      got = more;
      key = next;
    }
  }
  const bool is_key_code = got == KEY_CODE_YES;
  *stroke = translate_terminal_key(uint32_t(key), is_key_code, is_key_code ? keyname(int(key)) : nullptr, after_escape);
  return true;
}

// Sleeps until there is something to do: input on the terminal, or a wake-up
// (a frame, a box request, a resize, the way out), or at most timeout_ms
// (-1: no limit). Whether input is there.
bool wait_for_terminal(int timeout_ms = -1) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd.load(), POLLIN, 0}};
  if (poll(watched, 2, timeout_ms) <= 0) return false;  // a signal or the time: look again
  if (watched[1].revents & POLLIN) {
    uint64_t count = 0;
    ssize_t got = read(watched[1].fd, &count, sizeof count);
    (void)got;
  }
  if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) end_with_terminal_gone();
  return (watched[0].revents & POLLIN) != 0;
}

// Input said to be there that gave no key twice running is the end of the
// input or a read failing (EIO: hung up, or a background game whose
// terminal reads are refused): the terminal is gone. Once could be a
// character's first bytes waiting for the rest.
void note_keys_taken(bool input_ready, int keys_taken, bool resized) {
  static int empty_reads = 0;
  if (!input_ready || keys_taken > 0 || resized) {
    empty_reads = 0;
    return;
  }
  if (++empty_reads >= 2) end_with_terminal_gone();
}

// ---- Dialogs ----------------------------------------------------------------------

struct DialogButton {
  std::string_view label;
  MessageBoxResult result;
};
constexpr DialogButton OK_BUTTONS[] = {{"OK", MESSAGE_BOX_RESULT_OK}};
constexpr DialogButton YES_NO_BUTTONS[] = {{"Yes", MESSAGE_BOX_RESULT_YES}, {"No", MESSAGE_BOX_RESULT_NO}};

struct DialogShape {
  const DialogButton* buttons;
  int count;
  int return_default, escape_default;  // as the window's boxes: Return takes Yes (OK), Escape No (OK)
};

DialogShape dialog_shape(MessageBoxStyle style) {
  if (style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL) return {YES_NO_BUTTONS, 2, 0, 1};
  return {OK_BUTTONS, 1, 0, 0};
}

// The text's lines, long ones broken at a space where there is one.
std::vector<std::string> dialog_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (int(line.size()) > DIALOG_TEXT_WIDTH) {
      size_t cut = line.rfind(' ', size_t(DIALOG_TEXT_WIDTH));
      if (cut == std::string::npos || cut == 0) cut = size_t(DIALOG_TEXT_WIDTH);
      lines.push_back(line.substr(0, cut));
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

void write_bytes(WINDOW* window, int row, int column, std::string_view bytes, attr_t attributes, uint32_t ink,
                 uint32_t paper) {
  wmove(window, row, column);
  for (char byte : bytes) {
    const cchar_t glyph = styled_glyph(uint8_t(byte), attributes, ink, paper);
    wadd_wch(window, &glyph);
  }
}

std::string button_text(const DialogButton& button) { return "[ " + std::string(button.label) + " ]"; }

// Code page box-drawing characters for the dialog's frame.
constexpr uint8_t FRAME_TOP_LEFT = 0xDA, FRAME_TOP_RIGHT = 0xBF, FRAME_BOTTOM_LEFT = 0xC0, FRAME_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t FRAME_ACROSS = 0xC4, FRAME_DOWN = 0xB3;

void draw_dialog(const std::string& text, const std::string& caption, const DialogShape& shape, int chosen) {
  if (view.dialog != nullptr) delwin(view.dialog);
  view.dialog = nullptr;
  if (!view.large_enough) return;
  const std::vector<std::string> lines = dialog_lines(text);
  int buttons_width = 0;
  for (int i = 0; i < shape.count; ++i) buttons_width += int(button_text(shape.buttons[i]).size()) + (i ? 3 : 0);
  int inner = std::max(buttons_width, int(caption.size()) + 2);
  for (const std::string& line : lines) inner = std::max(inner, int(line.size()));
  inner = std::min(inner, SCREEN_COLUMNS - 6);
  const int width = inner + 4, height = std::min(int(lines.size()) + 4, SCREEN_ROWS);
  view.dialog = newwin(height, width, (SCREEN_ROWS - height) / 2, (SCREEN_COLUMNS - width) / 2);
  if (view.dialog == nullptr) return;
  keypad(view.dialog, TRUE);
  wtimeout(view.dialog, NO_WAIT_MS);

  const uint32_t ink = TEXT_PALETTE[DIALOG_BODY_INK] & 0xFFFFFF;
  const uint32_t paper = TEXT_PALETTE[DIALOG_BODY_PAPER] & 0xFFFFFF;
  const auto row_of = [&](uint8_t left, uint8_t fill, uint8_t right) {
    std::string row = std::string(size_t(width), char(fill));
    row.front() = char(left);
    row.back() = char(right);
    return row;
  };
  write_bytes(view.dialog, 0, 0, row_of(FRAME_TOP_LEFT, FRAME_ACROSS, FRAME_TOP_RIGHT), A_NORMAL, ink, paper);
  for (int row = 1; row < height - 1; ++row)
    write_bytes(view.dialog, row, 0, row_of(FRAME_DOWN, ' ', FRAME_DOWN), A_NORMAL, ink, paper);
  write_bytes(view.dialog, height - 1, 0, row_of(FRAME_BOTTOM_LEFT, FRAME_ACROSS, FRAME_BOTTOM_RIGHT), A_NORMAL, ink,
              paper);
  const std::string title = " " + caption + " ";
  write_bytes(view.dialog, 0, 2, std::string_view(title).substr(0, size_t(inner)), A_BOLD, ink, paper);
  for (size_t i = 0; i < lines.size() && int(i) < height - 4; ++i)
    write_bytes(view.dialog, 1 + int(i), 2, std::string_view(lines[i]).substr(0, size_t(inner)), A_NORMAL, ink, paper);
  int column = 2 + (inner - buttons_width) / 2;
  for (int i = 0; i < shape.count; ++i) {
    const std::string label = button_text(shape.buttons[i]);
    if (i == chosen)
      write_bytes(view.dialog, height - 2, column, label, view.depth == COLOUR_DEPTH_NONE ? A_REVERSE : A_BOLD,
                  TEXT_PALETTE[DIALOG_CHOSEN_INK] & 0xFFFFFF, TEXT_PALETTE[DIALOG_CHOSEN_PAPER] & 0xFFFFFF);
    else write_bytes(view.dialog, height - 2, column, label, A_NORMAL, ink, paper);
    column += int(label.size()) + 3;
  }
  set_cursor_mode(0);
  update_glass();
}

// What a key does to a dialog: nothing, move the choice, or answer it.
enum DialogStep { DIALOG_STAYS, DIALOG_MOVES, DIALOG_ANSWERED };

DialogStep dialog_step(const DialogShape& shape, const KeyStroke& stroke, int* chosen, MessageBoxResult* answer) {
  const bool plain = stroke.modifiers == 0;
  const int32_t code = stroke.code;
  if (code == GAME_BREAK) {
    // Break ends the program; the box closes as if its window had.
    key_stroke(code, 0);
    return DIALOG_ANSWERED;
  }
  if ((code == ENTER || code == SPACE) && plain) {
    *answer = shape.buttons[*chosen].result;
    return DIALOG_ANSWERED;
  }
  if (code == ESCAPE && plain) {
    *answer = shape.buttons[shape.escape_default].result;
    return DIALOG_ANSWERED;
  }
  if (code == TAB || code == GAME_LEFT || code == GAME_RIGHT) {
    *chosen = (*chosen + 1) % shape.count;
    return DIALOG_MOVES;
  }
  if (code > 0 && code < 256) {
    // A button's first letter answers with it.
    for (int i = 0; i < shape.count; ++i)
      if ((code | 0x20) == (shape.buttons[i].label[0] | 0x20)) {
        *answer = shape.buttons[i].result;
        return DIALOG_ANSWERED;
      }
  }
  return DIALOG_STAYS;
}

// Runs a dialog on the terminal thread until it is answered; the game's
// screen goes on being drawn beneath it.
MessageBoxResult run_dialog(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  const DialogShape shape = dialog_shape(style);
  int chosen = shape.return_default;
  MessageBoxResult answer = MESSAGE_BOX_FAILED;
  DialogStep step = DIALOG_STAYS;
  // The page the box is about goes under it first, however recent the last
  // update: the game shows nothing new until the box is answered.
  frame_waiting.store(false);
  present_cells(false);
  draw_dialog(text, caption, shape, chosen);
  while (step != DIALOG_ANSWERED) {
    if (phase.load() == PHASE_CLOSING) give_terminal_back_and_park();
    const bool input_ready = wait_for_terminal();
    if (phase.load() == PHASE_CLOSING) give_terminal_back_and_park();
    int keys_taken = 0;
    bool resized = false;
    KeyStroke stroke;
    while (step != DIALOG_ANSWERED && read_stroke(view.dialog != nullptr ? view.dialog : stdscr, &stroke, &resized)) {
      ++keys_taken;
      step = dialog_step(shape, stroke, &chosen, &answer);
      if (step == DIALOG_MOVES) draw_dialog(text, caption, shape, chosen);
    }
    if (resized) {
      on_resize();
      draw_dialog(text, caption, shape, chosen);
    }
    if (step != DIALOG_ANSWERED) {
      note_keys_taken(input_ready, keys_taken, resized);
      present_cells(false);
    }
  }
  if (view.dialog != nullptr) delwin(view.dialog);
  view.dialog = nullptr;
  // What the dialog covered is drawn again.
  if (view.large_enough) {
    touchwin(stdscr);
    present_cells(true);
  }
  return answer;
}

// The message-box handler: a dialog on the terminal thread. Callers on
// other threads wait for its answer, polling like every wait here.
MessageBoxResult show_terminal_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  if (on_terminal_thread) return run_dialog(text, caption, style);
  std::lock_guard turn(box_turns);
  BoxRequest request{text, caption, style};
  pending_box.store(&request);
  wake_terminal_thread();
  for (;;) {
    const int32_t answer = request.answer.load();
    if (answer != NO_ANSWER) return MessageBoxResult(answer);
    // The terminal was given back on the way out: no one will answer. The
    // terminal thread no longer looks at the request.
    if (phase.load() == PHASE_CLOSED) return MESSAGE_BOX_FAILED;
    platform_sleep_ms(BOX_POLL_MS);
  }
}

void serve_box_request() {
  BoxRequest* request = pending_box.load();
  if (request == nullptr) return;
  const MessageBoxResult answer = run_dialog(request->text, request->caption, request->style);
  // Cleared before the answer: once answered, the request is gone.
  pending_box.store(nullptr);
  request->answer.store(answer);
}

void open_terminal(int, char**) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "nightledger: --terminal needs a terminal on standard input and output\n");
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  // Characters only: numbers go on being written with a full stop.
  std::setlocale(LC_CTYPE, "");
  view.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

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
  wake_fd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake_fd.load() < 0) {
    std::fprintf(stderr, "nightledger: --terminal could not make its wake-up: %s\n", std::strerror(errno));
    give_terminal_back();
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  struct sigaction resize_action = {};
  sigemptyset(&resize_action.sa_mask);
  resize_action.sa_handler = on_resize_signal;
  resize_action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize_action, &ncurses_resize_action);
  if (has_colors() && start_color() == OK) view.depth = colour_depth_for(COLORS);
  view.blink = (termattrs() & A_BLINK) ? A_BLINK : A_BOLD;

  arm_terminal_restore();
  on_terminal_thread = true;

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

void run_terminal() {
  int32_t expected = PHASE_OPEN;
  // A way out taken during start-up has given the terminal back already.
  if (!phase.compare_exchange_strong(expected, PHASE_RUNNING)) park_for_ever();
  for (;;) {
    if (phase.load() == PHASE_CLOSING) give_terminal_back_and_park();
    const int timeout_ms = present_when_due();
    serve_box_request();
    const bool input_ready = wait_for_terminal(timeout_ms);
    if (phase.load() == PHASE_CLOSING) give_terminal_back_and_park();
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
      if (stroke.code != 0) key_stroke(stroke.code, stroke.modifiers);
      view.key_since_present = true;
    }
    if (resized) on_resize();
    note_keys_taken(input_ready, keys_taken, resized);
  }
}
}  // namespace

FrontEnd terminal_front_end() {
  FrontEnd terminal;
  terminal.open = open_terminal;
  terminal.run = run_terminal;
  terminal.message_box = show_terminal_box;
  terminal.frame_ready = on_frame_ready;
  terminal.restore = close_terminal_before_exit;
  return terminal;
}
