// Key state and the keys freeglut does not deliver, read from X, and the
// window thread's wait on its connections.
//
// Two connections of our own, each used by one thread at a time:
// - the state connection answers "is this key down / is this lock on" for
//   start-up, the window thread and the main-loop thread (kept behind a
//   mutex). A thread of its own sleeps on it and takes the lamps' changes as
//   they come, so the main loop's lock checks, every 32 ms, are a look at
//   memory, not a read of the socket;
// - the watch connection selects key presses and releases on the game's
//   window, so Pause, Break (Ctrl+Pause) and Shift+Tab, which freeglut drops,
//   still reach the key layer, and the focus changes, so keys let go while
//   the window had no focus are let go in the game too, and its property
//   changes, so a window manager's maximising is seen. Only the window
//   thread uses it.
// With no display both report nothing held and nothing pressed.
//
// freeglut hands Ctrl+M and Ctrl+Enter on alike, as 13, and keeps the X event
// to itself; but it looks every key event up with XLookupString just before
// its key callback. The program's own XLookupString below stands in front of
// Xlib's (the executable's symbols come first), notes the key symbol looked
// up, and hands on to Xlib.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

struct KeySymbol {
  PlatformKey key;
  KeySym symbol;
  const char* indicator;  // the lock's indicator name, or null
};

constexpr KeySymbol KEY_SYMBOLS[] = {
    {PLATFORM_KEY_SCROLL_LOCK, XK_Scroll_Lock, "Scroll Lock"},
    {PLATFORM_KEY_LEFT_SHIFT, XK_Shift_L, nullptr},
    {PLATFORM_KEY_RIGHT_SHIFT, XK_Shift_R, nullptr},
    {PLATFORM_KEY_LEFT_CTRL, XK_Control_L, nullptr},
    {PLATFORM_KEY_RIGHT_CTRL, XK_Control_R, nullptr},
    {PLATFORM_KEY_LEFT_ALT, XK_Alt_L, nullptr},
    {PLATFORM_KEY_RIGHT_ALT, XK_Alt_R, nullptr},
    {PLATFORM_KEY_CAPS_LOCK, XK_Caps_Lock, "Caps Lock"},
    {PLATFORM_KEY_NUM_LOCK, XK_Num_Lock, "Num Lock"},
};

const KeySymbol* key_symbol(PlatformKey key) {
  for (const KeySymbol& entry : KEY_SYMBOLS)
    if (entry.key == key) return &entry;
  return nullptr;
}

std::mutex state_lock;
Display* state_display = nullptr;
bool state_display_tried = false;
int xkb_event_type = -1;  // XKB's event code on the state connection
// The indicator lamps, kept current from XKB's notifications so that the
// main loop's lock checks cost no round trip to the server.
unsigned int indicator_state = 0;
// Each lock's lamp index in indicator_state, by KEY_SYMBOLS entry; -1 when
// there is no such lamp (or no XKB).
int indicator_indices[std::size(KEY_SYMBOLS)];

// Fills in the lamps the keymap has; the others stay -1.
void look_up_indicators(Display* display) {
  for (std::size_t slot = 0; slot < std::size(KEY_SYMBOLS); ++slot) {
    if (KEY_SYMBOLS[slot].indicator == nullptr) continue;
    int index = -1;
    Atom name = XInternAtom(display, KEY_SYMBOLS[slot].indicator, False);
    if (XkbGetNamedIndicator(display, name, &index, nullptr, nullptr, nullptr) && index >= 0 && index < 32)
      indicator_indices[slot] = index;
  }
}

// Set before start-up when the game is presented without a window.
std::atomic<bool> no_display{false};

// Whether the lamp watcher runs; set once, under the state lock.
bool lamps_watched = false;

void read_state_events(Display* display);

// Sleeps until the server sends something on the state connection and takes
// it. Every other use of the connection reads it to its end before it lets
// the state lock go, so nothing waits unseen in Xlib's or xcb's queues. A
// lost server ends the process in the read, as anywhere else.
void watch_lamps(Display* display) {
  platform_name_this_thread("lamps");
  pollfd state{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    if (poll(&state, 1, -1) < 0) continue;  // interrupted
    std::lock_guard lock(state_lock);
    read_state_events(display);
  }
}

// The state connection, opened on first use; null when there is no display.
Display* open_state_display() {
  if (!state_display_tried && !no_display.load()) {
    state_display_tried = true;
    XInitThreads();
    state_display = XOpenDisplay(nullptr);
    for (int& index : indicator_indices) index = -1;
    int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (state_display != nullptr &&
        XkbQueryExtension(state_display, &opcode, &event_base, &error_base, &major, &minor)) {
      // Select first, then read: a change between the two still arrives.
      XkbSelectEventDetails(state_display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                            XkbAllIndicatorsMask);
      if (XkbGetIndicatorState(state_display, XkbUseCoreKbd, &indicator_state) == Success) {
        xkb_event_type = event_base + XkbEventCode;
        look_up_indicators(state_display);
        read_state_events(state_display);
        std::thread(watch_lamps, state_display).detach();
        lamps_watched = true;
      }
    }
  }
  return state_display;
}

// Takes what the server has sent without waiting for more.
void read_state_events(Display* display) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == xkb_event_type) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbIndicatorStateNotify) indicator_state = xkb.indicators.state;
    }
  }
}

Display* watch_display = nullptr;
Atom window_state_atom = None;      // _NET_WM_STATE on the watch connection
bool window_state_changed = false;  // a change not yet taken

// The key symbol of the last key event looked up on another connection than
// the watch (freeglut's own, whose key callback follows the lookup at once).
std::atomic<KeySym> looked_up_symbol{NoSymbol};

// Readable while a wake-up of the window thread is pending; made before main,
// so any thread may write it at any time.
const int window_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

// Whether the window's _NET_WM_STATE holds one of the named states.
bool window_state_holds(Display* display, Window window, const Atom* states, int count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &remaining, &data) != Success ||
      data == nullptr)
    return false;
  bool found = false;
  if (format == 32) {
    const auto* held = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long item = 0; item < items && !found; ++item)
      for (int state = 0; state < count && !found; ++state) found = held[item] == states[state];
  }
  XFree(data);
  return found;
}

}  // namespace

extern "C" int XLookupString(XKeyEvent* event, char* buffer, int bytes, KeySym* symbol, XComposeStatus* status) {
  using Lookup = int (*)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*);
  static const auto xlib = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "XLookupString"));
  KeySym found = NoSymbol;
  const int length = xlib(event, buffer, bytes, &found, status);
  if (symbol != nullptr) *symbol = found;
  if (event->display != watch_display) looked_up_symbol.store(found, std::memory_order_relaxed);
  return length;
}

void platform_use_no_display() { no_display.store(true); }

bool platform_key_down(PlatformKey key) {
  std::lock_guard lock(state_lock);
  Display* display = open_state_display();
  const KeySymbol* entry = key_symbol(key);
  if (display == nullptr || entry == nullptr) return false;
  KeyCode code = XKeysymToKeycode(display, entry->symbol);
  if (code == 0) return false;
  char keys[32];
  XQueryKeymap(display, keys);
  // The reply may have come behind events the watcher must not miss.
  read_state_events(display);
  return (keys[code / 8] >> (code % 8)) & 1;
}

namespace {

// Whether the lock of the entry is on, with the lamps as last read; the
// state lock is held.
bool lock_on_locked(Display* display, const KeySymbol& entry) {
  if (entry.indicator == nullptr) return false;
  const int index = indicator_indices[&entry - KEY_SYMBOLS];
  if (index >= 0) return (indicator_state >> index) & 1;
  // No such lamp: look at the locked modifier the lock key drives.
  unsigned int mask = XkbKeysymToModifiers(display, entry.symbol);
  XkbStateRec state{};
  if (mask == 0) return false;
  const bool read = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
  read_state_events(display);
  return read && (state.locked_mods & mask) != 0;
}

}  // namespace

uint32_t platform_locks_on() {
  std::lock_guard lock(state_lock);
  Display* display = open_state_display();
  if (display == nullptr) return 0;
  // Without the watcher (no XKB), one read for all three.
  if (!lamps_watched) read_state_events(display);
  uint32_t on = 0;
  for (const KeySymbol& entry : KEY_SYMBOLS)
    if (lock_on_locked(display, entry)) on |= 1u << entry.key;
  return on;
}

void platform_watch_window(unsigned long window_id) {
  if (watch_display == nullptr) {
    XInitThreads();
    watch_display = XOpenDisplay(nullptr);
    if (watch_display == nullptr) return;
    // A held Pause repeats as presses, as on freeglut's own connection.
    XkbSetDetectableAutoRepeat(watch_display, True, nullptr);
  }
  window_state_atom = XInternAtom(watch_display, "_NET_WM_STATE", False);
  // The state the window was mapped with is looked at once.
  window_state_changed = true;
  // Property changes: a window manager's maximising shows in _NET_WM_STATE.
  XSelectInput(watch_display, Window(window_id),
               KeyPressMask | KeyReleaseMask | ExposureMask | FocusChangeMask | PropertyChangeMask);
  XFlush(watch_display);
}

bool platform_drain_window_events(void (*on_key)(PlatformExtraKey key, bool down), void (*on_focus)(bool focused)) {
  if (watch_display == nullptr) return false;
  bool exposed = false;
  while (XPending(watch_display) > 0) {
    XEvent event;
    XNextEvent(watch_display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type == Expose) {
      exposed = true;
      continue;
    }
    if (event.type == PropertyNotify) {
      if (event.xproperty.atom == window_state_atom) window_state_changed = exposed = true;
      continue;
    }
    if (event.type == FocusIn || event.type == FocusOut) {
      // Pointer-focus notices and moves within the window are no change of
      // the window's own focus; a grab (a window manager's Alt+Tab) is one:
      // keys released during it go elsewhere.
      const int detail = event.xfocus.detail;
      if (detail != NotifyPointer && detail != NotifyInferior) on_focus(event.type == FocusIn);
      continue;
    }
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    KeySym symbol = NoSymbol;
    char text[8];
    // Tells Pause from Break (Ctrl+Pause) and Tab from Shift+Tab.
    XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
    bool down = event.type == KeyPress;
    if (symbol == XK_Pause) on_key(PLATFORM_EXTRA_PAUSE, down);
    else if (symbol == XK_Break) on_key(PLATFORM_EXTRA_BREAK, down);
    else if (symbol == XK_ISO_Left_Tab) on_key(PLATFORM_EXTRA_SHIFT_TAB, down);
  }
  return exposed;
}

bool platform_window_enlarged(unsigned long window_id) {
  if (watch_display == nullptr) return false;
  const Atom states[] = {XInternAtom(watch_display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                         XInternAtom(watch_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                         XInternAtom(watch_display, "_NET_WM_STATE_FULLSCREEN", False)};
  return window_state_holds(watch_display, Window(window_id), states, 3);
}

bool platform_take_window_state_change() {
  const bool changed = window_state_changed;
  window_state_changed = false;
  return changed;
}

bool platform_wait_for_window_events(void* x_display, int timeout_ms) {
  auto* display = static_cast<Display*>(x_display);
  // Xlib may already have read events off the socket into its queue; those
  // would not make the socket readable. XPending also sends our requests.
  if (display != nullptr && XPending(display) > 0) return true;
  if (watch_display != nullptr && XPending(watch_display) > 0) return false;
  pollfd watched[3];
  nfds_t count = 0;
  int own = -1;  // the index of the window system's own connection
  if (window_wake_fd >= 0) watched[count++] = {window_wake_fd, POLLIN, 0};
  if (display != nullptr) {
    own = int(count);
    watched[count++] = {ConnectionNumber(display), POLLIN, 0};
  }
  if (watch_display != nullptr) watched[count++] = {ConnectionNumber(watch_display), POLLIN, 0};
  // An interruption is just an early return, which may have events too.
  const bool woken = poll(watched, count, timeout_ms) > 0;
  uint64_t wakes = 0;
  if (window_wake_fd >= 0 && read(window_wake_fd, &wakes, sizeof wakes) < 0) {
    // Nothing was pending: woken by a connection or the time-out.
  }
  return !woken || (own >= 0 && watched[own].revents != 0);
}

void platform_wake_window() {
  const uint64_t one = 1;
  if (window_wake_fd >= 0 && write(window_wake_fd, &one, sizeof one) < 0) {
    // Only a counter at its limit fails, and that is still readable.
  }
}

bool platform_last_key_was_enter() {
  const KeySym symbol = looked_up_symbol.load(std::memory_order_relaxed);
  return symbol == NoSymbol || symbol == XK_Return || symbol == XK_KP_Enter;
}

void platform_repeat_as_presses(void* x_display) {
  if (x_display == nullptr) return;
  XkbSetDetectableAutoRepeat(static_cast<Display*>(x_display), True, nullptr);
}
