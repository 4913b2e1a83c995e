// Frames on the screen: the window's redraws, where the frame lands in the
// window, and full screen. The records here are the window thread's alone.
#pragma once

#include <cstdint>

// The full-screen mode as Alt+Enter asks for it and the window applies it.
// The key intake steps the request and the smoothing (step_full_screen,
// from a key callback on the window thread); the window's next redraw
// applies the request to the mode.
struct FullScreenState {
  int32_t fullscreen_request = -1;  // the mode asked for; -1 none
  int32_t fullscreen_mode = 0;      // 0 windowed, 1 stretched, 2 square pixels
  int32_t fullscreen_smooth = 0;
};

// Alt+Enter: windowed, stretched, stretched and smoothed, square pixels,
// square pixels smoothed, and back to the window; a step taken while a
// request waits steps on from the request.
void step_full_screen_request(FullScreenState& state);

// What the window remembers between redraws.
struct PresentState {
  int32_t window_scale = 1;  // windowed, each frame pixel is this many window pixels square; set before the window
  int32_t window_width = 640, window_height = 400;
  int32_t last_frame_width = 640, last_frame_height = 400;
  int32_t reshape_pending = 1;
  int32_t force_redraw = 0;
  int32_t window_follows_frame = 1;
  int32_t snap_back_width = 0, snap_back_height = 0;  // the window size the last snap-back was asked at; 0 none
  int32_t fixed_width = 0, fixed_height = 0;          // the size the size hints bound the window to; 0 none
  int32_t state_take_backs = 0;                       // maximisings taken back since full screen was last left
  bool fbo_supported = false;
};

// Where the frame lands in the window.
struct Destination {
  int32_t dest_x1, dest_y1, dest_x2, dest_y2;
  float scale_x, scale_y;
  int32_t smooth;
  int32_t letterbox;  // 0 none, 1 bars left and right, 2 bars top and bottom
};

// Pure: frame size (Fw, Fh), viewport (Ww, Wh), the full-screen mode and the
// window's scale. Windowed, the frame is drawn at the scale from the top-left
// corner, never smoothed; full screen takes no notice of the scale.
Destination compute_destination(int32_t frame_width, int32_t frame_height, int32_t window_width, int32_t window_height,
                                int32_t fullscreen_mode, int32_t fullscreen_smooth, int32_t window_scale);

// The scale the window takes by itself: the nearest whole number to dpi / 96
// (a screen of about 96 dpi keeps the frame's own size), at least 1 and at
// most the largest at which the frame still fits the screen.
constexpr double BASE_DPI = 96.0;
int32_t choose_window_scale(double dpi, int32_t screen_width, int32_t screen_height, int32_t frame_width,
                            int32_t frame_height);

// Windowed: whether the window, now state.window_width x window_height, is
// to be asked back to the frame size, and if so notes that it was. Asked once
// for each size the window takes (and again when the frame changes size), so
// that a window manager that refuses meets no stream of requests.
bool take_snap_back_turn(PresentState& state, int32_t frame_width, int32_t frame_height);

// GL and the window must exist: what the window's display callback draws,
// the size it takes, and whether a wake-up of the window thread left
// something to draw (it drains the watch connection first).
void present_frame();
void on_reshape(int width, int height);
bool window_needs_drawing();

// The window system's own connection (an X Display*) and the window (an X
// window id), once the window exists; the frames go there. Whether GL can
// show a band of the back buffer (GLX_MESA_copy_sub_buffer).
void present_in(void* x_display, unsigned long window_id, bool copy_sub_buffer_supported);

// Whether a redraw asked freeglut for a new size or full screen since the
// last call: freeglut sends the request only on its next event pass, and no
// event will come to wake the window thread for it.
bool take_window_change_asked();
