// Frames on the screen: the window, its callbacks, textures, full screen.
// The one home of GLUT and GL calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "strings/string_value.h"

// The full-screen mode as Alt+Enter asks for it and the window applies it.
// Shared by three threads, every field an atomic word: the key intake steps
// the request and the smoothing and sets changed (window thread, under the
// intake lock); the window applies the request to the mode; the frame
// builder (main-loop thread) clears changed with each frame it finishes.
struct FullScreenState {
  std::atomic<int32_t> fullscreen_request{-1};  // the mode asked for; -1 none
  std::atomic<int32_t> fullscreen_mode{0};      // 0 windowed, 1 stretched, 2 square pixels
  std::atomic<int32_t> fullscreen_smooth{0};
  std::atomic<int32_t> fullscreen_changed{0};
};

extern FullScreenState full_screen_state;  // defined in display/destination.cpp

// What the window does with the keys it receives. The key intake sits above
// the display, so the start-up fills these before run_window; a hook left
// empty drops its keys.
struct WindowKeyHooks {
  void (*on_character_key)(uint8_t key, bool down, int modifiers) = nullptr;
  void (*on_special_key)(int32_t key, bool down) = nullptr;
  void (*on_extra_key)(PlatformExtraKey key, bool down) = nullptr;
  void (*on_focus_change)(bool focused) = nullptr;
};

extern WindowKeyHooks window_key_hooks;  // defined in display/destination.cpp

// What the window remembers between redraws. Window thread only.
struct PresentState {
  int32_t window_width = 640, window_height = 400;
  int32_t previous_window_width = 640, previous_window_height = 400;
  int32_t last_frame_width = 640, last_frame_height = 400;
  int32_t reshape_pending = 1;
  int32_t force_redraw = 0;
  uint32_t frame_texture = 0;
  int32_t window_follows_frame = 1;
  int32_t snap_back_width = 0, snap_back_height = 0;  // the window size the last snap-back was asked at; 0 none
  int32_t fixed_width = 0, fixed_height = 0;          // the size the size hints bound the window to; 0 none
  int32_t state_take_backs = 0;                       // maximisings taken back since full screen was last left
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
Destination compute_destination(int32_t frame_width, int32_t frame_height, int32_t window_width, int32_t window_height,
                                int32_t fullscreen_mode, int32_t fullscreen_smooth);

// Windowed: whether the window, now state.window_width x window_height, is
// to be asked back to the frame size, and if so notes that it was. Asked once
// for each size the window takes (and again when the frame changes size), so
// that a window manager that refuses meets no stream of requests.
bool take_snap_back_turn(PresentState& state, int32_t frame_width, int32_t frame_height);

// Start-up steps from the window system on: never returns.
[[noreturn]] void run_window(int argc, char** argv);

void present_frame();
void on_reshape(int width, int height);
void set_window_title(StringValue* title);
