/*
 * Checks the two built-in glyph tables, 8 x 8 and 8 x 16, by drawing glyphs as text pictures. It
 * checks that pixels are only 0 or 255, which codes are blank, and the exact shapes of a few known
 * glyphs. Each table stores one byte per pixel, 8 per row, with the glyphs in code order.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/glyphs.h"

namespace {

// A glyph drawn as text, one line per pixel row: '#' ink, '.' paper.
std::string glyph_picture(const uint8_t* table, int height, int code) {
  std::string picture;
  // Each glyph takes 8 * height bytes, so code 1 in the 8 x 16 table starts at byte 128.
  const uint8_t* glyph = table + code * 8 * height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 8; ++x) picture += glyph[y * 8 + x] ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

TEST(Glyphs, PixelsAreOnlyPaperOrInk) {
  // ASSERT stops at the first bad byte rather than reporting thousands.
  for (uint8_t value : GLYPHS_8X8) ASSERT_TRUE(value == 0 || value == 255);
  for (uint8_t value : GLYPHS_8X16) ASSERT_TRUE(value == 0 || value == 255);
}

TEST(Glyphs, BlankCodesAreBlankAndNoOthers) {
  for (int code = 0; code < 256; ++code) {
    // Only codes 0, 32 and 255 may be empty; every other glyph must have at least one ink pixel.
    const bool blank = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(glyph_picture(GLYPHS_8X16, 16, code).find('#') == std::string::npos, blank) << code;
    EXPECT_EQ(glyph_picture(GLYPHS_8X8, 8, code).find('#') == std::string::npos, blank) << code;
  }
}

TEST(Glyphs, VgaSmilingFaceLightShadeAndFullBlock) {
  EXPECT_EQ(glyph_picture(GLYPHS_8X16, 16, 1),
            "........\n"
            "........\n"
            ".######.\n"
            "#......#\n"
            "#.#..#.#\n"
            "#......#\n"
            "#......#\n"
            "#.####.#\n"
            "#..##..#\n"
            "#......#\n"
            "#......#\n"
            ".######.\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
  std::string shade;
  // The light shade is a two-row pattern repeated down the cell: eight pairs for 16 rows, four for
  // 8 rows below.
  for (int pair = 0; pair < 8; ++pair) shade += "...#...#\n.#...#..\n";
  EXPECT_EQ(glyph_picture(GLYPHS_8X16, 16, 176), shade);
  std::string block;
  for (int row = 0; row < 16; ++row) block += "########\n";
  EXPECT_EQ(glyph_picture(GLYPHS_8X16, 16, 219), block);
}

TEST(Glyphs, BiosSmilingFaceLightShadeAndFullBlock) {
  EXPECT_EQ(glyph_picture(GLYPHS_8X8, 8, 1),
            ".######.\n"
            "#......#\n"
            "#.#..#.#\n"
            "#......#\n"
            "#.####.#\n"
            "#..##..#\n"
            "#......#\n"
            ".######.\n");
  std::string shade;
  for (int pair = 0; pair < 4; ++pair) shade += "..#...#.\n#...#...\n";
  EXPECT_EQ(glyph_picture(GLYPHS_8X8, 8, 176), shade);
  std::string block;
  for (int row = 0; row < 8; ++row) block += "########\n";
  EXPECT_EQ(glyph_picture(GLYPHS_8X8, 8, 219), block);
}

// The VGA ROM's zero has a dot in it, unlike the slashed zero of the Linux
// console font: a substituted font fails here.
TEST(Glyphs, VgaDigitZeroIsDotted) {
  EXPECT_EQ(glyph_picture(GLYPHS_8X16, 16, '0'),
            "........\n"
            "........\n"
            "..###...\n"
            ".##.##..\n"
            "##...##.\n"
            "##...##.\n"
            "##.#.##.\n"
            "##.#.##.\n"
            "##...##.\n"
            "##...##.\n"
            ".##.##..\n"
            "..###...\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
}

}  // namespace
