// The display page as 32-bit frames in a three-slot ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

constexpr int32_t FRAME_FREE = 1;
constexpr int32_t FRAME_BUILDING = 2;
constexpr int32_t FRAME_READY = 3;
constexpr int32_t FRAME_SHOWN = 4;

struct FrameSlot {
  std::atomic<int32_t> state{FRAME_FREE};
  std::atomic<int64_t> order{0};
  std::vector<uint32_t> pixels;   // written only while BUILDING, read while READY or SHOWN
  std::atomic<int32_t> width{0};
  std::atomic<int32_t> height{0};
  std::atomic<int32_t> capacity{0};  // bytes
};

struct FrameRing {
  FrameSlot slots[3];
  std::atomic<int64_t> next_order{1};
  std::atomic<int64_t> published_order{0};
};

extern FrameRing frame_ring;

extern const uint8_t GLYPHS_8X8[256 * 64];
extern const uint8_t GLYPHS_8X16[256 * 128];

extern std::atomic<int32_t> auto_display;  // 1 on, 0 off, -1 one more frame
extern std::atomic<int32_t> frame_count;

// Resets the ring and the builder's memory (start-up, tests).
void reset_frame_ring();
// Forces the next frame to be drawn in full (screen set-up, font change).
void invalidate_previous_frame();

void build_frame();
void display_now();
void enable_auto_display();
