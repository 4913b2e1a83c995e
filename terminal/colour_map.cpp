/*
 * Turns a 24-bit RGB colour into what a terminal of a given depth can show. colour_depth_for picks
 * the depth from a colour count. terminal_colour then passes RGB through unchanged for direct
 * colour, or picks the nearest colour by squared RGB distance: among xterm entries 16 to 255, or
 * among the sixteen TEXT_PALETTE colours in ANSI order.
 */
#include "terminal/colour_map.h"

#include "core/frame.h"

namespace {

// ANSI colour number -> VGA colour number, for the dark eight; the bright
// eight follow the same order eight places up.
constexpr int VGA_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Channel levels of the 6x6x6 cube at entries 16 to 231, where entry = 16 + 36r + 6g + b.
constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr int FIRST_FIXED_ENTRY = 16;
constexpr int FIRST_GREY_ENTRY = 232;
constexpr int PALETTE_ENTRIES = 256;
constexpr int LIGHT_GREY = 7, BRIGHT_BLACK = 8;  // ANSI numbers

int red(uint32_t rgb) { return int((rgb >> 16) & 0xFF); }
int green(uint32_t rgb) { return int((rgb >> 8) & 0xFF); }
int blue(uint32_t rgb) { return int(rgb & 0xFF); }

int distance(uint32_t a, uint32_t b) {
  const int r = red(a) - red(b), g = green(a) - green(b), u = blue(a) - blue(b);
  return r * r + g * g + u * u;
}

int nearest_ansi(uint32_t rgb) {
  int best = 0, best_distance = -1;
  for (int ansi = 0; ansi < 16; ++ansi) {
    // ANSI 9 reads VGA entry 4 + 8 = 12.
    const int d = distance(rgb, TEXT_PALETTE[VGA_OF_ANSI[ansi & 7] + (ansi & 8)]);
    // Strict less-than keeps the lowest number on ties.
    if (best_distance < 0 || d < best_distance) {
      best = ansi;
      best_distance = d;
    }
  }
  return best;
}

int nearest_xterm(uint32_t rgb) {
  int best = FIRST_FIXED_ENTRY, best_distance = -1;
  for (int index = FIRST_FIXED_ENTRY; index < PALETTE_ENTRIES; ++index) {
    const int d = distance(rgb, xterm_palette_rgb(index));
    if (best_distance < 0 || d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

ColourDepth colour_depth_for(int colours) {
  if (colours >= 0x1000000) return COLOUR_DEPTH_DIRECT;
  if (colours >= 256) return COLOUR_DEPTH_256;
  if (colours >= 16) return COLOUR_DEPTH_16;
  if (colours >= 8) return COLOUR_DEPTH_8;
  return COLOUR_DEPTH_NONE;
}

uint32_t xterm_palette_rgb(int index) {
  if (index >= FIRST_GREY_ENTRY) {
    // Entry 232 gives grey 8; entry 255 gives 8 + 10 * 23 = 238.
    const uint32_t level = uint32_t(8 + 10 * (index - FIRST_GREY_ENTRY));
    return level << 16 | level << 8 | level;
  }
  const int cube = index - FIRST_FIXED_ENTRY;
  // Entry 196: cube 180 gives red level 5 (255), green 0, blue 0.
  return uint32_t(CUBE_LEVELS[cube / 36]) << 16 | uint32_t(CUBE_LEVELS[cube / 6 % 6]) << 8 |
         uint32_t(CUBE_LEVELS[cube % 6]);
}

TerminalColour terminal_colour(uint32_t rgb, ColourDepth depth) {
  rgb &= 0xFFFFFF;
  switch (depth) {
    case COLOUR_DEPTH_DIRECT: return {int32_t(rgb), false};
    case COLOUR_DEPTH_256: return {nearest_xterm(rgb), false};
    case COLOUR_DEPTH_16: return {nearest_ansi(rgb), false};
    case COLOUR_DEPTH_8: {
      const int ansi = nearest_ansi(rgb);
      // Bold black is black on most eight-colour terminals: grey is readable.
      if (ansi == BRIGHT_BLACK) return {LIGHT_GREY, false};
      // Bright colours become their dark number plus the bold flag.
      return {ansi & 7, ansi >= 8};
    }
    case COLOUR_DEPTH_NONE: break;
  }
  // -1 means no colour, for NONE or any unlisted depth.
  return {-1, false};
}
