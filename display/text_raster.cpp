// Cells into pixels. A cell is its glyph in ink on paper: the attribute's low
// nibble picks the ink, bits 4-6 the paper, and bit 7 blinks the glyph away
// (ink = paper) in blink phase 1. The cursor bar, in the cell's ink whatever
// the blink, shows in phase 1 only.
#include "display/text_raster.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/glyphs.h"

namespace {

// How a cell height is cut from the glyph sets; a cell twice as wide draws
// each glyph pixel twice side by side.
struct GlyphCut {
  int32_t cell_height;
  const uint8_t* glyphs;
  int32_t glyph_height;  // rows stored per glyph
  int32_t first_row;     // first stored row used
};

const GlyphCut GLYPH_CUTS[] = {
    {8, GLYPHS_8X8, 8, 0},
    {14, GLYPHS_8X16, 16, 1},
    {16, GLYPHS_8X16, 16, 0},
};
constexpr int DEFAULT_CUT = 2;  // the 16-row cell of the start-up font

constexpr int32_t WIDE_CELL = 16;
constexpr CellWord BLINK_BIT = 0x8000;

const GlyphCut& glyph_cut(int32_t cell_height) {
  for (const GlyphCut& cut : GLYPH_CUTS)
    if (cut.cell_height == cell_height) return cut;
  return GLYPH_CUTS[DEFAULT_CUT];
}

// Everything a cell is drawn with, fixed for the whole frame.
struct FrameLook {
  uint32_t* pixels;
  int32_t stride;  // pixels per frame row
  const GlyphCut* cut;
  int32_t cell_width, cell_height;
  bool doubled;
  const uint32_t* colours;
  int32_t blink_phase;
  int32_t cursor_column, cursor_row;
  bool cursor_visible;
  CursorRows cursor;
};

FrameLook look_of(TextRaster& raster, const Frame& frame) {
  const FontCell cell = font_cell_size(frame.font);
  const GlyphCut& cut = glyph_cut(cell.height);
  return {
      raster.pixels.data(), raster.width,         &cut,
      cell.width,           cut.cell_height,      cell.width == WIDE_CELL,
      frame.text_colours,   frame.blink_phase,    frame.cursor_column,
      frame.cursor_row,     frame.cursor_visible, cursor_rows(frame.cursor_start, frame.cursor_stop, cut.cell_height)};
}

CellColours cell_colours(const FrameLook& look, uint32_t attribute) {
  const uint32_t background = (attribute >> 4) & 7;
  uint32_t foreground = attribute & 15;
  if ((attribute & 0x80) && look.blink_phase == 1) foreground = background;
  const uint32_t paper = look.colours[background];
  return {paper, look.colours[foreground] ^ paper};
}

const uint8_t* glyph_rows(const GlyphCut& cut, uint8_t character) {
  return cut.glyphs + (size_t(character) * size_t(cut.glyph_height) + size_t(cut.first_row)) * 8;
}

// One pixel row of one cell. Glyph bytes are 0 or 255: widened they are an
// all-zero or all-one mask, which picks ink or paper without a branch.
inline void draw_glyph_row(uint32_t* out, const uint8_t* glyph, CellColours colours, bool doubled) {
#if defined(__SSE2__)
  // A whole frame is a quarter of a million pixels: do four at a time.
  const __m128i paper = _mm_set1_epi32(int32_t(colours.paper));
  const __m128i ink_mask = _mm_set1_epi32(int32_t(colours.ink_mask));
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph));
  const auto store = [&](int32_t at, __m128i mask) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_xor_si128(paper, _mm_and_si128(ink_mask, mask)));
  };
  if (doubled) {
    const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);  // each glyph pixel twice
    const __m128i low = _mm_unpacklo_epi8(pairs, pairs), high = _mm_unpackhi_epi8(pairs, pairs);
    store(0, _mm_unpacklo_epi16(low, low));
    store(4, _mm_unpackhi_epi16(low, low));
    store(8, _mm_unpacklo_epi16(high, high));
    store(12, _mm_unpackhi_epi16(high, high));
  } else {
    const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
    store(0, _mm_unpacklo_epi16(words, words));
    store(4, _mm_unpackhi_epi16(words, words));
  }
#else
  if (doubled) {
    for (int32_t i = 0; i < 16; ++i)
      out[i] = colours.paper ^ (colours.ink_mask & uint32_t(int32_t(int8_t(glyph[i >> 1]))));
  } else {
    for (int32_t i = 0; i < 8; ++i) out[i] = colours.paper ^ (colours.ink_mask & uint32_t(int32_t(int8_t(glyph[i]))));
  }
#endif
}

void draw_cursor_bar(const FrameLook& look, int32_t x, int32_t y, uint32_t attribute) {
  if (!look.cursor_visible || look.blink_phase != 1 || x != look.cursor_column || y != look.cursor_row) return;
  const uint32_t bar = look.colours[attribute & 15];
  uint32_t* bar_pixels = look.pixels +
                         (size_t(y) * size_t(look.cell_height) + size_t(look.cursor.first)) * size_t(look.stride) +
                         size_t(x) * size_t(look.cell_width);
  for (int32_t j = 0; j < look.cursor.count; ++j, bar_pixels += look.stride)
    for (int32_t i = 0; i < look.cell_width; ++i) bar_pixels[i] = bar;
}

void draw_cell(const FrameLook& look, int32_t x, int32_t y, CellWord word) {
  const ScreenCell cell = cell_from_word(word);
  const CellColours colours = cell_colours(look, cell.attribute);
  const uint8_t* glyph = glyph_rows(*look.cut, cell.character);
  uint32_t* out =
      look.pixels + size_t(y) * size_t(look.cell_height) * size_t(look.stride) + size_t(x) * size_t(look.cell_width);
  for (int32_t j = 0; j < look.cell_height; ++j, glyph += 8, out += look.stride)
    draw_glyph_row(out, glyph, colours, look.doubled);
  draw_cursor_bar(look, x, y, cell.attribute);
}

// Every cell, one frame scan line after another: the same pixels as
// draw_cell for each cell, written in memory order, which is several times
// faster for a whole frame.
void draw_all_cells(TextRaster& raster, const FrameLook& look, const CellWord* cells, int32_t columns, int32_t rows) {
  std::vector<CellColours>& colours = raster.row_colours;
  std::vector<const uint8_t*>& glyphs = raster.row_glyphs;
  colours.resize(size_t(columns));
  glyphs.resize(size_t(columns));
  for (int32_t y = 0; y < rows; ++y) {
    const CellWord* row = cells + size_t(y) * size_t(columns);
    for (int32_t x = 0; x < columns; ++x) {
      const ScreenCell cell = cell_from_word(row[x]);
      colours[size_t(x)] = cell_colours(look, cell.attribute);
      glyphs[size_t(x)] = glyph_rows(*look.cut, cell.character);
    }
    for (int32_t j = 0; j < look.cell_height; ++j) {
      uint32_t* out = look.pixels + (size_t(y) * size_t(look.cell_height) + size_t(j)) * size_t(look.stride);
      for (int32_t x = 0; x < columns; ++x, out += look.cell_width)
        draw_glyph_row(out, glyphs[size_t(x)] + size_t(j) * 8, colours[size_t(x)], look.doubled);
    }
    if (look.cursor_row == y && look.cursor_column >= 0 && look.cursor_column < columns)
      draw_cursor_bar(look, look.cursor_column, y, cell_from_word(row[look.cursor_column]).attribute);
  }
}

// The cells of the frame that look different from what the raster shows.
CellArea cells_that_differ(const TextRaster& raster, const Frame& frame) {
  CellArea area;
  const bool phase_flipped = frame.blink_phase != raster.blink_phase;
  for (int32_t y = 0, index = 0; y < frame.rows; ++y)
    for (int32_t x = 0; x < frame.columns; ++x, ++index) {
      const CellWord now = frame.cells[size_t(index)];
      if (now != raster.cells[size_t(index)] || ((now & BLINK_BIT) && phase_flipped)) area.take(x, y);
    }
  const bool cursor_restyled = frame.cursor_column != raster.cursor_column || frame.cursor_row != raster.cursor_row ||
                               frame.cursor_visible != raster.cursor_visible ||
                               frame.cursor_start != raster.cursor_start || frame.cursor_stop != raster.cursor_stop ||
                               (phase_flipped && (frame.cursor_visible || raster.cursor_visible));
  const auto take_if_on_page = [&](int32_t x, int32_t y) {
    if (x >= 0 && x < frame.columns && y >= 0 && y < frame.rows) area.take(x, y);
  };
  if (cursor_restyled) {
    take_if_on_page(raster.cursor_column, raster.cursor_row);
    take_if_on_page(frame.cursor_column, frame.cursor_row);
  }
  return area;
}

// The frame's own account of what changed since base_order, within the page.
CellArea cells_named_by(const Frame& frame) {
  if (frame.changed.first < 0) return {};
  CellArea area{std::max(frame.changed.first, 0), std::min(frame.changed.last, frame.rows - 1),
                std::max(frame.changed.left, 0), std::min(frame.changed.right, frame.columns - 1)};
  if (area.first > area.last || area.left > area.right) return {};
  return area;
}

void remember_frame(TextRaster& raster, const Frame& frame) {
  raster.order = frame.order;
  raster.cells.assign(frame.cells.begin(), frame.cells.end());
  raster.columns = frame.columns;
  raster.rows = frame.rows;
  raster.font = frame.font;
  raster.cursor_column = frame.cursor_column;
  raster.cursor_row = frame.cursor_row;
  raster.cursor_visible = frame.cursor_visible;
  raster.cursor_start = frame.cursor_start;
  raster.cursor_stop = frame.cursor_stop;
  raster.blink_phase = frame.blink_phase;
  std::memcpy(raster.text_colours, frame.text_colours, sizeof raster.text_colours);
}

bool same_page_and_colours(const TextRaster& raster, const Frame& frame) {
  return raster.order != 0 && raster.font == frame.font && raster.columns == frame.columns &&
         raster.rows == frame.rows && raster.cells.size() == frame.cells.size() &&
         std::memcmp(raster.text_colours, frame.text_colours, sizeof raster.text_colours) == 0;
}

}  // namespace

CursorRows cursor_rows(int32_t start_line, int32_t stop_line, int32_t cell_height) {
  const int32_t s = start_line, e = stop_line, h = cell_height;
  const int32_t last = h - 1;
  // The "bottom n rows" keep clear of the 16-row cell's last row.
  const int32_t bottom = last == 15 ? 14 : last;
  const auto rows_from = [](int32_t first, int32_t stop) {
    return stop < first ? CursorRows{0, 0} : CursorRows{first, stop - first + 1};
  };
  const auto bottom_rows = [&](int32_t n) { return rows_from(bottom - n + 1, bottom); };

  if (e == 0) return s == 0 ? CursorRows{0, 1} : CursorRows{0, 0};
  if (e < s) return rows_from(e, last);
  if (e == s) return s <= 3 ? rows_from(s, s) : bottom_rows(1);
  if (s <= 1) return e <= 3 ? rows_from(s, e) : rows_from(s, last);
  if (s == 2) {
    if (e == 3) return rows_from(2, 3);
    if (e == 4) return bottom_rows(3);
    return rows_from(2, last);
  }
  if (e == s + 1) return bottom_rows(2);
  if (e == s + 2) return bottom_rows(3);
  return rows_from(h - h / 2, last);
}

void draw_whole_frame(TextRaster& raster, const Frame& frame) {
  const FontCell cell = font_cell_size(frame.font);
  raster.width = frame.columns * cell.width;
  raster.height = frame.rows * glyph_cut(cell.height).cell_height;
  raster.pixels.resize(size_t(raster.width) * size_t(raster.height));
  const FrameLook look = look_of(raster, frame);
  draw_all_cells(raster, look, frame.cells.data(), frame.columns, frame.rows);
  remember_frame(raster, frame);
}

PixelArea draw_frame(TextRaster& raster, const Frame& frame) {
  if (!same_page_and_colours(raster, frame)) {
    draw_whole_frame(raster, frame);
    return {0, raster.height - 1, 0, raster.width - 1};
  }
  const int64_t base = frame.base_order;
  const CellArea cells = base != 0 && base == raster.order ? cells_named_by(frame) : cells_that_differ(raster, frame);
  const FrameLook look = look_of(raster, frame);
  if (cells.first >= 0)
    for (int32_t y = cells.first; y <= cells.last; ++y)
      for (int32_t x = cells.left; x <= cells.right; ++x)
        draw_cell(look, x, y, frame.cells[size_t(y) * size_t(frame.columns) + size_t(x)]);
  remember_frame(raster, frame);
  if (cells.first < 0) return {};
  return {cells.first * look.cell_height, (cells.last + 1) * look.cell_height - 1, cells.left * look.cell_width,
          (cells.right + 1) * look.cell_width - 1};
}
