// The window front end: opening the display before any thread starts, the
// window's making, and the window thread's loop.
//
// freeglut's own loop sleeps on its connection alone and wakes for its
// timers; ours sleeps on both of the window's connections and the wake-ups
// (a published frame, a new title), so a frame is drawn at once and nothing
// else wakes the thread.
#include "window/window.h"

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glxew.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/message_box.h"
#include "platform/platform.h"
#include "window/presentation.h"
#include "window/presentation_internal.h"
#include "window/window_keys.h"
#include "window/x11.h"

namespace {

// The frame's size, and the window's at scale 1.
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 400;
constexpr uint32_t AFTER_LOOP_SLEEP_MS = 1000;
// glibc's own default threshold for serving a block with its own mapping.
constexpr int MMAP_THRESHOLD_BYTES = 128 * 1024;

// From the command line; 0 takes the scale from the screen.
int asked_scale = 0;

// Whether a window manager will place the window.
bool managed = false;

// The command line, for glutInit on the window thread.
int kept_argc = 0;
char** kept_argv = nullptr;

// Without the lamp watcher nothing tells of a lock change; the window
// thread then reads the locks at each of its wake-ups (a key pressed in the
// window is one).
bool locks_polled = false;

// The close button was pressed: freeglut destroys the window after its
// callback. Window thread only.
bool window_gone = false;

void on_window_closed() {
  window_gone = true;
  on_close_request();
}

// A new title waits for the window thread, which alone may make GLUT calls.
std::atomic<bool> title_pending{false};

// The lamp watcher starts with the window's opening, before start-up has
// set up the key intake: its reports wait for the window thread's loop,
// which begins with a look of its own at what changed meanwhile.
std::atomic<bool> lamps_reported{false};
void report_lamps() {
  if (lamps_reported.load()) on_lock_change();
}

// Fails with one line and exit code 1, as every loss of the display does.
[[noreturn]] void exit_for_display(const char* line) { platform_exit_with_line(EXIT_CODE_DISPLAY, line); }

// freeglut's fatal errors (a display it cannot open, a lost connection it
// noticed first) end the game through the one way out for display failures;
// freeglut's own exit would run exit handlers while the other threads run.
void on_window_system_error(const char* format, va_list arguments) {
  char reason[400];
  char line[512];
  std::vsnprintf(reason, sizeof reason, format, arguments);
  std::snprintf(line, sizeof line, "nightledger: the window system failed: %s", reason);
  exit_for_display(line);
}

// First thread, before start-up: the process-wide settings the GL driver
// and Xlib need go in while no other thread runs.
void open_window(int argc, char** argv) {
  kept_argc = argc;
  kept_argv = argv;
  x11_prepare_connections();
  if (!x11_display_reachable()) {
    // The game can still be played without a display: in this terminal, or
    // as plain lines where only the input is a terminal.
    const char* hint = "";
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) hint = ", or play in this terminal with --terminal or --plain";
    else if (isatty(STDIN_FILENO)) hint = ", or play as plain lines with --plain";
    const char* display = std::getenv("DISPLAY");
    char line[512];
    if (display == nullptr || *display == '\0')
      std::snprintf(line, sizeof line,
                    "nightledger: no X display (DISPLAY is not set); a graphical session is needed%s", hint);
    else
      std::snprintf(line, sizeof line, "nightledger: cannot open the X display \"%s\"; a graphical session is needed%s",
                    display, hint);
    exit_for_display(line);
  }
  // (A check window a crashed manager left named is taken away first.)
  managed = x11_window_manager_running();
  // Mesa's software renderer would wake worker threads for every draw; ours
  // is one textured band at a time, cheaper on the window thread itself. A
  // value the user set is kept.
  setenv("LP_NUM_THREADS", "0", 0);
  // A full-screen round trip frees the GL driver's screen-sized buffers;
  // glibc would then raise its mapping threshold to their size and keep the
  // next ones in the heap, where they stay after they are freed (the game
  // grew 5 MB a round trip until it levelled out 11 MB up). A fixed
  // threshold maps and unmaps them every time.
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
  x11_open_key_state(report_lamps);
  locks_polled = !x11_lamps_watched();
  // 8 x 16 glyphs of a 96-dpi screen are 2 mm tall on a high-dpi one.
  int scale = asked_scale;
  if (scale <= 0) {
    const ScreenMeasure screen = x11_measure_screen();
    scale = choose_window_scale(screen.dpi, screen.width, screen.height, WINDOW_WIDTH, WINDOW_HEIGHT);
  }
  PresentState& state = present_state;
  state.window_scale = scale;
  state.window_width = state.last_frame_width = WINDOW_WIDTH * scale;
  state.window_height = state.last_frame_height = WINDOW_HEIGHT * scale;
}

void create_window() {
  glutInitErrorFunc(on_window_system_error);
  glutInit(&kept_argc, kept_argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(WINDOW_WIDTH * present_state.window_scale, WINDOW_HEIGHT * present_state.window_scale);
  // With no manager to place it, freeglut's "anywhere" is (-1, -1), a pixel
  // off the screen; a place asked with -geometry stands.
  if (!managed && glutGet(GLUT_INIT_WINDOW_X) < 0 && glutGet(GLUT_INIT_WINDOW_Y) < 0) glutInitWindowPosition(0, 0);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0)
    exit_for_display("nightledger: the X display cannot give the window an RGBA double-buffered mode");
  // The close button only raises a flag; the main-loop thread ends the run.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  // A title set from here on is applied to the window made with this one.
  title_pending = false;
  glutCreateWindow(game_title().c_str());
}

// GL's extensions, and the window on the X connections beside freeglut's
// own use of them.
void attach_window() {
  const GLenum loaded = glewInit();
  if (loaded != GLEW_OK) show_alert(reinterpret_cast<const char*>(glewGetErrorString(loaded)));
  present_state.fbo_supported = loaded == GLEW_OK && GLEW_EXT_framebuffer_object;
  Display* connection = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  present_in(connection, window, loaded == GLEW_OK && GLXEW_MESA_copy_sub_buffer);
  x11_claim_window(connection, window);
  x11_catch_image_put_errors(connection);
  x11_watch_window(window);
  x11_repeat_as_presses(connection);

  glutDisplayFunc(present_frame);
  take_window_keys();
  glutReshapeFunc(on_reshape);
  glutCloseFunc(on_window_closed);
}

// What a wake-up of the window thread may bring besides events: a title,
// and without the lamp watcher a lock that changed.
void take_wake_up() {
  if (title_pending.exchange(false)) glutSetWindowTitle(game_title().c_str());
  if (locks_polled) on_lock_change();
}

// After a close freeglut has destroyed the window: no GLUT or GL call is
// safe any more.
bool window_closed() { return window_gone; }

// Events, redraws and the requests redraws make, until the window closes.
void run_event_loop() {
  void* const connection = glXGetCurrentDisplay();
  bool own_events = true;  // freeglut's connection may have events
  for (;;) {
    // Events, then any redraw freeglut has pending; a wake-up for a new
    // frame alone leaves this to the redraw's own pass below.
    if (own_events) glutMainLoopEvent();
    if (window_closed()) return;
    take_wake_up();
    if (window_needs_drawing()) {
      glutPostRedisplay();
      glutMainLoopEvent();
      if (window_closed()) return;
    }
    // freeglut sends a new size or full screen on its next event pass.
    while (take_window_change_asked()) {
      glutMainLoopEvent();
      if (window_closed()) return;
    }
    // Always a wait after a draw: a hidden window is not drawn, and must not
    // be asked again and again.
    own_events = x11_wait_for_window_events(connection, -1);
  }
}

[[noreturn]] void run_window() {
  platform_skip_leak_check_on_this_thread();
  lamps_reported = true;
  on_lock_change();
  create_window();
  attach_window();
  run_event_loop();
  // The window is gone. The main-loop thread shuts down and ends the
  // process.
  on_close_request();
  for (;;) platform_sleep_ms(AFTER_LOOP_SLEEP_MS);
}

void note_title_changed() {
  title_pending = true;
  x11_wake_window();
}

void step_full_screen() { step_full_screen_request(full_screen_state); }

}  // namespace

FrontEnd window_front_end(int window_scale) {
  asked_scale = window_scale;
  return {
      .open = open_window,
      .run = run_window,
      .frame_ready = x11_wake_window,
      .message_box = sdl_message_box,
      .title_changed = note_title_changed,
      .step_full_screen = step_full_screen,
      .key_down = x11_key_down,
      .locks_on = x11_locks_on,
      .restore = nullptr,
  };
}
