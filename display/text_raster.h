// Frames of cells as pixels, for the window: the ROM glyphs in the text
// colours, the blink and the cursor bar. The raster keeps the picture it
// drew and what it drew it from, so a new frame costs only the cells that
// look different. Window thread only (tests may own a raster of their own).
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame.h"

// The pixel rows of a cell the cursor bar fills: `count` rows from `first`.
struct CursorRows {
  int32_t first, count;
};
CursorRows cursor_rows(int32_t start_line, int32_t stop_line, int32_t cell_height);

// Ink and paper of a cell, blink applied: a glyph pixel picks one or the
// other (ink = paper ^ ink_mask).
struct CellColours {
  uint32_t paper, ink_mask;
};

struct TextRaster {
  std::vector<uint32_t> pixels;  // width x height, row-major, 0xAARRGGBB
  int32_t width = 0, height = 0;
  // What the pixels show: the frame drawn last (order 0: none yet).
  int64_t order = 0;
  std::vector<CellWord> cells;
  int32_t columns = 0, rows = 0;
  uint32_t font = 0;
  int32_t cursor_column = -1, cursor_row = -1;
  bool cursor_visible = false;
  int32_t cursor_start = 0, cursor_stop = 0;
  int32_t blink_phase = 0;
  uint32_t text_colours[FRAME_COLOURS] = {};
  // Working rows of a whole redraw: per cell, its colours and its glyph.
  std::vector<CellColours> row_colours;
  std::vector<const uint8_t*> row_glyphs;
};

// Frame pixels in rows first..last and columns left..right; none when
// first < 0.
struct PixelArea {
  int32_t first = -1, last = -1, left = -1, right = -1;
};

// Brings the raster to the frame's picture and returns the pixels drawn
// anew. A frame built over the very frame the raster shows (its base_order)
// names the cells that changed; any other frame of the same size and
// colours is compared with the cells drawn; a frame of another size, font or
// colours is drawn whole.
PixelArea draw_frame(TextRaster& raster, const Frame& frame);

// The frame's picture from scratch.
void draw_whole_frame(TextRaster& raster, const Frame& frame);
