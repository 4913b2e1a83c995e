// The display page as frames of cells in a three-slot ring.
//
// A frame is what the player should see, as cells: characters, attributes,
// the cursor, the sixteen text colours and the blink phase. Turning it into
// pixels, terminal cells or lines of text is the front end's business
// (core/front_end.h); the runtime never rasterises.
//
// Hand-over: the frame builder (main-loop thread, or the story thread inside
// display_now) moves a slot FREE/READY -> BUILDING -> READY (or back to FREE
// when nothing changed); the front end moves READY -> SHOWN and frees frames
// older than the one it shows. Every move out of a state another thread may
// also move is a compare-and-swap, so a slot's fields have one writer (the
// builder, while BUILDING) and are read only while READY or SHOWN. The
// builder takes the oldest ready slot only when no slot is free, the front
// end the newest, so with three slots they never meet on one slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "console/text_screen.h"

constexpr int32_t FRAME_FREE = 1;
constexpr int32_t FRAME_BUILDING = 2;
constexpr int32_t FRAME_READY = 3;
constexpr int32_t FRAME_SHOWN = 4;
constexpr int FRAME_SLOTS = 3;

struct FrameSlot {
  std::atomic<int32_t> state{FRAME_FREE};
  std::atomic<int64_t> order{0};
  // Written only while BUILDING (its order too), read while READY or SHOWN.
  Frame frame;
};

struct FrameRing {
  FrameSlot slots[FRAME_SLOTS];
  std::atomic<int64_t> next_order{1};
  std::atomic<int64_t> published_order{0};
};

// Blink and cursor phases follow the clock: the phase is bit 3 of the
// number of 32 ms passes since start (a flip every 256 ms).
constexpr uint32_t FRAME_PASS_MS = 32;

// Resets the ring and the builder's memory (start-up, tests).
void reset_frame_ring();

// Builds a frame of the display page when anything on it changed since the
// last one, and publishes it (front_end.frame_ready). Returns the clock
// time, in ms, at which the blink phase next changes what is shown, or 0
// when nothing on the page blinks.
uint64_t build_frame();
void display_now();
void enable_auto_display();

// Front end's thread: makes the newest ready frame the shown one and frees
// the frames older than it. Returns the slot shown now, or -1 when there is
// no frame yet. A front end takes the frame itself (take_newest_frame).
int show_newest_frame();
