// Where the frame lands in the window: one pure function of the frame size,
// the window size and the full-screen mode, so the maths is tested without a
// window; and, as plainly, when a windowed window is asked back to the frame
// size, and which mode Alt+Enter steps to.
#include "window/presentation.h"
#include "window/presentation_internal.h"

#include <algorithm>
#include <cmath>

PresentState present_state;
FullScreenState full_screen_state;

Destination compute_destination(int32_t frame_width, int32_t frame_height, int32_t window_width, int32_t window_height,
                                int32_t fullscreen_mode, int32_t fullscreen_smooth, int32_t window_scale) {
  const bool stretch = fullscreen_mode >= 1;
  const bool keep_aspect = fullscreen_mode == 2;
  if (!stretch) {
    // Windowed: the frame at the window's scale in the top-left corner, in
    // square blocks, whatever size the window has until it is resized back.
    const int32_t scale = window_scale >= 1 ? window_scale : 1;
    return {0, 0, frame_width * scale - 1, frame_height * scale - 1, float(scale), float(scale), 0, 0};
  }
  Destination destination{0, 0, frame_width - 1, frame_height - 1, 1.0f, 1.0f, fullscreen_smooth, 0};

  if (frame_width == window_width && frame_height == window_height) {
    destination.smooth = 0;
    return destination;
  }
  // No frame to scale: drawn 1 : 1, which is nothing at all.
  if (frame_width <= 0 || frame_height <= 0) return destination;

  const float window_aspect = float(window_width) / float(window_height);
  const float frame_aspect = float(frame_width) / float(frame_height);
  if (keep_aspect && window_aspect != frame_aspect) {
    if (window_aspect > frame_aspect) {
      const int32_t width = int32_t(float(window_height) * frame_aspect);
      destination.dest_x1 = window_width / 2 - width / 2;
      destination.dest_x2 = destination.dest_x1 + width - 1;
      destination.dest_y1 = 0;
      destination.dest_y2 = window_height - 1;
      destination.letterbox = 1;
    } else {
      const int32_t height = int32_t(float(window_width) / frame_aspect);
      destination.dest_y1 = window_height / 2 - height / 2;
      destination.dest_y2 = destination.dest_y1 + height - 1;
      destination.dest_x1 = 0;
      destination.dest_x2 = window_width - 1;
      destination.letterbox = 2;
    }
  } else {
    destination.dest_x2 = window_width - 1;
    destination.dest_y2 = window_height - 1;
  }
  destination.scale_x = float(destination.dest_x2 - destination.dest_x1 + 1) / float(frame_width);
  destination.scale_y = float(destination.dest_y2 - destination.dest_y1 + 1) / float(frame_height);
  return destination;
}

int32_t choose_window_scale(double dpi, int32_t screen_width, int32_t screen_height, int32_t frame_width,
                            int32_t frame_height) {
  if (frame_width <= 0 || frame_height <= 0) return 1;
  const int32_t fitting = std::min(screen_width / frame_width, screen_height / frame_height);
  // A screen that tells no size (0 mm) or nonsense keeps the frame's size.
  const int32_t wanted = std::isfinite(dpi) && dpi > 0 ? int32_t(std::lround(std::min(dpi, 1e4) / BASE_DPI)) : 1;
  return std::max(1, std::min(wanted, fitting));
}

bool take_snap_back_turn(PresentState& state, int32_t frame_width, int32_t frame_height) {
  const bool frame_resized = frame_width != state.last_frame_width || frame_height != state.last_frame_height;
  state.last_frame_width = frame_width;
  state.last_frame_height = frame_height;
  if (state.window_width == frame_width && state.window_height == frame_height) {
    state.snap_back_width = state.snap_back_height = 0;
    return false;
  }
  const bool asked_at_this_size =
      state.snap_back_width == state.window_width && state.snap_back_height == state.window_height;
  if (!frame_resized && (state.window_follows_frame != 1 || asked_at_this_size)) return false;
  state.snap_back_width = state.window_width;
  state.snap_back_height = state.window_height;
  return true;
}

void step_full_screen_request(FullScreenState& state) {
  int32_t mode = state.fullscreen_request;
  if (mode == -1) mode = state.fullscreen_mode;
  if (mode == 2 && state.fullscreen_smooth == 1) {
    mode = 0;
  } else if (state.fullscreen_smooth == 0 && mode != 0) {
    state.fullscreen_smooth = 1;
  } else {
    ++mode;
    state.fullscreen_smooth = 0;
  }
  // Back at the mode in force, a request made by an earlier press is stale:
  // carried out, it would leave the window where the presses did not.
  state.fullscreen_request = mode != state.fullscreen_mode ? mode : -1;
}
