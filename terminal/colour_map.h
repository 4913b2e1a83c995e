// The text screen's colours in a terminal's colours: the exact colour where
// the terminal takes direct colour, the nearest of its palette otherwise.
// Pure functions.
#pragma once

#include <cstdint>

enum ColourDepth : int {
  COLOUR_DEPTH_NONE,    // monochrome
  COLOUR_DEPTH_8,       // the eight ANSI colours; bright ink by bold, dark grey as light grey
  COLOUR_DEPTH_16,      // the sixteen ANSI colours
  COLOUR_DEPTH_256,     // the xterm 256-colour palette
  COLOUR_DEPTH_DIRECT,  // 24-bit colour, the number is 0xRRGGBB
};

// The depth a terminal reporting `colours` colours (terminfo's colors) offers.
ColourDepth colour_depth_for(int colours);

struct TerminalColour {
  int32_t number;  // colour number to hand the terminal; -1 for monochrome
  bool bright;     // at depth 8: the colour is the bright form of `number` (bold ink)
};

// rgb: 0xRRGGBB (a higher byte is ignored). The ANSI colours are taken as
// the VGA's own sixteen, so the text colours map onto them one to one; in
// 256 colours the fixed part of the palette (16-255) is searched, which does
// not depend on the terminal's theme.
TerminalColour terminal_colour(uint32_t rgb, ColourDepth depth);

// The colour an xterm 256-colour palette entry shows, for entries 16-255:
// the 6 x 6 x 6 cube, then the grey ramp.
uint32_t xterm_palette_rgb(int index);
