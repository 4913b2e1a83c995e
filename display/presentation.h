// Frames on the screen: the window, its callbacks, textures, full screen.
// Window thread only; the one home of GLUT and GL calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "strings/string_value.h"

constexpr int REDISPLAY_RATE = 60;

struct PresentState {
  int32_t window_width = 640, window_height = 400;
  int32_t previous_window_width = 640, previous_window_height = 400;
  int32_t last_frame_width = 640, last_frame_height = 400;
  int32_t reshape_pending = 1;
  int32_t force_redraw = 0;
  uint32_t frame_texture = 0;
  int32_t window_follows_frame = 1;
  std::atomic<int32_t> fullscreen_request{-1};
  std::atomic<int32_t> fullscreen_mode{0};
  std::atomic<int32_t> fullscreen_smooth{0};
  std::atomic<int32_t> fullscreen_changed{0};
  std::atomic<int32_t> fbo_supported{0};
};

extern PresentState present_state;  // defined in display/destination.cpp

// Where the frame lands in the window.
struct Destination {
  int32_t dest_x1, dest_y1, dest_x2, dest_y2;
  float scale_x, scale_y;
  int32_t smooth;
  int32_t letterbox;  // 0 none, 1 bars left and right, 2 bars top and bottom
};

// Pure: frame size (Fw, Fh), viewport (Ww, Wh) and the full-screen mode.
Destination compute_destination(int32_t frame_width, int32_t frame_height, int32_t window_width,
                                int32_t window_height, int32_t fullscreen_mode, int32_t fullscreen_smooth);

// Start-up steps from the window system on: never returns.
[[noreturn]] void run_window(int argc, char** argv);

void present_frame();
void on_redisplay_timer(int value);
void on_reshape(int width, int height);
void set_window_title(StringValue* title);
