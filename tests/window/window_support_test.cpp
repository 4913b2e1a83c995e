// The screen reader the window tests rely on: cells drawn from the glyph
// table read back as the characters they show, cursor bar or not.
#include <gtest/gtest.h>

#include "display/glyphs.h"
#include "tests/window/window_support.h"

namespace {

// Draws one 8 x 16 cell of a 640 x 400 image.
void draw_cell(WindowImage& image, int column, int row, uint8_t character, uint32_t ink, uint32_t paper,
               int cursor_row = -1) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 8; ++i) {
      const bool on = GLYPHS_8X16[character * 128 + j * 8 + i] != 0 || j == cursor_row;
      image.pixels[size_t(row * 16 + j) * 640 + size_t(column * 8 + i)] = on ? ink : paper;
    }
}

WindowImage blank_image(uint32_t paper) {
  WindowImage image;
  image.width = 640;
  image.height = 400;
  image.pixels.assign(640 * 400, paper);
  return image;
}

}  // namespace

TEST(ReadScreen, ReadsCharactersInAnyColoursAndSeesThroughTheCursorBar) {
  WindowImage image = blank_image(0x000000);
  const std::string text = "Nightledger_ > [x]";
  for (size_t i = 0; i < text.size(); ++i) draw_cell(image, int(i), 3, uint8_t(text[i]), 0xA8A8A8, 0x000000);
  // Yellow on blue, as the endings draw.
  draw_cell(image, 0, 24, 'Q', 0xFFFF54, 0x0000A8);
  draw_cell(image, 1, 24, 0xB0, 0xFFFF54, 0x0000A8);  // light shade
  // The cursor bar (row 14 of the cell) over a letter, an underscore and a blank.
  draw_cell(image, 10, 12, 'g', 0xA8A8A8, 0x000000, 14);
  draw_cell(image, 11, 12, '_', 0xA8A8A8, 0x000000, 14);
  draw_cell(image, 12, 12, ' ', 0xA8A8A8, 0x000000, 14);

  const std::vector<std::string> rows = read_screen(image);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[3].substr(0, text.size() + 1), text + " ");
  EXPECT_EQ(rows[24].substr(0, 2), "Q\xB0");
  EXPECT_EQ(rows[12].substr(10, 3), "g_ ");
  EXPECT_EQ(rows[0], std::string(80, ' '));
}

TEST(ReadScreen, MarksCellsThatAreNoGlyphAndRefusesImagesTooSmall) {
  WindowImage image = blank_image(0x000000);
  image.pixels[0] = 0xFFFFFF;
  image.pixels[1] = 0x00FF00;  // three colours in one cell
  image.pixels[8] = 0xFFFFFF;  // a lone dot is no glyph
  const std::vector<std::string> rows = read_screen(image);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 3), "?? ");

  WindowImage small = blank_image(0);
  small.width = 320;
  EXPECT_TRUE(read_screen(small).empty());
}
