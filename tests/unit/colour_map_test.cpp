// The text colours in a terminal's colours, at each depth a terminal offers.
#include "terminal/colour_map.h"

#include <gtest/gtest.h>

#include "console/text_screen.h"

namespace {

struct ExpectedColour {
  int ansi;   // at depths 16 and 8
  int xterm;  // at depth 256
};

// By VGA colour number: black, blue, green, cyan, red, magenta, brown, light
// grey, then their bright forms. The 256-colour entries are the nearest of the
// cube and the grey ramp (for example light grey 0xAAAAAA: grey 168 beats
// the cube's 175; brown 0xAA5500: cube levels 175, 95, 0).
constexpr ExpectedColour VGA_IN_TERMINAL[16] = {
    {0, 16},  {4, 19},  {2, 34},  {6, 37},  {1, 124}, {5, 127},  {3, 130},  {7, 248},
    {8, 240}, {12, 63}, {10, 83}, {14, 87}, {9, 203}, {13, 207}, {11, 227}, {15, 231},
};

TEST(ColourMap, TheSixteenTextColoursAtEveryDepth) {
  for (int vga = 0; vga < 16; ++vga) {
    SCOPED_TRACE(vga);
    const uint32_t rgb = TEXT_PALETTE[vga] & 0xFFFFFF;
    const ExpectedColour& expected = VGA_IN_TERMINAL[vga];

    const TerminalColour direct = terminal_colour(TEXT_PALETTE[vga], COLOUR_DEPTH_DIRECT);
    EXPECT_EQ(direct.number, int32_t(rgb)) << "direct colour is exact; the alpha byte is dropped";
    EXPECT_FALSE(direct.bright);

    EXPECT_EQ(terminal_colour(rgb, COLOUR_DEPTH_256).number, expected.xterm);
    EXPECT_EQ(terminal_colour(rgb, COLOUR_DEPTH_16).number, expected.ansi);

    // Bright colours take bold at eight colours, but for dark grey: bold
    // black brightens only on some terminals and is black on black on the
    // others, so it is the normal grey there.
    const TerminalColour eight = terminal_colour(rgb, COLOUR_DEPTH_8);
    const bool dark_grey = vga == 8;
    EXPECT_EQ(eight.number, dark_grey ? 7 : expected.ansi & 7);
    EXPECT_EQ(eight.bright, vga >= 8 && !dark_grey);
    EXPECT_FALSE(eight.number == 0 && eight.bright) << "bold black";

    EXPECT_EQ(terminal_colour(rgb, COLOUR_DEPTH_NONE).number, -1);
  }
}

TEST(ColourMap, OtherColoursTakeTheNearestEntry) {
  // Mid grey sits between light and dark grey, nearer light grey; the grey
  // ramp has it exactly.
  EXPECT_EQ(terminal_colour(0x808080, COLOUR_DEPTH_16).number, 7);
  EXPECT_EQ(terminal_colour(0x808080, COLOUR_DEPTH_256).number, 244);
  // Dodger blue: bright blue at sixteen colours (bold dark blue at eight),
  // the cube's (0, 135, 255) at 256. Saddle brown: the VGA brown.
  EXPECT_EQ(terminal_colour(0x1E90FF, COLOUR_DEPTH_16).number, 12);
  EXPECT_EQ(terminal_colour(0x1E90FF, COLOUR_DEPTH_256).number, 33);
  const TerminalColour blue = terminal_colour(0x1E90FF, COLOUR_DEPTH_8);
  EXPECT_EQ(blue.number, 4);
  EXPECT_TRUE(blue.bright);
  EXPECT_EQ(terminal_colour(0x8B4513, COLOUR_DEPTH_16).number, 3);
  EXPECT_EQ(terminal_colour(0x8B4513, COLOUR_DEPTH_256).number, 94);
}

TEST(ColourMap, PaletteAndDepths) {
  EXPECT_EQ(xterm_palette_rgb(16), 0x000000u);
  EXPECT_EQ(xterm_palette_rgb(196), 0xFF0000u);
  EXPECT_EQ(xterm_palette_rgb(231), 0xFFFFFFu);
  EXPECT_EQ(xterm_palette_rgb(232), 0x080808u);
  EXPECT_EQ(xterm_palette_rgb(255), 0xEEEEEEu);

  EXPECT_EQ(colour_depth_for(0), COLOUR_DEPTH_NONE);
  EXPECT_EQ(colour_depth_for(8), COLOUR_DEPTH_8);
  EXPECT_EQ(colour_depth_for(16), COLOUR_DEPTH_16);
  EXPECT_EQ(colour_depth_for(88), COLOUR_DEPTH_16);
  EXPECT_EQ(colour_depth_for(256), COLOUR_DEPTH_256);
  EXPECT_EQ(colour_depth_for(0x1000000), COLOUR_DEPTH_DIRECT);
}

}  // namespace
