// The frame ring and the frame count behind frame_builder.h. Private to
// display/ and its tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/frame_builder.h"

// The builder and the front end hand slots over as frame_builder.h says.
extern FrameRing frame_ring;

// The builder stores here, with each frame, the number of 32 ms passes since
// start; its bit 3 is the blink phase.
extern std::atomic<int32_t> frame_count;
