// The display page as frames of cells in a three-slot ring.
//
// A frame is what the player should see, as cells: characters, attributes,
// the cursor, the sixteen text colours and the blink phase. Turning it into
// pixels, terminal cells or lines of text is the front end's business
// (core/front_end.h); the runtime never rasterises.
//
// Hand-over: the frame builder (main-loop thread, or the story thread inside
// display_now) moves a slot FREE/READY -> BUILDING -> READY (or back to FREE
// when nothing changed); the front end moves READY -> SHOWN and frees frames
// older than the one it shows. Every move out of a state another thread may
// also move is a compare-and-swap, so a slot's fields have one writer (the
// builder, while BUILDING) and are read only while READY or SHOWN. The
// builder takes the oldest ready slot only when no slot is free, the front
// end the newest, so with three slots they never meet on one slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "console/text_screen.h"

constexpr int32_t FRAME_FREE = 1;
constexpr int32_t FRAME_BUILDING = 2;
constexpr int32_t FRAME_READY = 3;
constexpr int32_t FRAME_SHOWN = 4;
constexpr int FRAME_SLOTS = 3;
constexpr int FRAME_COLOURS = 16;

// A rectangle of cells: rows first..last, columns left..right (0-based);
// none when first < 0.
struct CellArea {
  int32_t first = -1, last = -1, left = -1, right = -1;

  // Grows the rectangle to hold the cell.
  void take(int32_t column, int32_t row);
};

struct FrameSlot {
  std::atomic<int32_t> state{FRAME_FREE};
  std::atomic<int64_t> order{0};
  // Written only while BUILDING, read while READY or SHOWN.
  std::vector<CellWord> cells;  // rows x columns, row-major
  int32_t columns = 0, rows = 0;
  uint32_t font = 16;                           // the page's font: its cell size is font_cell_size(font)
  int32_t cursor_column = -1, cursor_row = -1;  // 0-based
  bool cursor_visible = false;
  int32_t cursor_start = 0, cursor_stop = 0;  // the cursor's shape, in the page's scan lines
  // 1: blinking cells show only their paper and the cursor shows its bar.
  int32_t blink_phase = 0;
  uint32_t text_colours[FRAME_COLOURS] = {};  // 0xAARRGGBB
  uint8_t row_kinds[MAX_SCREEN_ROWS] = {};    // each row's RowKind
  // What the frame owes to an earlier one: it equals the frame numbered
  // base_order (0: none, and then `changed` is the whole page) but for the
  // cells in `changed`, the cursor's old and new cells among them. Lets a
  // front end that shows base_order redraw only that rectangle.
  int64_t base_order = 0;
  CellArea changed;
};

struct FrameRing {
  FrameSlot slots[FRAME_SLOTS];
  std::atomic<int64_t> next_order{1};
  std::atomic<int64_t> published_order{0};
};

extern FrameRing frame_ring;

// What the builder remembers between frames. Builder thread only; whether
// it may be used is text_console.frame_memory_valid.
struct TextFrameMemory {
  std::vector<CellWord> previous_cells;  // the display page's cells in the last frame
  uint32_t previous_palette[PALETTE_SIZE] = {};
  int32_t previous_blink_phase = 0;
  int32_t previous_cursor_column = -1, previous_cursor_row = -1;  // 0-based
  // The rest of what the last frame showed: a frame with another geometry
  // or cursor shape owes nothing to it.
  uint32_t previous_font = 0;
  int32_t previous_columns = 0, previous_rows = 0;
  int32_t previous_cursor_visible = 0, previous_cursor_start = 0, previous_cursor_stop = 0;
  int64_t finished_order = 0;  // order of the last frame this builder finished
  // Whether the last frame had something the blink phase changes (a cursor
  // shown, a blinking cell): only then is a phase flip a new frame.
  bool blink_shows = false;
  // The page as read for the frame being built. The next frame of the same
  // page reads only the rows written since: cells_now holds the rest.
  std::vector<CellWord> cells_now;
  uint32_t palette_now[PALETTE_SIZE] = {};
  uint8_t row_kinds_now[MAX_SCREEN_ROWS] = {};
  const TextScreen* page_read = nullptr;
  uint64_t blinking_rows = 0;  // rows of cells_now with a blinking cell (bit r: row r)
};

extern TextFrameMemory text_frame_memory;

// Blink and cursor phases follow the clock: the phase is bit 3 of the
// number of 32 ms passes since start (a flip every 256 ms), which the
// builder stores here with each frame.
constexpr uint32_t FRAME_PASS_MS = 32;
extern std::atomic<int32_t> frame_count;

// Resets the ring and the builder's memory (start-up, tests).
void reset_frame_ring();

// Builds a frame of the display page when anything on it changed since the
// last one, and publishes it (front_end.frame_ready). Returns the clock
// time, in ms, at which the blink phase next changes what is shown, or 0
// when nothing on the page blinks.
uint64_t build_frame();
void display_now();
void enable_auto_display();

// Front end's thread: makes the newest ready frame the shown one and frees
// the frames older than it. Returns the slot shown now, or -1 when there is
// no frame yet.
int show_newest_frame();
