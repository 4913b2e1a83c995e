// The console's own words behind text_screen.h. Private to console/ and its
// tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "console/text_screen.h"

// Automatic display (auto_display_mode): the story thread and the frame
// builder write it, the main loop and the story read it.
extern std::atomic<int32_t> auto_display;

// The 64 KB video area the set-up pages are slices of. Story thread only,
// but for the frame builder's reads of the display page.
extern CellWord video_area[VIDEO_AREA_SIZE / 2];
