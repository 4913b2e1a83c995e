// The display page as 32-bit frames in a three-slot ring.
//
// Hand-over: the frame builder (main-loop thread, or the story thread inside
// display_now) moves a slot FREE/READY -> BUILDING -> READY (or back to FREE
// when nothing changed); the presentation (window thread) moves READY ->
// SHOWN and frees frames older than the one it shows. Every move out of a
// state another thread may also move is a compare-and-swap, so a slot's
// pixels have one writer (the builder, while BUILDING) and are read only
// while READY or SHOWN. The builder takes the oldest ready slot only when no
// slot is free, the presentation the newest, so with three slots they never
// meet on one slot.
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

struct FrameSlot {
  std::atomic<int32_t> state{FRAME_FREE};
  std::atomic<int64_t> order{0};
  std::vector<uint32_t> pixels;  // written only while BUILDING, read while READY or SHOWN
  std::atomic<int32_t> width{0};
  std::atomic<int32_t> height{0};
  std::atomic<int32_t> capacity{0};  // bytes
  // What the frame owes to an earlier one: it began as a copy of the frame
  // numbered base_order (0: drawn whole) and only the pixels in rows
  // changed_first..changed_last and columns changed_left..changed_right
  // were drawn over it (none when first < 0). Lets the presentation update
  // its texture, and the window, without comparing frames.
  std::atomic<int64_t> base_order{0};
  std::atomic<int32_t> changed_first{-1};
  std::atomic<int32_t> changed_last{-1};
  std::atomic<int32_t> changed_left{-1};
  std::atomic<int32_t> changed_right{-1};
  // What the frame was drawn from, for a presentation that draws characters
  // instead of pixels (the terminal): the page's cells, the cursor cell
  // (0-based, blink aside) and the text colours. Written with the pixels.
  std::vector<CellWord> cells;
  int32_t columns = 0, rows = 0;
  int32_t cursor_column = -1, cursor_row = -1;
  bool cursor_visible = false;
  uint32_t text_colours[16] = {};  // 0xAARRGGBB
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
  std::vector<CellWord> previous_cells;  // the display page's cells as last drawn
  int32_t previous_cells_size = 1;       // bytes
  uint32_t previous_palette[PALETTE_SIZE] = {};
  int32_t previous_blink_phase = 0;
  int32_t previous_cursor_column = -1, previous_cursor_row = -1;  // 0-based
  // The rest of what the last frame was drawn with: a frame with another
  // geometry or cursor shape cannot be patched from it.
  uint32_t previous_font = 0;
  int32_t previous_columns = 0, previous_rows = 0;
  int32_t previous_cursor_visible = 0, previous_cursor_start = 0, previous_cursor_stop = 0;
  int64_t finished_order = 0;  // order of the last frame this builder finished
  // Per slot, the cell rows where its pixels may differ from the last frame
  // finished (1: stale; empty: nothing usable). A slot taken again is
  // brought up to date by copying those rows alone, not the whole frame.
  std::vector<uint8_t> stale_rows[FRAME_SLOTS];
  std::vector<uint8_t> drawn_rows;  // cell rows drawn into the frame being built
  // The page as read for the frame being built.
  std::vector<CellWord> cells_now;
  uint32_t palette_now[PALETTE_SIZE] = {};
  // Working rows of the whole-frame drawing: per cell, paper, ink mask and glyph.
  struct CellColours {
    uint32_t paper, ink_mask;
  };
  std::vector<CellColours> row_colours;
  std::vector<const uint8_t*> row_glyphs;
};

extern TextFrameMemory text_frame_memory;

extern const uint8_t GLYPHS_8X8[256 * 64];
extern const uint8_t GLYPHS_8X16[256 * 128];

extern std::atomic<int32_t> frame_count;

// Resets the ring and the builder's memory (start-up, tests).
void reset_frame_ring();

void build_frame();
void display_now();
void enable_auto_display();

// Cell size of a built-in font (8, 9, 14, 15, 16, 17); other numbers draw as
// font 16, the start-up font.
struct CellSize {
  int32_t width, height;
};
CellSize font_cell_size(uint32_t font);

// The pixel rows of a cell the cursor bar fills: `count` rows from `first`.
struct CursorRows {
  int32_t first, count;
};
CursorRows cursor_rows(int32_t start_line, int32_t stop_line, int32_t cell_height);

// Window thread: makes the newest ready frame the shown one and frees the
// frames older than it. Returns the slot shown now, or -1 when there is no
// frame yet.
int show_newest_frame();
