// The terminal's drawing: the newest frame's cells onto the glass.
//
// Frames reach the terminal the way they reach the window: each frame
// carries the cells it was drawn from, so what the terminal shows is always
// a page the frame builder saw whole, never one caught while the story
// prints. The terminal keeps what it last drew of every cell (the
// character, the attribute and the two colours) and draws a cell again only
// when that changed; ncurses then sends only what differs on the glass.
#include "terminal/terminal_internal.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "console/cp437.h"
#include "platform/platform.h"

TerminalView view;

namespace {

// Frames come up to thirty times a second while the countdown runs; the
// glass is brought up to date at most this often, except straight after a
// key, so a slow link is not flooded and typing still echoes at once.
constexpr uint64_t PRESENT_INTERVAL_MS = 100;
constexpr uint8_t BLINK_BIT = 0x80;

// A frame has been published since the terminal thread last looked.
std::atomic<bool> frame_waiting{false};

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

void draw_cell(int row, int column, const ShownCell& cell) {
  const ScreenCell screen_cell = cell_from_word(cell.word);
  const attr_t attributes = (screen_cell.attribute & BLINK_BIT) ? view.blink : A_NORMAL;
  const cchar_t glyph = styled_glyph(screen_cell.character, attributes, cell.ink, cell.paper);
  mvwadd_wch(stdscr, row, column, &glyph);
}

// Makes the frame's commonest colours pair 0 when they cover most of the
// page and differ from it: the page is then painted again whole, since the
// cells drawn in pair 0 change colour. Whether it did.
bool choose_plain_colours(const Frame& slot) {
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

}  // namespace

cchar_t styled_glyph(uint8_t character, attr_t attributes, uint32_t ink, uint32_t paper) {
  int pair = colour_pair(ink, paper, &attributes);
  const wchar_t text[2] = {glyph_of(character), L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, attributes, 0, &pair);
  return glyph;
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

// Draws the newest frame's cells where they differ from what is shown.
void present_cells(bool force) {
  const Frame* newest = take_newest_frame();
  if (newest == nullptr || !view.large_enough) return;
  if (newest->order == view.order && view.shown_valid && !force) return;
  view.order = newest->order;
  const Frame& slot = *newest;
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

void note_frame_waiting() { frame_waiting.store(true); }

void present_at_once() {
  frame_waiting.store(false);
  present_cells(false);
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
