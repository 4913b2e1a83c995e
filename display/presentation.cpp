// Frames on the screen: the window, its callbacks, the frame texture and full
// screen. Everything here runs on the window thread, which owns the GL
// context; the frames arrive through the frame ring.
//
// The window thread sleeps until something can need drawing: the frame
// builder wakes it when it publishes a frame, and the window system's
// connections (keys, exposure, reshapes, the close button) wake it with
// their events; there is no redisplay timer. It then redraws only when a
// new frame is to be shown, the window was reshaped or exposed, or a
// full-screen change is due. The frame texture is kept between frames and
// only the rows that differ from what it holds are uploaded: on software GL
// the upload is most of the cost of a frame, and the countdown changes one
// text row.
#include "display/presentation.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glxew.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/message_box.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "platform/platform.h"

namespace {

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 400;
constexpr uint32_t AFTER_LOOP_SLEEP_MS = 1000;
constexpr int32_t STATE_TAKE_BACK_LIMIT = 5;  // maximisings taken back between two full-screen spells

// The frame texture as GL holds it.
struct FrameTexture {
  GLuint name = 0;
  int32_t storage_width = 0, storage_height = 0;  // may exceed the frame (power-of-two fall-back)
  int32_t frame_width = 0, frame_height = 0;
  bool mipmapped = false;  // made by the last fall-back: always filtered linearly
  bool exists = false;
  int64_t order = 0;               // the frame it holds
  std::vector<uint32_t> contents;  // the frame pixels it holds, for row-wise updates
};

FrameTexture frame_texture;
GLuint bar_texture = 0;              // 1 x 1, all bytes zero: the letterbox bars
std::vector<uint32_t> padded_frame;  // the power-of-two copy, kept between uploads
bool presenting = false;
int shown_before = -1;        // slot drawn by the last redraw
bool swap_held_back = false;  // the last redraw was not swapped (Pause)
bool projection_ready = false;
bool copy_sub_buffer_supported = false;  // GLX_MESA_copy_sub_buffer: show a band of the back buffer
// freeglut's connection and the game's window, for the life of the window:
// each query of the current ones costs the GL dispatcher a system call.
Display* window_connection = nullptr;
GLXDrawable window_drawable = 0;
Destination drawn_destination{};  // where the last whole redraw put the frame
// A redraw asked freeglut for a new size or full screen: freeglut sends the
// request only on its next event pass, and no event will come to wake the
// window thread for it.
bool window_change_asked = false;

std::mutex title_lock;
std::string window_title = "Untitled";
std::atomic<bool> title_changed{false};

void discard_gl_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

void set_texture_parameters(bool linear) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

int32_t power_of_two_at_least(int32_t value) {
  int32_t result = 1;
  while (result < value) result *= 2;
  return result;
}

// The frame in the top-left of a power-of-two buffer, its last column and
// row repeated once so that filtering at the edge sees the frame's own edge.
const uint32_t* pad_frame(const uint32_t* pixels, int32_t width, int32_t height, int32_t padded_width,
                          int32_t padded_height) {
  if (padded_frame.size() < size_t(padded_width) * size_t(padded_height))
    padded_frame.resize(size_t(padded_width) * size_t(padded_height));
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = padded_frame.data() + size_t(y) * size_t(padded_width);
    std::memcpy(row, pixels + size_t(y) * size_t(width), size_t(width) * 4);
    if (padded_width > width) row[width] = row[width - 1];
  }
  if (padded_height > height) {
    const size_t columns = size_t(width) + (padded_width > width ? 1 : 0);
    std::memcpy(padded_frame.data() + size_t(height) * size_t(padded_width),
                padded_frame.data() + size_t(height - 1) * size_t(padded_width), columns * 4);
  }
  return padded_frame.data();
}

void delete_frame_texture() {
  if (!frame_texture.exists) {
    show_alert("free_hardware_img: image does not exist");
    return;
  }
  glDeleteTextures(1, &frame_texture.name);
  frame_texture.name = 0;
  frame_texture.exists = false;
}

// A new texture from the frame: straight, else padded to powers of two, else
// through mipmaps.
void make_frame_texture(const uint32_t* pixels, int32_t width, int32_t height) {
  FrameTexture& texture = frame_texture;
  glGenTextures(1, &texture.name);
  if (texture.name == 0) show_alert("Invalid software_screen_hardware_frame!!");
  glBindTexture(GL_TEXTURE_2D, texture.name);
  discard_gl_errors();
  texture.exists = true;
  texture.frame_width = width;
  texture.frame_height = height;
  texture.mipmapped = false;

  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  texture.storage_width = width;
  texture.storage_height = height;
  if (glGetError() != GL_NO_ERROR) {
    discard_gl_errors();
    const int32_t padded_width = power_of_two_at_least(width);
    const int32_t padded_height = power_of_two_at_least(height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, padded_width, padded_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pad_frame(pixels, width, height, padded_width, padded_height));
    texture.storage_width = padded_width;
    texture.storage_height = padded_height;
    if (glGetError() != GL_NO_ERROR) {
      discard_gl_errors();
      texture.storage_width = width;
      texture.storage_height = height;
      texture.mipmapped = true;
      const GLint failure = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      if (failure != 0) {
        show_alert("gluBuild2DMipmaps failed");
        show_alert_number(failure);
      }
    }
  }
  texture.contents.assign(pixels, pixels + size_t(width) * size_t(height));
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The part of the frame a texture update changed: rows first..last, columns
// left..right; none when first < 0, or the whole frame when the texture was
// made anew.
struct ChangedArea {
  int32_t first = -1, last = -1, left = -1, right = -1;
  bool whole = false;
};

// Brings the texture to the frame's pixels. A texture of the same size made
// straight is updated in place, only the rectangle that changed; any other
// case makes the texture anew. A frame built over the very frame the
// texture holds names its changed rectangle; otherwise the rows are
// compared, and changed rows are taken whole.
ChangedArea update_frame_texture(const FrameSlot& slot, int32_t width, int32_t height) {
  FrameTexture& texture = frame_texture;
  const uint32_t* pixels = slot.pixels.data();
  const int64_t order = slot.order.load(std::memory_order_relaxed);
  const bool in_place = texture.exists && !texture.mipmapped && texture.frame_width == width &&
                        texture.frame_height == height && texture.storage_width == width &&
                        texture.storage_height == height;
  if (in_place) {
    ChangedArea area;
    const int64_t base = slot.base_order.load(std::memory_order_relaxed);
    if (base != 0 && base == texture.order) {
      area.first = slot.changed_first.load(std::memory_order_relaxed);
      area.last = slot.changed_last.load(std::memory_order_relaxed);
      area.left = std::max(slot.changed_left.load(std::memory_order_relaxed), 0);
      area.right = std::min(slot.changed_right.load(std::memory_order_relaxed), width - 1);
    } else {
      for (int32_t y = 0; y < height; ++y) {
        if (std::memcmp(texture.contents.data() + size_t(y) * size_t(width), pixels + size_t(y) * size_t(width),
                        size_t(width) * 4) != 0) {
          if (area.first < 0) area.first = y;
          area.last = y;
        }
      }
      area.left = 0;
      area.right = width - 1;
    }
    texture.order = order;
    if (area.first < 0 || area.left > area.right) return {};
    const size_t offset = size_t(area.first) * size_t(width) + size_t(area.left);
    const int32_t columns = area.right - area.left + 1;
    const int32_t rows = area.last - area.first + 1;
    glBindTexture(GL_TEXTURE_2D, texture.name);
    discard_gl_errors();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, area.first, columns, rows, GL_BGRA, GL_UNSIGNED_BYTE, pixels + offset);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool updated = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (updated) {
      for (int32_t y = 0; y < rows; ++y)
        std::memcpy(texture.contents.data() + offset + size_t(y) * size_t(width),
                    pixels + offset + size_t(y) * size_t(width), size_t(columns) * 4);
      return area;
    }
  }
  if (texture.exists) delete_frame_texture();
  make_frame_texture(pixels, width, height);
  texture.order = order;
  return {0, height - 1, 0, width - 1, true};
}

bool same_place(const Destination& a, const Destination& b) {
  return a.dest_x1 == b.dest_x1 && a.dest_y1 == b.dest_y1 && a.dest_x2 == b.dest_x2 && a.dest_y2 == b.dest_y2 &&
         a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.smooth == b.smooth && a.letterbox == b.letterbox;
}

// Where the frame in `slot` lands in the window as the full-screen mode now
// stands.
Destination destination_now(const FrameSlot& slot) {
  return compute_destination(slot.width.load(std::memory_order_relaxed), slot.height.load(std::memory_order_relaxed),
                             present_state.window_width, present_state.window_height,
                             full_screen_state.fullscreen_mode.load(), full_screen_state.fullscreen_smooth.load());
}

// A part of the window in GL's window coordinates (y counts from the bottom).
struct WindowBand {
  int32_t x, y, width, height;
};

// Frame pixels first..last along one axis, a pixel more on each side, as
// window pixels start..end through that axis of the destination (frame
// pixel p starts at offset + p * scale), with a window pixel more for
// rounding, within lowest..highest.
struct WindowSpan {
  int32_t start, end;
};
WindowSpan span_in_window(int32_t first, int32_t last, int32_t frame_size, float scale, int32_t offset, int32_t lowest,
                          int32_t highest) {
  const int32_t from = std::max(first - 1, 0);
  const int32_t to = std::min(last + 1, frame_size - 1);
  return {std::max({int32_t(std::floor(float(from) * scale)) + offset - 1, lowest, 0}),
          std::min(int32_t(std::ceil(float(to + 1) * scale)) + offset, highest)};
}

// The part of the window that the frame's changed area can touch once drawn
// through the destination: a frame pixel more on each side, which linear
// filtering blends in, and a window pixel for rounding; never outside the
// frame's own rectangle nor the window. Redrawing a pixel that did not
// change gives it the same value, so a generous band costs only its area.
WindowBand band_in_window(const Destination& destination, const ChangedArea& changed, int32_t frame_width,
                          int32_t frame_height, int32_t window_width, int32_t window_height) {
  if (changed.first < 0) return {0, 0, 0, 0};
  const WindowSpan rows =
      span_in_window(changed.first, changed.last, frame_height, destination.scale_y, destination.dest_y1,
                     destination.dest_y1, std::min(destination.dest_y2, window_height - 1));
  const WindowSpan columns =
      span_in_window(changed.left, changed.right, frame_width, destination.scale_x, destination.dest_x1,
                     destination.dest_x1, std::min(destination.dest_x2, window_width - 1));
  // GL counts window rows from the bottom.
  return {columns.start, window_height - 1 - rows.end, columns.end - columns.start + 1, rows.end - rows.start + 1};
}

GLuint letterbox_texture() {
  if (bar_texture == 0) {
    const uint32_t black = 0;
    glGenTextures(1, &bar_texture);
    glBindTexture(GL_TEXTURE_2D, bar_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &black);
    set_texture_parameters(false);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return bar_texture;
}

// Orthographic over the window, origin top-left, y down.
void enter_window_projection(int32_t window_width, int32_t window_height) {
  glViewport(0, 0, window_width, window_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, window_width, 0, window_height, -1, 1);
  glScalef(1, -1, 1);
  glTranslatef(0, float(-window_height), 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glCullFace(GL_BACK);
  projection_ready = true;
}

// Draws the frame rectangle (a, b)-(c, d) (frame pixels, inclusive) mapped
// through the destination, textured with texels (c0, r0)-(c1, r1) of a
// texture of storage size (ts, tt).
void draw_frame_rectangle(const Destination& destination, float a, float b, float c, float d, float c0, float r0,
                          float c1, float r1, float ts, float tt) {
  const float x1 = std::nearbyint(a * destination.scale_x) + float(destination.dest_x1);
  const float y1 = std::nearbyint(b * destination.scale_y) + float(destination.dest_y1);
  const float width = std::floor((std::fabs(c - a) + 1) * destination.scale_x + 0.99f);
  const float height = std::floor((std::fabs(d - b) + 1) * destination.scale_y + 0.99f);
  const float x2 = x1 + width, y2 = y1 + height;
  const float s1 = (c0 + 0.01f) / ts, s2 = (c1 + 0.99f) / ts;
  const float t1 = (r0 + 0.01f) / tt, t2 = (r1 + 0.99f) / tt;
  // Two triangles.
  const float vertices[12] = {x1, y1, x2, y1, x2, y2, x1, y1, x2, y2, x1, y2};
  const float coordinates[12] = {s1, t1, s2, t1, s2, t2, s1, t1, s2, t2, s1, t2};
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void prepare_draw(GLuint texture, bool linear) {
  glDisable(GL_DEPTH_TEST);
  glAlphaFunc(GL_ALWAYS, 0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, texture);
  set_texture_parameters(linear);
}

void draw_letterbox(const Destination& destination, int32_t frame_width, int32_t frame_height, int32_t window_width,
                    int32_t window_height) {
  prepare_draw(letterbox_texture(), false);
  if (destination.letterbox == 1) {
    const float left = -float(destination.dest_x1) / destination.scale_x - 1;
    const float right = float(window_width - destination.dest_x1 - 1) / destination.scale_x + 1;
    draw_frame_rectangle(destination, left, 0, -1, float(frame_height - 1), 0, 0, 0, 0, 1, 1);
    draw_frame_rectangle(destination, float(frame_width), 0, right, float(frame_height - 1), 0, 0, 0, 0, 1, 1);
  } else {
    const float top = -float(destination.dest_y1) / destination.scale_y - 1;
    const float bottom = float(window_height - destination.dest_y1 - 1) / destination.scale_y + 1;
    draw_frame_rectangle(destination, 0, top, float(frame_width - 1), -1, 0, 0, 0, 0, 1, 1);
    draw_frame_rectangle(destination, 0, float(frame_height), float(frame_width - 1), bottom, 0, 0, 0, 0, 1, 1);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void apply_pending_title() {
  if (!title_changed.exchange(false)) return;
  std::lock_guard lock(title_lock);
  glutSetWindowTitle(window_title.c_str());
}

// freeglut's fatal errors (a display it cannot open, a lost connection it
// noticed first) end the game through the one exit for display failures;
// freeglut's own exit would run exit handlers while the other threads run.
void on_window_system_error(const char* format, va_list arguments) {
  static char line[512];
  static char reason[400];
  std::vsnprintf(reason, sizeof reason, format, arguments);
  std::snprintf(line, sizeof line, "nightledger: the window system failed: %s", reason);
  platform_exit_for_display(line);
}

// X gives Ctrl+Enter and Ctrl+M the same character, 13, and Ctrl+J the
// character the key layer knows Ctrl+Enter by, 10. Ctrl+J is handed on as
// its letter and Ctrl+Enter as 10, so that 13 with Ctrl is the letter M.
void on_keyboard(unsigned char key, bool down) {
  const int modifiers = glutGetModifiers();
  if (modifiers & GLUT_ACTIVE_CTRL) {
    if (key == 10) key = (modifiers & GLUT_ACTIVE_SHIFT) ? 'J' : 'j';
    else if (key == 13 && platform_last_key_was_enter()) key = 10;
  }
  if (window_key_hooks.on_character_key) window_key_hooks.on_character_key(uint8_t(key & 0xFF), down, modifiers);
}
void on_keyboard_down(unsigned char key, int, int) { on_keyboard(key, true); }
void on_keyboard_up(unsigned char key, int, int) { on_keyboard(key, false); }
void on_special_down(int key, int, int) {
  if (window_key_hooks.on_special_key) window_key_hooks.on_special_key(key, true);
}
void on_special_up(int key, int, int) {
  if (window_key_hooks.on_special_key) window_key_hooks.on_special_key(key, false);
}
void on_extra_key(PlatformExtraKey key, bool down) {
  if (window_key_hooks.on_extra_key) window_key_hooks.on_extra_key(key, down);
}
void on_focus(bool focused) {
  if (window_key_hooks.on_focus_change) window_key_hooks.on_focus_change(focused);
}

// Windowed, the window is the frame's size. The size hints tell the window
// manager so; a maximising or full screen the manager made all the same is
// taken back; and a window of another size is asked back to the frame size
// (once for each size it takes).
void hold_window_size(int32_t frame_width, int32_t frame_height) {
  PresentState& state = present_state;
  void* const connection = window_connection;
  const unsigned long window = window_drawable;
  if (state.fixed_width != frame_width || state.fixed_height != frame_height) {
    platform_fix_window_size(connection, window, frame_width, frame_height);
    state.fixed_width = frame_width;
    state.fixed_height = frame_height;
  }
  // A manager that puts the state back each time is let be after a few
  // rounds, rather than fought for ever; leaving full screen starts afresh.
  if (platform_take_window_state_change() && state.state_take_backs < STATE_TAKE_BACK_LIMIT &&
      platform_window_enlarged(window)) {
    platform_ask_window_unenlarged(connection, window);
    ++state.state_take_backs;
  }
  if (take_snap_back_turn(state, frame_width, frame_height)) {
    glutReshapeWindow(frame_width, frame_height);
    glutPostRedisplay();
    state.reshape_pending = 1;
    window_change_asked = true;
  }
}

}  // namespace

void present_frame() {
  if (presenting) return;
  presenting = true;
  PresentState& state = present_state;

  const int next = show_newest_frame();
  if (next < 0) {
    presenting = false;
    return;
  }
  const bool new_slot = next != shown_before;
  // The same slot holds the same picture: the builder's "nothing changed"
  // publications need no redraw, which on software GL would cost a full
  // upload and swap thirty times a second. Exposure, a reshape, a full-screen
  // change or a swap held back by Pause still redraw.
  // A full-screen step that changed only the smoothing brings no new frame
  // and still redraws.
  const FrameSlot& slot = frame_ring.slots[next];
  const bool restyled = !same_place(destination_now(slot), drawn_destination);
  if (!new_slot && full_screen_state.fullscreen_request.load() == -1 && state.force_redraw == 0 && !swap_held_back &&
      !restyled) {
    presenting = false;
    return;
  }
  const int32_t frame_width = slot.width.load(std::memory_order_relaxed);
  const int32_t frame_height = slot.height.load(std::memory_order_relaxed);
  const bool forced =
      state.force_redraw != 0 || swap_held_back || restyled || full_screen_state.fullscreen_request.load() != -1;
  state.force_redraw = 0;

  // Windowed: hold the window at the frame size.
  if (full_screen_state.fullscreen_mode.load() == 0 && full_screen_state.fullscreen_request.load() == -1)
    hold_window_size(frame_width, frame_height);

  const int32_t request = full_screen_state.fullscreen_request.load();
  if (state.reshape_pending == 0 && request != -1) {
    if (request == 0) {
      if (full_screen_state.fullscreen_mode.load() != 0) {
        state.reshape_pending = 1;
        glutReshapeWindow(frame_width, frame_height);  // also leaves full screen
        state.state_take_backs = 0;
        glutPostRedisplay();
        window_change_asked = true;
      }
      full_screen_state.fullscreen_mode = 0;
    } else {
      if (full_screen_state.fullscreen_mode.load() == 0) {
        // Bounded to the frame size, the window could not take the screen's.
        platform_fix_window_size(window_connection, window_drawable, 0, 0);
        state.fixed_width = state.fixed_height = 0;
        glutFullScreen();
        window_change_asked = true;
      }
      full_screen_state.fullscreen_mode = request;
    }
    full_screen_state.fullscreen_request = -1;
  }

  const Destination destination =
      compute_destination(frame_width, frame_height, state.window_width, state.window_height,
                          full_screen_state.fullscreen_mode.load(), full_screen_state.fullscreen_smooth.load());

  ChangedArea changed{0, frame_height - 1, 0, frame_width - 1, true};
  if (new_slot || !frame_texture.exists) changed = update_frame_texture(slot, frame_width, frame_height);
  state.frame_texture = frame_texture.name;
  if (!forced && !changed.whole && changed.first < 0) {
    // A new frame with the very picture already on screen (the blink phase
    // flipped with nothing blinking): nothing to draw.
    shown_before = next;
    presenting = false;
    return;
  }
  // A change of a few cells (the countdown) is drawn and shown as the
  // rectangle of the window it covers, scaled or not; on software GL a
  // whole-window draw and swap costs several times more, and many times more
  // in full screen.
  const WindowBand band =
      band_in_window(destination, changed, frame_width, frame_height, state.window_width, state.window_height);
  // A band fits only a picture drawn the same way: a new place, scale or
  // smoothing (an Alt+Enter step) redraws the whole window.
  // A reshape under way may have resized the window at the server already:
  // a band placed by the old size could fall outside it.
  const bool band_only = !forced && !changed.whole && copy_sub_buffer_supported && state.reshape_pending == 0 &&
                         same_place(destination, drawn_destination) && band.width > 0 && band.height > 0 &&
                         !runtime_state.suspended.load();
  if (!band_only) drawn_destination = destination;
  if (band_only) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(band.x, band.y, band.width, band.height);
  }

  if (state.fbo_supported.load()) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // A band lies inside the frame's rectangle and is covered wholly by the
  // frame drawn over it (blending off), and depth is never tested, so
  // clearing it first would change no pixel; on software GL the scissored
  // clear costs as much as the draw itself.
  if (!band_only) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!projection_ready) enter_window_projection(state.window_width, state.window_height);
  prepare_draw(frame_texture.name, destination.smooth == 1 || frame_texture.mipmapped);
  draw_frame_rectangle(destination, 0, 0, float(frame_width - 1), float(frame_height - 1), 0, 0, float(frame_width - 1),
                       float(frame_height - 1), float(frame_texture.storage_width),
                       float(frame_texture.storage_height));
  glBindTexture(GL_TEXTURE_2D, 0);

  if (destination.letterbox != 0 && !band_only)
    draw_letterbox(destination, frame_width, frame_height, state.window_width, state.window_height);

  shown_before = next;
  if (band_only) {
    glDisable(GL_SCISSOR_TEST);
    const uint32_t failures = platform_image_put_failures();
    glXCopySubBufferMESA(window_connection, window_drawable, band.x, band.y, band.width, band.height);
    // Refused: the window has another size by now, and its reshape, on its
    // way, redraws it whole; until then the next redraw is whole too.
    if (platform_image_put_failures() != failures) state.force_redraw = 1;
  } else {
    // While Pause holds the story the window keeps its last picture.
    swap_held_back = runtime_state.suspended.load() != 0;
    if (!swap_held_back) glutSwapBuffers();
  }
  presenting = false;
}

namespace {

// Whether something waits to be drawn: the window thread's wake-ups say only
// that something may have changed. Drains the watch connection first (keys
// freeglut drops, exposure) and applies a new title.
bool window_needs_drawing() {
  if (platform_drain_window_events(on_extra_key, on_focus)) present_state.force_redraw = 1;
  apply_pending_title();
  const PresentState& state = present_state;
  // A full-screen request waits for the reshape under way, whose event
  // wakes the thread again.
  if (state.force_redraw != 0 || (full_screen_state.fullscreen_request.load() != -1 && state.reshape_pending == 0))
    return true;
  if (swap_held_back && runtime_state.suspended.load() == 0) return true;
  // An Alt+Enter step that changed only the smoothing.
  if (shown_before >= 0 && !same_place(destination_now(frame_ring.slots[shown_before]), drawn_destination)) return true;
  const int64_t shown = shown_before < 0 ? 0 : frame_ring.slots[shown_before].order.load(std::memory_order_relaxed);
  for (const FrameSlot& slot : frame_ring.slots)
    if (slot.state.load(std::memory_order_acquire) == FRAME_READY && slot.order.load(std::memory_order_relaxed) > shown)
      return true;
  return false;
}

}  // namespace

void on_reshape(int width, int height) {
  PresentState& state = present_state;
  state.previous_window_width = state.window_width;
  state.previous_window_height = state.window_height;
  state.window_width = width;
  state.window_height = height;
  state.reshape_pending = 0;
  state.force_redraw = 1;
  projection_ready = false;
}

void set_window_title(StringValue* title) {
  if (error_pending()) return;
  {
    std::lock_guard lock(title_lock);
    window_title.assign(title && title->bytes ? reinterpret_cast<const char*>(title->bytes) : "",
                        title ? size_t(title->length) : 0);
    // The title is zero-terminated for the window system: it ends at a zero byte.
    window_title.resize(std::strlen(window_title.c_str()));
  }
  // GLUT calls belong to the window thread: it applies the title once the
  // window exists; before that, the window is created with it.
  title_changed = true;
  platform_wake_window();
}

void run_window(int argc, char** argv) {
  platform_skip_leak_check_on_this_thread();
  if (!platform_display_reachable()) {
    const char* display = std::getenv("DISPLAY");
    // From a terminal the game can still be played, in the terminal itself.
    const bool in_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    std::fprintf(stderr, "nightledger: cannot open the X display \"%s\"; a graphical session is needed%s\n",
                 display ? display : "", in_terminal ? ", or play in this terminal with --terminal" : "");
    platform_exit_process(EXIT_CODE_DISPLAY);
  }
  // Mesa's software renderer would wake worker threads for every draw; ours
  // is one textured band at a time, cheaper on the window thread itself. A
  // value the user set is kept.
  setenv("LP_NUM_THREADS", "0", 0);
  glutInitErrorFunc(on_window_system_error);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) platform_exit_process(EXIT_CODE_DISPLAY);
  // The close button only raises a flag; the main-loop thread ends the run.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  {
    std::lock_guard lock(title_lock);
    glutCreateWindow(window_title.c_str());
  }
  runtime_state.window_created.store(1);

  const GLenum loaded = glewInit();
  if (loaded != GLEW_OK) show_alert(reinterpret_cast<const char*>(glewGetErrorString(loaded)));
  present_state.fbo_supported.store(loaded == GLEW_OK && GLEW_EXT_framebuffer_object ? 1 : 0);
  copy_sub_buffer_supported = loaded == GLEW_OK && GLXEW_MESA_copy_sub_buffer;

  window_connection = glXGetCurrentDisplay();
  window_drawable = glXGetCurrentDrawable();
  platform_claim_window(window_connection, window_drawable);
  platform_catch_image_put_errors(window_connection);
  platform_watch_window(window_drawable);
  platform_repeat_as_presses(window_connection);

  glutDisplayFunc(present_frame);
  glutKeyboardFunc(on_keyboard_down);
  glutKeyboardUpFunc(on_keyboard_up);
  glutSpecialFunc(on_special_down);
  glutSpecialUpFunc(on_special_up);
  glutReshapeFunc(on_reshape);
  glutCloseFunc(on_close_request);

  // freeglut's own loop sleeps on its connection alone and wakes for its
  // timers; ours sleeps on both connections and the builder's wake-ups, so
  // a published frame is drawn at once and nothing wakes the thread else.
  bool own_events = true;  // freeglut's connection may have events
  for (;;) {
    // Events, then any redraw freeglut has pending; a wake-up for a new
    // frame alone leaves this to the redraw's own pass below.
    if (own_events) glutMainLoopEvent();
    // After a close freeglut has destroyed the window: no GLUT or GL call
    // is safe any more.
    if (runtime_state.close_requested.load() != 0) break;
    if (window_needs_drawing()) {
      glutPostRedisplay();
      glutMainLoopEvent();
      if (runtime_state.close_requested.load() != 0) break;
    }
    while (window_change_asked) {
      window_change_asked = false;
      glutMainLoopEvent();  // sends the new size or full screen to the server
      if (runtime_state.close_requested.load() != 0) break;
    }
    if (runtime_state.close_requested.load() != 0) break;
    // Always a wait after a draw: a hidden window is not drawn, and must not
    // be asked again and again.
    own_events = platform_wait_for_window_events(window_connection, -1);
  }

  // The window is gone. The main-loop thread shuts down and ends the
  // process.
  on_close_request();
  for (;;) platform_sleep_ms(AFTER_LOOP_SLEEP_MS);
}
