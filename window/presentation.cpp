// Frames on the screen: the window's redraws, the frame texture and full
// screen. Everything here runs on the window thread, which owns the GL
// context; the frames arrive as cells through the frame ring.
//
// The window thread sleeps until something can need drawing: the frame
// builder wakes it when it publishes a frame, and the window system's
// connections (keys, exposure, reshapes, the close button) wake it with
// their events; there is no redisplay timer. It then redraws only when a
// new frame is to be shown, the window was reshaped or exposed, or a
// full-screen change is due. A new frame is drawn into the raster only
// where its cells look different, and only that rectangle of the texture is
// uploaded: on software GL the upload is most of the cost of a frame, and
// the countdown changes one text row.
#include "window/presentation.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glxew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/front_end.h"
#include "core/message_box.h"
#include "display/text_raster.h"
#include "window/presentation_internal.h"
#include "window/window_keys.h"
#include "window/x11.h"

namespace {

constexpr int32_t STATE_TAKE_BACK_LIMIT = 5;  // maximisings taken back between two full-screen spells

// The frame texture as GL holds it.
struct FrameTexture {
  GLuint name = 0;
  int32_t storage_width = 0, storage_height = 0;  // may exceed the frame (power-of-two fall-back)
  int32_t frame_width = 0, frame_height = 0;
  bool mipmapped = false;  // made by the last fall-back: always filtered linearly
  bool exists = false;
};

// A frame's size in pixels.
struct FrameSize {
  int32_t width, height;
};

FrameTexture frame_texture;
TextRaster raster;                   // the picture the texture holds
GLuint bar_texture = 0;              // 1 x 1, all bytes zero: the letterbox bars
std::vector<uint32_t> padded_frame;  // the power-of-two copy, kept between uploads
bool presenting = false;
const Frame* shown_before = nullptr;  // the frame drawn by the last redraw
bool swap_held_back = false;          // the last redraw was not swapped (Pause)
bool projection_ready = false;
bool copy_sub_buffer_supported = false;  // GLX_MESA_copy_sub_buffer: show a band of the back buffer
// freeglut's connection and the game's window, for the life of the window:
// each query of the current ones costs the GL dispatcher a system call.
Display* window_connection = nullptr;
GLXDrawable window_drawable = 0;
Destination drawn_destination{};  // where the last whole redraw put the frame
bool window_change_asked = false;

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
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The part of the frame a texture update changed: rows first..last, columns
// left..right; none when first < 0, or the whole frame when the texture was
// made anew.
struct ChangedArea {
  int32_t first = -1, last = -1, left = -1, right = -1;
  bool whole = false;
};

ChangedArea whole_frame(FrameSize frame) { return {0, frame.height - 1, 0, frame.width - 1, true}; }

// Uploads the rectangle of the raster drawn anew. A texture of the raster's
// size made straight is updated in place; any other case, or an update GL
// refuses, makes the texture anew.
ChangedArea upload_to_texture(const PixelArea& drawn) {
  FrameTexture& texture = frame_texture;
  const int32_t width = raster.width, height = raster.height;
  const bool in_place = texture.exists && !texture.mipmapped && texture.frame_width == width &&
                        texture.frame_height == height && texture.storage_width == width &&
                        texture.storage_height == height;
  if (in_place) {
    if (drawn.first < 0) return {};
    const uint32_t* pixels = raster.pixels.data() + size_t(drawn.first) * size_t(width) + size_t(drawn.left);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    discard_gl_errors();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, drawn.left, drawn.first, drawn.right - drawn.left + 1,
                    drawn.last - drawn.first + 1, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool updated = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (updated) return {drawn.first, drawn.last, drawn.left, drawn.right, false};
  }
  if (texture.exists) delete_frame_texture();
  make_frame_texture(raster.pixels.data(), width, height);
  return whole_frame({width, height});
}

FrameSize frame_size(const Frame& slot) {
  const FontCell cell = font_cell_size(slot.font);
  return {slot.columns * cell.width, slot.rows * cell.height};
}

bool same_place(const Destination& a, const Destination& b) {
  return a.dest_x1 == b.dest_x1 && a.dest_y1 == b.dest_y1 && a.dest_x2 == b.dest_x2 && a.dest_y2 == b.dest_y2 &&
         a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.smooth == b.smooth && a.letterbox == b.letterbox;
}

// Where a frame of that size lands in the window as the full-screen mode
// now stands.
Destination destination_now(FrameSize frame) {
  return compute_destination(frame.width, frame.height, present_state.window_width, present_state.window_height,
                             full_screen_state.fullscreen_mode, full_screen_state.fullscreen_smooth,
                             present_state.window_scale);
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
WindowBand band_in_window(const Destination& destination, const ChangedArea& changed, FrameSize frame,
                          int32_t window_width, int32_t window_height) {
  if (changed.first < 0) return {0, 0, 0, 0};
  const WindowSpan rows =
      span_in_window(changed.first, changed.last, frame.height, destination.scale_y, destination.dest_y1,
                     destination.dest_y1, std::min(destination.dest_y2, window_height - 1));
  const WindowSpan columns =
      span_in_window(changed.left, changed.right, frame.width, destination.scale_x, destination.dest_x1,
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

// The black bars on the two sides of the frame along the axis it does not
// fill (x for bars left and right, y for bars above and below), from the
// window's edge, in frame pixels, with a pixel more for rounding.
void draw_letterbox(const Destination& destination, FrameSize frame, int32_t window_width, int32_t window_height) {
  prepare_draw(letterbox_texture(), false);
  const bool beside = destination.letterbox == 1;
  const float scale = beside ? destination.scale_x : destination.scale_y;
  const int32_t offset = beside ? destination.dest_x1 : destination.dest_y1;
  const int32_t window_extent = beside ? window_width : window_height;
  const float frame_extent = float(beside ? frame.width : frame.height);
  const float across = float(beside ? frame.height : frame.width) - 1;
  const float bars[2][2] = {{-float(offset) / scale - 1, -1},
                            {frame_extent, float(window_extent - offset - 1) / scale + 1}};
  for (const auto& bar : bars) {
    const float a = beside ? bar[0] : 0, b = beside ? 0 : bar[0];
    const float c = beside ? bar[1] : across, d = beside ? across : bar[1];
    draw_frame_rectangle(destination, a, b, c, d, 0, 0, 0, 0, 1, 1);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The window's size when windowed: the frame at the window's scale.
FrameSize windowed_size(FrameSize frame) {
  const int32_t scale = present_state.window_scale;
  return {frame.width * scale, frame.height * scale};
}

// Windowed, the window is the frame's size at its scale. The size hints
// tell the window manager so; a maximising or full screen the manager made
// all the same is taken back; and a window of another size is asked back to
// that size (once for each size it takes).
void hold_window_size(FrameSize shown) {
  PresentState& state = present_state;
  const FrameSize frame = windowed_size(shown);
  if (state.fixed_width != frame.width || state.fixed_height != frame.height) {
    x11_fix_window_size(window_connection, window_drawable, frame.width, frame.height);
    state.fixed_width = frame.width;
    state.fixed_height = frame.height;
  }
  // A manager that puts the state back each time is let be after a few
  // rounds, rather than fought for ever; leaving full screen starts afresh.
  if (x11_take_window_state_change() && state.state_take_backs < STATE_TAKE_BACK_LIMIT &&
      x11_window_enlarged(window_drawable)) {
    x11_ask_window_unenlarged(window_connection, window_drawable);
    ++state.state_take_backs;
  }
  if (take_snap_back_turn(state, frame.width, frame.height)) {
    glutReshapeWindow(frame.width, frame.height);
    glutPostRedisplay();
    state.reshape_pending = 1;
    window_change_asked = true;
  }
}

// Carries out an Alt+Enter request, once any reshape under way has ended.
void apply_full_screen_request(FrameSize frame) {
  PresentState& state = present_state;
  FullScreenState& full_screen = full_screen_state;
  const int32_t request = full_screen.fullscreen_request;
  if (state.reshape_pending != 0 || request == -1) return;
  if (request == 0) {
    if (full_screen.fullscreen_mode != 0) {
      state.reshape_pending = 1;
      const FrameSize windowed = windowed_size(frame);
      glutReshapeWindow(windowed.width, windowed.height);  // also leaves full screen
      state.state_take_backs = 0;
      glutPostRedisplay();
      window_change_asked = true;
    }
  } else if (full_screen.fullscreen_mode == 0) {
    // Bounded to the frame size, the window could not take the screen's.
    x11_fix_window_size(window_connection, window_drawable, 0, 0);
    state.fixed_width = state.fixed_height = 0;
    glutFullScreen();
    window_change_asked = true;
  }
  full_screen.fullscreen_mode = request;
  full_screen.fullscreen_request = -1;
}

// Whether something besides a new frame asks for a redraw: exposure, a
// reshape, a full-screen change or a swap held back by Pause.
bool redraw_asked() {
  return full_screen_state.fullscreen_request != -1 || present_state.force_redraw != 0 || swap_held_back;
}

// Draws the frame texture through the destination: the whole window, or
// only the band when one is given.
void draw_picture(const Destination& destination, FrameSize frame, const WindowBand* band) {
  const PresentState& state = present_state;
  if (band != nullptr) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(band->x, band->y, band->width, band->height);
  }
  if (state.fbo_supported) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // A band lies inside the frame's rectangle and is covered wholly by the
  // frame drawn over it (blending off), and depth is never tested, so
  // clearing it first would change no pixel; on software GL the scissored
  // clear costs as much as the draw itself.
  if (band == nullptr) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!projection_ready) enter_window_projection(state.window_width, state.window_height);
  prepare_draw(frame_texture.name, destination.smooth == 1 || frame_texture.mipmapped);
  draw_frame_rectangle(destination, 0, 0, float(frame.width - 1), float(frame.height - 1), 0, 0, float(frame.width - 1),
                       float(frame.height - 1), float(frame_texture.storage_width),
                       float(frame_texture.storage_height));
  glBindTexture(GL_TEXTURE_2D, 0);
  if (destination.letterbox != 0 && band == nullptr)
    draw_letterbox(destination, frame, state.window_width, state.window_height);
}

// Puts what was drawn on the screen: the band alone, or the whole back
// buffer, which Pause holds back.
void show_picture(const WindowBand* band) {
  if (band != nullptr) {
    glDisable(GL_SCISSOR_TEST);
    const uint32_t failures = x11_image_put_failures();
    glXCopySubBufferMESA(window_connection, window_drawable, band->x, band->y, band->width, band->height);
    // Refused: the window has another size by now, and its reshape, on its
    // way, redraws it whole; until then the next redraw is whole too.
    if (x11_image_put_failures() != failures) present_state.force_redraw = 1;
    return;
  }
  // While Pause holds the story the window keeps its last picture.
  swap_held_back = game_held();
  if (!swap_held_back) glutSwapBuffers();
}

// Draws and shows the frame. A change of a few cells (the countdown) is
// drawn and shown as the rectangle of the window it covers, scaled or not;
// on software GL a whole-window draw and swap costs several times more, and
// many times more in full screen.
void draw_and_show(const Destination& destination, const ChangedArea& changed, FrameSize frame, bool forced) {
  const PresentState& state = present_state;
  const WindowBand band = band_in_window(destination, changed, frame, state.window_width, state.window_height);
  // A band fits only a picture drawn the same way: a new place, scale or
  // smoothing (an Alt+Enter step) redraws the whole window.
  // A reshape under way may have resized the window at the server already:
  // a band placed by the old size could fall outside it.
  const bool band_only = !forced && !changed.whole && copy_sub_buffer_supported && state.reshape_pending == 0 &&
                         same_place(destination, drawn_destination) && band.width > 0 && band.height > 0 &&
                         !game_held();
  if (!band_only) drawn_destination = destination;
  draw_picture(destination, frame, band_only ? &band : nullptr);
  show_picture(band_only ? &band : nullptr);
}

void present_newest_frame() {
  const Frame* next = take_newest_frame();
  if (next == nullptr) return;
  const Frame& slot = *next;
  const FrameSize frame = frame_size(slot);
  // The same slot holds the same picture: the builder's "nothing changed"
  // publications need no redraw, which on software GL would cost a full
  // upload and swap. A full-screen step that changed only the smoothing
  // brings no new frame and still redraws.
  const bool new_slot = next != shown_before;
  const bool restyled = !same_place(destination_now(frame), drawn_destination);
  const bool forced = redraw_asked() || restyled;
  if (!new_slot && !forced) return;
  present_state.force_redraw = 0;

  // Windowed: hold the window at the frame size.
  if (full_screen_state.fullscreen_mode == 0 && full_screen_state.fullscreen_request == -1) hold_window_size(frame);
  apply_full_screen_request(frame);
  const Destination destination = destination_now(frame);

  ChangedArea changed = whole_frame(frame);
  if (new_slot || !frame_texture.exists) changed = upload_to_texture(draw_frame(raster, slot));
  shown_before = next;
  // A new frame with the very picture already on screen (the blink phase
  // flipped with nothing blinking): nothing to draw.
  if (!forced && !changed.whole && changed.first < 0) return;
  draw_and_show(destination, changed, frame, forced);
}

}  // namespace

void present_in(void* x_display, unsigned long window_id, bool copy_sub_buffer) {
  window_connection = static_cast<Display*>(x_display);
  window_drawable = GLXDrawable(window_id);
  copy_sub_buffer_supported = copy_sub_buffer;
}

bool take_window_change_asked() {
  const bool asked = window_change_asked;
  window_change_asked = false;
  return asked;
}

void present_frame() {
  if (presenting) return;
  presenting = true;
  present_newest_frame();
  presenting = false;
}

bool window_needs_drawing() {
  if (x11_drain_window_events(on_extra_key, on_focus_change)) present_state.force_redraw = 1;
  const PresentState& state = present_state;
  // A full-screen request waits for the reshape under way, whose event
  // wakes the thread again.
  if (state.force_redraw != 0 || (full_screen_state.fullscreen_request != -1 && state.reshape_pending == 0))
    return true;
  if (swap_held_back && !game_held()) return true;
  // An Alt+Enter step that changed only the smoothing.
  if (shown_before != nullptr && !same_place(destination_now(frame_size(*shown_before)), drawn_destination))
    return true;
  return newer_frame_waits(shown_before == nullptr ? 0 : shown_before->order);
}

void on_reshape(int width, int height) {
  PresentState& state = present_state;
  state.window_width = width;
  state.window_height = height;
  state.reshape_pending = 0;
  state.force_redraw = 1;
  projection_ready = false;
}
