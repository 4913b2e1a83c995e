// Frames of cells as the window's pixels: each cell its glyph in its
// colours, the blink and the cursor bar; and a picture patched frame after
// frame equals the same frame drawn from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "console/text_screen.h"
#include "display/frame_builder.h"
#include "display/glyphs.h"
#include "display/text_raster.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;

// Colours no glyph test can confuse: entry i is i * 0x111111, opaque.
uint32_t test_colour(int index) { return 0xFF000000u | uint32_t(index) * 0x111111u; }

// An 80 x 25 page of blanks, light grey on black, in font 16, the cursor
// hidden at the top left.
void blank_frame(Frame& frame, int64_t order) {
  frame.order = order;
  frame.cells.assign(COLUMNS * ROWS, 0x0720);
  frame.columns = COLUMNS;
  frame.rows = ROWS;
  frame.font = 16;
  frame.cursor_column = frame.cursor_row = 0;
  frame.cursor_visible = false;
  frame.cursor_start = frame.cursor_stop = 4;
  frame.blink_phase = 0;
  for (int i = 0; i < FRAME_COLOURS; ++i) frame.text_colours[i] = test_colour(i);
  frame.base_order = 0;
  frame.changed.first = frame.changed.last = frame.changed.left = frame.changed.right = -1;
}

void put(Frame& frame, int row, int column, uint8_t character, uint8_t attribute) {
  frame.cells[size_t(row * frame.columns + column)] = cell_word({character, attribute});
}

uint32_t pixel(const TextRaster& raster, int x, int y) { return raster.pixels[size_t(y * raster.width + x)]; }

struct CellCase {
  const char* name;
  uint32_t font;
  uint8_t character, attribute;
  int32_t blink_phase;
  bool cursor_here;  // the cursor shown on the cell, its shape 4..4
  // What the cell must show: glyph pixels in `ink`, the rest in `paper`,
  // and the bar's rows in `bar`.
  int ink, paper;
  CursorRows bar;
  int bar_colour;
};

// The glyph sets as each font cuts them: 8-row cells from the 8x8 set,
// 14-row cells from rows 1..14 of the 8x16 set, 16-row cells from all of it;
// fonts 9, 15 and 17 draw each glyph pixel twice side by side.
struct FontCut {
  uint32_t font;
  int width, height;
  const uint8_t* glyphs;
  int glyph_height, first_row;
};
constexpr FontCut FONT_CUTS[] = {
    {8, 8, 8, GLYPHS_8X8, 8, 0},      {9, 16, 8, GLYPHS_8X8, 8, 0},    {14, 8, 14, GLYPHS_8X16, 16, 1},
    {15, 16, 14, GLYPHS_8X16, 16, 1}, {16, 8, 16, GLYPHS_8X16, 16, 0}, {17, 16, 16, GLYPHS_8X16, 16, 0},
};

const FontCut& font_cut(uint32_t font) {
  return *std::find_if(std::begin(FONT_CUTS), std::end(FONT_CUTS),
                       [&](const FontCut& cut) { return cut.font == font; });
}

TEST(TextRaster, EachCellShowsItsGlyphColoursBlinkAndCursorBar) {
  const CellCase cases[] = {
      {"yellow on blue A", 16, 'A', 0x1E, 0, false, 14, 1, {0, 0}, 0},
      {"font 8", 8, 1, 0x0F, 0, false, 15, 0, {0, 0}, 0},
      {"font 9, doubled", 9, 1, 0x0F, 0, false, 15, 0, {0, 0}, 0},
      {"font 14", 14, 1, 0x0F, 0, false, 15, 0, {0, 0}, 0},
      {"font 15, doubled", 15, 1, 0x0F, 0, false, 15, 0, {0, 0}, 0},
      {"font 17, doubled", 17, 1, 0x0F, 0, false, 15, 0, {0, 0}, 0},
      {"blinking, phase 0: shown", 16, 'X', 0x8F, 0, false, 15, 0, {0, 0}, 0},
      {"blinking, phase 1: only its paper", 16, 'X', 0x8F, 1, false, 0, 0, {0, 0}, 0},
      {"bright paper bit is the blink, not a colour", 16, 'X', 0xCF, 0, false, 15, 4, {0, 0}, 0},
      {"cursor, phase 0: no bar", 16, 'g', 0x07, 0, true, 7, 0, {0, 0}, 0},
      {"cursor, phase 1: the bar in the ink", 16, 'g', 0x07, 1, true, 7, 0, {14, 1}, 7},
      {"the bar ignores the blink", 16, ' ', 0x9C, 1, true, 1, 1, {14, 1}, 12},
      {"the bar in an 8-row cell", 8, '_', 0x0A, 1, true, 10, 0, {7, 1}, 10},
      {"the bar in a doubled cell", 17, 'W', 0x0E, 1, true, 14, 0, {14, 1}, 14},
  };
  constexpr int ROW = 3, COLUMN = 5;
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    blank_frame(frame, 1);
    frame.font = c.font;
    frame.blink_phase = c.blink_phase;
    put(frame, ROW, COLUMN, c.character, c.attribute);
    if (c.cursor_here) {
      frame.cursor_visible = true;
      frame.cursor_row = ROW;
      frame.cursor_column = COLUMN;
    }
    TextRaster raster;
    draw_whole_frame(raster, frame);
    const FontCut& cut = font_cut(c.font);
    ASSERT_EQ(raster.width, COLUMNS * cut.width);
    ASSERT_EQ(raster.height, ROWS * cut.height);
    const uint8_t* glyph = cut.glyphs + (c.character * cut.glyph_height + cut.first_row) * 8;
    for (int j = 0; j < cut.height; ++j)
      for (int i = 0; i < cut.width; ++i) {
        const bool on_bar = j >= c.bar.first && j < c.bar.first + c.bar.count;
        const bool ink = glyph[j * 8 + i * 8 / cut.width] != 0;
        const uint32_t expected = on_bar ? test_colour(c.bar_colour) : test_colour(ink ? c.ink : c.paper);
        ASSERT_EQ(pixel(raster, COLUMN * cut.width + i, ROW * cut.height + j), expected) << i << "," << j;
      }
    // The neighbours keep their blank.
    EXPECT_EQ(pixel(raster, (COLUMN + 1) * cut.width, ROW * cut.height), test_colour(0));
    EXPECT_EQ(pixel(raster, COLUMN * cut.width, (ROW + 1) * cut.height), test_colour(0));
  }
}

TEST(TextRaster, CursorRowTable) {
  struct Case {
    int start, stop, height;
    CursorRows rows;
  };
  const Case cases[] = {
      {4, 4, 16, {14, 1}},  // the start-up cursor
      {0, 7, 16, {0, 16}}, {6, 7, 16, {13, 2}}, {4, 4, 8, {7, 1}},   {0, 0, 16, {0, 1}},  {3, 0, 16, {0, 0}},
      {5, 3, 16, {3, 13}}, {20, 10, 8, {0, 0}}, {2, 2, 16, {2, 1}},  {0, 3, 16, {0, 4}},  {1, 9, 8, {1, 7}},
      {2, 3, 16, {2, 2}},  {2, 4, 16, {12, 3}}, {2, 4, 14, {11, 3}}, {2, 9, 14, {2, 12}}, {7, 9, 16, {12, 3}},
      {3, 9, 16, {8, 8}},  {3, 9, 14, {7, 7}},  {6, 7, 8, {6, 2}},
  };
  for (const Case& c : cases) {
    const CursorRows rows = cursor_rows(c.start, c.stop, c.height);
    EXPECT_EQ(rows.count, c.rows.count) << c.start << "," << c.stop << "," << c.height;
    if (c.rows.count) {
      EXPECT_EQ(rows.first, c.rows.first) << c.start << "," << c.stop << "," << c.height;
    }
  }
}

// The cells a builder names for a frame over the last one: those that
// changed, the blinking ones when the phase flipped, the old and new cursor
// cells when the cursor moved, changed shape or blinked.
void name_changes(Frame& frame, const std::vector<CellWord>& before, int32_t old_column, int32_t old_row,
                  int32_t old_phase) {
  int32_t first = -1, last = -1, left = -1, right = -1;
  const auto take = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= frame.columns || y >= frame.rows) return;
    first = first < 0 ? y : std::min(first, y);
    last = std::max(last, y);
    left = left < 0 ? x : std::min(left, x);
    right = std::max(right, x);
  };
  for (int32_t y = 0; y < frame.rows; ++y)
    for (int32_t x = 0; x < frame.columns; ++x) {
      const CellWord now = frame.cells[size_t(y * frame.columns + x)];
      if (now != before[size_t(y * frame.columns + x)] || ((now & 0x8000) && frame.blink_phase != old_phase))
        take(x, y);
    }
  take(old_column, old_row);
  take(frame.cursor_column, frame.cursor_row);
  frame.changed.first = first;
  frame.changed.last = last;
  frame.changed.left = left;
  frame.changed.right = right;
}

// Whether every pixel outside the area is as it was.
bool only_area_changed(const std::vector<uint32_t>& before, const TextRaster& after, const PixelArea& area) {
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      const bool inside = area.first >= 0 && y >= area.first && y <= area.last && x >= area.left && x <= area.right;
      if (!inside && before[size_t(y * after.width + x)] != pixel(after, x, y)) return false;
    }
  return true;
}

// Frames in a chain, each a few cells, a cursor move, shape or visibility
// and a blink phase on from the last, reach two rasters: one is told what
// each frame owes to the one before (as the builder tells it), the other is
// not and compares cells. After every frame both equal the frame drawn from
// scratch, and each reports every pixel it changed.
TEST(TextRaster, PatchedPicturesEqualTheFrameDrawnWhole) {
  std::mt19937 random(20261214);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Frame frame;
  blank_frame(frame, 1);
  frame.cursor_visible = true;
  TextRaster told, compared, whole;
  draw_frame(told, frame);
  draw_frame(compared, frame);
  for (int64_t order = 2; order < 400; ++order) {
    const std::vector<CellWord> before = frame.cells;
    const int32_t old_column = frame.cursor_column, old_row = frame.cursor_row, old_phase = frame.blink_phase;
    frame.order = order;
    for (int change = pick(0, 12); change > 0; --change)
      put(frame, pick(0, ROWS - 1), pick(0, COLUMNS - 1), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)));
    if (pick(0, 2) == 0) {
      frame.cursor_row = pick(0, ROWS - 1);
      frame.cursor_column = pick(0, COLUMNS - 1);
    }
    if (pick(0, 9) == 0) frame.cursor_visible = !frame.cursor_visible;
    if (pick(0, 9) == 0) frame.cursor_start = pick(0, 8);
    if (pick(0, 3) == 0) frame.blink_phase ^= 1;

    // Every tenth frame the told raster is told of no base: it compares too.
    frame.base_order = order % 10 == 0 ? 0 : order - 1;
    name_changes(frame, before, old_column, old_row, old_phase);
    const std::vector<uint32_t> told_before = told.pixels;
    const PixelArea told_area = draw_frame(told, frame);
    frame.base_order = 0;
    const std::vector<uint32_t> compared_before = compared.pixels;
    const PixelArea compared_area = draw_frame(compared, frame);
    draw_whole_frame(whole, frame);

    ASSERT_TRUE(told.pixels == whole.pixels) << "frame " << order << ", told";
    ASSERT_TRUE(compared.pixels == whole.pixels) << "frame " << order << ", compared";
    ASSERT_TRUE(only_area_changed(told_before, told, told_area)) << "frame " << order;
    ASSERT_TRUE(only_area_changed(compared_before, compared, compared_area)) << "frame " << order;
  }
}

// A frame of other colours or another font owes nothing to the picture: it
// is drawn whole, whatever it names; one with the very picture changes
// nothing.
TEST(TextRaster, NewColoursOrFontDrawWholeAndTheSamePictureNothing) {
  Frame frame;
  blank_frame(frame, 1);
  put(frame, 0, 0, 'Q', 0x1F);
  TextRaster raster;
  draw_frame(raster, frame);

  frame.order = 2;
  frame.base_order = 1;  // names no cell
  const PixelArea same = draw_frame(raster, frame);
  EXPECT_LT(same.first, 0);

  frame.order = 3;
  frame.base_order = 2;
  frame.text_colours[9] = 0xFF123456;  // a colour no cell uses
  const PixelArea recoloured = draw_frame(raster, frame);
  EXPECT_EQ(recoloured.first, 0);
  EXPECT_EQ(recoloured.last, 399);
  EXPECT_EQ(recoloured.left, 0);
  EXPECT_EQ(recoloured.right, 639);

  frame.order = 4;
  frame.base_order = 3;
  frame.font = 8;
  const PixelArea refonted = draw_frame(raster, frame);
  EXPECT_EQ(raster.width, 640);
  EXPECT_EQ(raster.height, 200);
  EXPECT_EQ(refonted.last, 199);
  EXPECT_EQ(refonted.right, 639);
  TextRaster whole;
  draw_whole_frame(whole, frame);
  EXPECT_TRUE(raster.pixels == whole.pixels);
}

}  // namespace
