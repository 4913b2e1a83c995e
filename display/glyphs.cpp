// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "display/frame_builder.h"
const uint8_t GLYPHS_8X8[256 * 64] = {};
const uint8_t GLYPHS_8X16[256 * 128] = {};
