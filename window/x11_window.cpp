// The X display as the window meets it: the handlers that end the game when
// the display goes away or refuses a request, what freeglut leaves out when
// it makes the game's window, how the window keeps its size under a window
// manager, and the X errors a redraw may meet.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/shmproto.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "window/window_icon.h"
#include "window/x11.h"
#include "window/x11_internal.h"

namespace {

// _NET_WM_STATE's actions in a client message.
constexpr long NET_WM_STATE_REMOVE = 0;
// The client message's source: a normal application.
constexpr long SOURCE_APPLICATION = 1;

// In the order of WindowStateAtoms.
const char* const WINDOW_STATE_NAMES[] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                          "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"};

// Set once on the window thread; an error handler runs on whichever thread
// made the failed call.
std::atomic<int> shm_opcode{-1};  // MIT-SHM's request code; -1 until the errors are caught
std::atomic<XErrorHandler> next_error_handler{nullptr};
std::atomic<uint32_t> image_put_failures{0};

// Xlib calls this on the thread that found a connection broken (the server
// ended or the socket closed), on any of the game's connections. Several
// threads may meet the loss at once, so each writes its line on its own
// stack (the way out lets the first one through).
int on_lost_connection(Display* display) {
  char line[256];
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  std::snprintf(line, sizeof line, "nightledger: lost the connection to the X display \"%s\"",
                name != nullptr ? name : "");
  platform_exit_with_line(EXIT_CODE_DISPLAY, line);
}

// Xlib's own handler for a refused request prints several lines and calls
// exit, whose static destructors then free what the other threads are still
// using. A refused request still ends the game, through the one way out.
int on_refused_request(Display* display, XErrorEvent* error) {
  char name[160];
  char line[320];
  XGetErrorText(display, error->error_code, name, sizeof name);
  std::snprintf(line, sizeof line, "nightledger: the X display refused a request: %s (request %d.%d, resource 0x%lx)",
                name, int(error->request_code), int(error->minor_code), error->resourceid);
  platform_exit_with_line(EXIT_CODE_DISPLAY, line);
}

// Software GL shows a part of the window through MIT-SHM's put-image. A part
// named for a size the window no longer has (the server resized it before
// the game heard of it) is refused with an error, which would otherwise end
// the game; only that part is lost instead. Every other error goes on to
// the handler there was before.
int on_x_error(Display* display, XErrorEvent* error) {
  const int opcode = shm_opcode.load();
  if (opcode >= 0 && error->request_code == opcode && error->minor_code == X_ShmPutImage) {
    image_put_failures.fetch_add(1);
    return 0;
  }
  const XErrorHandler next = next_error_handler.load();
  return next != nullptr ? next(display, error) : 0;
}

}  // namespace

void x11_prepare_connections() {
  // The key-state connection is used by several threads, behind a lock of
  // ours, and Xlib must know before its first call.
  XInitThreads();
  signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(on_lost_connection);
  XSetErrorHandler(on_refused_request);
}

bool x11_display_reachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

namespace {

// Notes that a request met a window that is gone, instead of ending the game.
std::atomic<bool> window_was_gone{false};
int note_window_gone(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow) window_was_gone.store(true);
  return 0;
}

// The window a window property names; None when it names none.
Window window_named(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (type == XA_WINDOW && format == 32 && count == 1) named = Window(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return named;
}

}  // namespace

namespace {

// How long a window manager has to tell the frame it would put round a
// window; one that does not answer is taken to put none.
constexpr int FRAME_ANSWER_MS = 500;
constexpr uint64_t FRAME_LOOK_MS = 20;  // how often the answer is looked for meanwhile

// The longs of a CARDINAL property; empty when it is not set.
std::vector<long> cardinals(Display* display, Window window, const char* name) {
  std::vector<long> items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, XA_CARDINAL, &type,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32)
      items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return items;
}

// The frame (left, right, top, bottom) the manager would put round a new
// window, asked with _NET_REQUEST_FRAME_EXTENTS of a window never shown.
std::vector<long> frame_extents(Display* display) {
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes = {};
  attributes.event_mask = PropertyChangeMask;
  const Window probe = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWEventMask, &attributes);
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  // The property itself is what counts: its change may come among other
  // events, or before this connection looks.
  std::vector<long> frame;
  const uint64_t until_ms = platform_clock_ms() + FRAME_ANSWER_MS;
  for (;;) {
    frame = cardinals(display, probe, "_NET_FRAME_EXTENTS");
    const uint64_t now_ms = platform_clock_ms();
    if (frame.size() == 4 || now_ms >= until_ms) break;
    XEvent event;
    while (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event)) {
    }
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, int(std::min<uint64_t>(until_ms - now_ms, FRAME_LOOK_MS)));
  }
  XDestroyWindow(display, probe);
  return frame;
}

// The measure's size becomes the room the manager leaves a window, when it
// tells one.
void fit_to_work_area(Display* display, ScreenMeasure& measure) {
  const Window root = DefaultRootWindow(display);
  const std::vector<long> areas = cardinals(display, root, "_NET_WORKAREA");
  const std::vector<long> desktop = cardinals(display, root, "_NET_CURRENT_DESKTOP");
  size_t first = desktop.empty() ? 0 : size_t(desktop[0]) * 4;
  if (first + 4 > areas.size()) first = 0;
  if (areas.size() < 4 || areas[first + 2] <= 0 || areas[first + 3] <= 0) return;
  long width = areas[first + 2], height = areas[first + 3];
  const std::vector<long> frame = frame_extents(display);
  if (frame.size() == 4) {
    width -= frame[0] + frame[1];
    height -= frame[2] + frame[3];
  }
  measure.width = int(std::clamp<long>(width, 0, measure.width));
  measure.height = int(std::clamp<long>(height, 0, measure.height));
}

}  // namespace

bool x11_window_manager_running() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Held still while looked at, so a manager starting meanwhile keeps its name.
  XGrabServer(display);
  const Window named = window_named(display, root, check);
  bool running = false;
  if (named != None) {
    window_was_gone.store(false);
    const XErrorHandler before = XSetErrorHandler(note_window_gone);
    running = window_named(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(before);
    // A manager that crashed leaves its check window named on the root;
    // freeglut would end the game on the window that is gone.
    if (window_was_gone.load()) XDeleteProperty(display, root, check);
  }
  XUngrabServer(display);
  XCloseDisplay(display);
  return running;
}

ScreenMeasure x11_measure_screen() {
  ScreenMeasure measure;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return measure;
  const int screen = DefaultScreen(display);
  measure.width = DisplayWidth(display, screen);
  measure.height = DisplayHeight(display, screen);
  const int width_mm = DisplayWidthMM(display, screen);
  if (width_mm > 0) measure.dpi = double(measure.width) * 25.4 / double(width_mm);
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        char* end = nullptr;
        const double dpi = std::strtod(value.addr, &end);
        if (end != value.addr && dpi > 0) measure.dpi = dpi;
      }
      XrmDestroyDatabase(database);
    }
  }
  fit_to_work_area(display, measure);
  XCloseDisplay(display);
  return measure;
}

WindowStateAtoms intern_window_state_atoms(Display* display) {
  Atom atoms[std::size(WINDOW_STATE_NAMES)] = {};
  XInternAtoms(display, const_cast<char**>(WINDOW_STATE_NAMES), int(std::size(WINDOW_STATE_NAMES)), False, atoms);
  return {atoms[0], atoms[1], atoms[2], atoms[3]};
}

void x11_catch_image_put_errors(void* x_display) {
  if (x_display == nullptr || shm_opcode.load() >= 0) return;
  int opcode = -1, first_event = 0, first_error = 0;
  if (!XQueryExtension(static_cast<Display*>(x_display), "MIT-SHM", &opcode, &first_event, &first_error)) return;
  shm_opcode.store(opcode);
  // The handler there was is known before ours takes over (Xlib's own
  // stands in for that moment).
  next_error_handler.store(XSetErrorHandler(nullptr));
  XSetErrorHandler(on_x_error);
}

uint32_t x11_image_put_failures() { return image_put_failures.load(); }

void x11_claim_window(void* x_display, unsigned long window_id) {
  if (x_display == nullptr) return;
  // _NET_WM_PID lets a window manager end a game that stopped answering, and
  // lets tools tell this game's window from another game's.
  auto* display = static_cast<Display*>(x_display);
  const long pid = getpid();
  XChangeProperty(display, Window(window_id), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  // Docks match a window to its desktop entry (StartupWMClass) by WM_CLASS;
  // freeglut names none of its own.
  XClassHint class_hint;
  class_hint.res_name = const_cast<char*>("nightledger");
  class_hint.res_class = const_cast<char*>("Nightledger");
  XSetClassHint(display, Window(window_id), &class_hint);
  // Without an icon of its own the window shows a generic one in the task
  // bar and Alt+Tab.
  const std::vector<unsigned long> icon = window_icon_items();
  XChangeProperty(display, Window(window_id), XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()), int(icon.size()));
  XFlush(display);
}

std::vector<unsigned long> window_icon_items() {
  std::vector<unsigned long> items;
  for (const int32_t size : WINDOW_ICON_SIZES) {
    items.push_back(static_cast<unsigned long>(size));
    items.push_back(static_cast<unsigned long>(size));
    // Each picture pixel a square block, as in the packaged icons.
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x)
        items.push_back(
            WINDOW_ICON_PICTURE[y * WINDOW_ICON_BASE / size * WINDOW_ICON_BASE + x * WINDOW_ICON_BASE / size]);
  }
  return items;
}

void x11_fix_window_size(void* x_display, unsigned long window_id, int width, int height) {
  if (x_display == nullptr) return;
  auto* display = static_cast<Display*>(x_display);
  // The hints freeglut set (the size and place asked for) are kept; only
  // the bounds change.
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (!XGetWMNormalHints(display, Window(window_id), hints, &supplied)) hints->flags = 0;
  if (width > 0 && height > 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
  } else {
    hints->flags &= ~(PMinSize | PMaxSize);
  }
  XSetWMNormalHints(display, Window(window_id), hints);
  XFree(hints);
  XFlush(display);
}

void x11_ask_window_unenlarged(void* x_display, unsigned long window_id) {
  if (x_display == nullptr) return;
  auto* display = static_cast<Display*>(x_display);
  const WindowStateAtoms atoms = intern_window_state_atoms(display);
  // One message names two states; full screen goes in a second one.
  const Atom pairs[2][2] = {{atoms.maximized_vertically, atoms.maximized_horizontally}, {atoms.full_screen, None}};
  for (const auto& pair : pairs) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window_id);
    event.xclient.message_type = atoms.state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = NET_WM_STATE_REMOVE;
    event.xclient.data.l[1] = long(pair[0]);
    event.xclient.data.l[2] = long(pair[1]);
    event.xclient.data.l[3] = SOURCE_APPLICATION;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XFlush(display);
}
