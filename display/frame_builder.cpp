// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "display/frame_builder.h"
FrameRing frame_ring;
std::atomic<int32_t> auto_display{1};
std::atomic<int32_t> frame_count{0};
void reset_frame_ring() { NOT_BUILT; }
void invalidate_previous_frame() { NOT_BUILT; }
void build_frame() { NOT_BUILT; }
void display_now() { NOT_BUILT; }
void enable_auto_display() { NOT_BUILT; }
