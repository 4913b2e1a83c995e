// What a front end draws: cells, and frames of them.
//
// The runtime turns the display page into frames of cells (display/) and
// tells the front end of each new one (FrontEnd::frame_ready); the front end
// takes the newest with take_newest_frame() on its own thread and draws it
// as it can: pixels, terminal cells, lines of text. The ring the frames pass
// through is the runtime's own business.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int FRAME_COLOURS = 16;

struct ScreenCell {
  uint8_t character;
  uint8_t attribute;  // bits 0-3 ink, 4-6 paper, 7 blink
};

// A cell as stored: character in the low byte, attribute in the high byte,
// so the bytes in memory are character then attribute.
using CellWord = uint16_t;
inline CellWord cell_word(ScreenCell cell) { return CellWord(cell.character | (cell.attribute << 8)); }
inline ScreenCell cell_from_word(CellWord word) { return {uint8_t(word & 0xFF), uint8_t(word >> 8)}; }

// The sixteen text colours, 0xAARRGGBB.
extern const uint32_t TEXT_PALETTE[16];

// Cell width and height of a built-in font (8, 9, 14, 15, 16, 17); any
// other number has the cell of font 16, the start-up font.
struct FontCell {
  uint32_t font;
  int32_t width, height;
};
FontCell font_cell_size(uint32_t font);

// A rectangle of cells: rows first..last, columns left..right (0-based);
// none when first < 0.
struct CellArea {
  int32_t first = -1, last = -1, left = -1, right = -1;

  // Grows the rectangle to hold the cell.
  void take(int32_t column, int32_t row) {
    if (first < 0) {
      first = last = row;
      left = right = column;
      return;
    }
    first = std::min(first, row);
    last = std::max(last, row);
    left = std::min(left, column);
    right = std::max(right, column);
  }
};

// What a row holds, for the front ends that tell the page in words (plain
// text, the transcript): the game marks its art and its key prompts as it
// prints them, since cells alone cannot say that "*---* W + E *---*" is a
// compass. The mark goes with the row's cells: a copy copies it, a scroll
// moves it.
enum RowKind : uint8_t {
  ROW_TEXT,        // words to read as they stand
  ROW_ART,         // a picture: only the words in it are read
  ROW_COMPASS,     // a compass: its letters N, E, S, W are the exits
  ROW_KEY_PROMPT,  // "press a key": a reader tells the wait its own way
};

struct Frame {
  int64_t order = 0;            // frames are numbered from 1 in the order they were made
  std::vector<CellWord> cells;  // rows x columns, row-major
  int32_t columns = 0, rows = 0;
  uint32_t font = 16;                           // the page's font: its cell size is font_cell_size(font)
  int32_t cursor_column = -1, cursor_row = -1;  // 0-based
  bool cursor_visible = false;
  int32_t cursor_start = 0, cursor_stop = 0;  // the cursor's shape, in the page's scan lines
  // 1: blinking cells show only their paper and the cursor shows its bar.
  int32_t blink_phase = 0;
  uint32_t text_colours[FRAME_COLOURS] = {};  // 0xAARRGGBB
  std::vector<uint8_t> row_kinds;             // each row's RowKind
  // What the frame owes to an earlier one: it equals the frame numbered
  // base_order (0: none, and then `changed` is the whole page) but for the
  // cells in `changed`, the cursor's old and new cells among them. Lets a
  // front end that shows base_order redraw only that rectangle.
  int64_t base_order = 0;
  CellArea changed;
};

// Front end's own thread: the newest frame, which becomes the one shown
// (older ones go back to the runtime). Null when there is no frame yet.
// The frame stays as it is until the next call.
const Frame* take_newest_frame();

// Any thread: whether a frame newer than the one numbered `order` waits to
// be taken.
bool newer_frame_waits(int64_t order);
