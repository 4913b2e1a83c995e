// Key state and the keys freeglut does not deliver, read from X, and the
// window thread's wait on its connections.
//
// Two connections of our own, each used by one thread at a time:
// - the state connection answers "is this key down / is this lock on" for
//   start-up and the window's threads (kept behind a mutex). The lamp
//   watcher, a thread of its own started with the connection, sleeps on it,
//   takes the lamps' changes as they come and reports them, so nobody polls
//   the locks and a lock check is a look at memory, not a read of the socket;
// - the watch connection selects key presses and releases on the game's
//   window, so Pause, Break (Ctrl+Pause) and Shift+Tab, which freeglut drops,
//   still reach the key layer, and the focus changes, so keys let go while
//   the window had no focus are let go in the game too, and its property
//   changes, so a window manager's maximising is seen. Only the window
//   thread uses it.
// With no display both report nothing held and nothing pressed.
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
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "window/x11.h"
#include "window/x11_internal.h"

namespace {

struct KeySymbol {
  StateKey key;
  KeySym symbol;
  const char* indicator;  // the lock's indicator name, or null
};

constexpr KeySymbol KEY_SYMBOLS[] = {
    {STATE_KEY_SCROLL_LOCK, XK_Scroll_Lock, "Scroll Lock"},
    {STATE_KEY_LEFT_SHIFT, XK_Shift_L, nullptr},
    {STATE_KEY_RIGHT_SHIFT, XK_Shift_R, nullptr},
    {STATE_KEY_LEFT_CTRL, XK_Control_L, nullptr},
    {STATE_KEY_RIGHT_CTRL, XK_Control_R, nullptr},
    {STATE_KEY_LEFT_ALT, XK_Alt_L, nullptr},
    {STATE_KEY_RIGHT_ALT, XK_Alt_R, nullptr},
    {STATE_KEY_CAPS_LOCK, XK_Caps_Lock, "Caps Lock"},
    {STATE_KEY_NUM_LOCK, XK_Num_Lock, "Num Lock"},
};

const KeySymbol* key_symbol(StateKey key) {
  for (const KeySymbol& entry : KEY_SYMBOLS)
    if (entry.key == key) return &entry;
  return nullptr;
}

// A MappingNotify brings Xlib's keyboard mapping up to date; whether the
// event was one.
bool take_mapping_change(XEvent& event) {
  if (event.type != MappingNotify) return false;
  XRefreshKeyboardMapping(&event.xmapping);
  return true;
}

std::mutex state_lock;
Display* state_display = nullptr;  // set once, before the watcher starts
int xkb_event_type = -1;           // XKB's event code on the state connection
// The indicator lamps, kept current from XKB's notifications so that a lock
// check costs no round trip to the server.
unsigned int indicator_state = 0;
// Each lock's lamp index in indicator_state, by KEY_SYMBOLS entry; -1 when
// there is no such lamp (or no XKB).
int indicator_indices[std::size(KEY_SYMBOLS)];
// Set once, before the watcher starts.
bool lamps_watched = false;
void (*lamps_changed_hook)() = nullptr;
int lamps_wake_fd = -1;  // readable while the watcher has a change to report
bool change_unreported = false;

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

// Takes what the server has sent without waiting for more. A change of the
// lamps or of the locked modifiers is noted for the watcher to report; the
// state lock is held.
void read_state_events(Display* display) {
  bool changed = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (take_mapping_change(event) || event.type != xkb_event_type) continue;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbIndicatorStateNotify) {
      changed |= indicator_state != xkb.indicators.state;
      indicator_state = xkb.indicators.state;
    } else if (xkb.any.xkb_type == XkbStateNotify) {
      // A lock without a lamp shows only in the locked modifiers.
      changed = true;
    }
  }
  if (!changed || !lamps_watched) return;
  change_unreported = true;
  // Taken by another thread than the watcher, which may hold locks the
  // report takes: the watcher is woken to report it.
  const uint64_t one = 1;
  if (write(lamps_wake_fd, &one, sizeof one) < 0) {
    // Only a counter at its limit fails, and that is still readable.
  }
}

// Sleeps until the server sends something on the state connection, or
// another thread took a change off it, and reports a change. Every other use
// of the connection reads it to its end before it lets the state lock go, so
// nothing waits unseen in Xlib's or xcb's queues. A lost server ends the
// process in the read, as anywhere else. The change is reported with the
// lock let go: the report reads the locks again.
void watch_lamps(Display* display) {
  platform_name_this_thread("lamps");
  pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {lamps_wake_fd, POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) continue;  // interrupted
    uint64_t wakes = 0;
    if (read(lamps_wake_fd, &wakes, sizeof wakes) < 0) {
      // Nothing was pending: woken by the connection.
    }
    bool changed = false;
    {
      std::lock_guard lock(state_lock);
      read_state_events(display);
      changed = change_unreported;
      change_unreported = false;
    }
    if (changed) lamps_changed_hook();
  }
}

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

Display* watch_display = nullptr;
Atom window_state_atom = None;      // _NET_WM_STATE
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
  if (XGetWindowProperty(display, window, window_state_atom, 0, 64, False, XA_ATOM, &type, &format, &items, &remaining,
                         &data) != Success ||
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

// freeglut hands Ctrl+M and Ctrl+Enter on alike, as 13, keeps the X event to
// itself and gives its key callback neither the key code nor the time, so
// nothing the callback can ask tells the two apart exactly (a look at the
// keyboard comes too late for a quick tap). But freeglut looks every key
// event up with XLookupString just before its key callback: this stand-in
// comes before Xlib's (the executable's symbols come first), notes the key
// symbol looked up, and hands on to Xlib.
extern "C" int XLookupString(XKeyEvent* event, char* buffer, int bytes, KeySym* symbol, XComposeStatus* status) {
  using Lookup = int (*)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*);
  static const auto xlib = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "XLookupString"));
  KeySym found = NoSymbol;
  const int length = xlib(event, buffer, bytes, &found, status);
  if (symbol != nullptr) *symbol = found;
  if (event->display != watch_display) looked_up_symbol.store(found, std::memory_order_relaxed);
  return length;
}

void x11_open_key_state(void (*on_lamps_changed)()) {
  std::lock_guard lock(state_lock);
  if (state_display != nullptr) return;
  state_display = XOpenDisplay(nullptr);
  for (int& index : indicator_indices) index = -1;
  int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (state_display == nullptr || !XkbQueryExtension(state_display, &opcode, &event_base, &error_base, &major, &minor))
    return;
  // Select first, then read: a change between the two still arrives.
  XkbSelectEventDetails(state_display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                        XkbAllIndicatorsMask);
  XkbSelectEventDetails(state_display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
  if (XkbGetIndicatorState(state_display, XkbUseCoreKbd, &indicator_state) != Success) return;
  xkb_event_type = event_base + XkbEventCode;
  look_up_indicators(state_display);
  read_state_events(state_display);
  lamps_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (lamps_wake_fd < 0 || on_lamps_changed == nullptr) return;
  lamps_changed_hook = on_lamps_changed;
  lamps_watched = true;
  try {
    std::thread(watch_lamps, state_display).detach();
  } catch (const std::system_error&) {
    // Without a watcher the window thread reads the locks at its wake-ups.
    lamps_watched = false;
  }
}

bool x11_lamps_watched() {
  std::lock_guard lock(state_lock);
  return lamps_watched;
}

bool x11_key_down(StateKey key) {
  std::lock_guard lock(state_lock);
  const KeySymbol* entry = key_symbol(key);
  if (state_display == nullptr || entry == nullptr) return false;
  KeyCode code = XKeysymToKeycode(state_display, entry->symbol);
  if (code == 0) return false;
  char keys[32];
  XQueryKeymap(state_display, keys);
  // The reply may have come behind events the watcher must not miss.
  read_state_events(state_display);
  return (keys[code / 8] >> (code % 8)) & 1;
}

uint32_t x11_locks_on() {
  std::lock_guard lock(state_lock);
  if (state_display == nullptr) return 0;
  // Without the watcher (no XKB), one read for all three.
  if (!lamps_watched) read_state_events(state_display);
  uint32_t on = 0;
  for (const KeySymbol& entry : KEY_SYMBOLS)
    if (lock_on_locked(state_display, entry)) on |= 1u << entry.key;
  return on;
}

void x11_watch_window(unsigned long window_id) {
  if (watch_display == nullptr) {
    watch_display = XOpenDisplay(nullptr);
    if (watch_display == nullptr) return;
    // A held Pause repeats as presses, as on freeglut's own connection.
    XkbSetDetectableAutoRepeat(watch_display, True, nullptr);
  }
  window_state_atom = intern_window_state_atoms(watch_display).state;
  // The state the window was mapped with is looked at once.
  window_state_changed = true;
  // Property changes: a window manager's maximising shows in _NET_WM_STATE.
  XSelectInput(watch_display, Window(window_id),
               KeyPressMask | KeyReleaseMask | ExposureMask | FocusChangeMask | PropertyChangeMask);
  XFlush(watch_display);
}

bool x11_drain_window_events(void (*on_key)(ExtraKey key, bool down), void (*on_focus)(bool focused)) {
  if (watch_display == nullptr) return false;
  bool exposed = false;
  while (XPending(watch_display) > 0) {
    XEvent event;
    XNextEvent(watch_display, &event);
    if (take_mapping_change(event)) continue;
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
    if (symbol == XK_Pause) on_key(EXTRA_KEY_PAUSE, down);
    else if (symbol == XK_Break) on_key(EXTRA_KEY_BREAK, down);
    else if (symbol == XK_ISO_Left_Tab) on_key(EXTRA_KEY_SHIFT_TAB, down);
  }
  return exposed;
}

bool x11_window_enlarged(unsigned long window_id) {
  if (watch_display == nullptr) return false;
  const WindowStateAtoms atoms = intern_window_state_atoms(watch_display);
  const Atom states[] = {atoms.maximized_vertically, atoms.maximized_horizontally, atoms.full_screen};
  return window_state_holds(watch_display, Window(window_id), states, int(std::size(states)));
}

bool x11_take_window_state_change() {
  const bool changed = window_state_changed;
  window_state_changed = false;
  return changed;
}

bool x11_wait_for_window_events(void* x_display, int timeout_ms) {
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

void x11_wake_window() {
  const uint64_t one = 1;
  if (window_wake_fd >= 0 && write(window_wake_fd, &one, sizeof one) < 0) {
    // Only a counter at its limit fails, and that is still readable.
  }
}

bool x11_last_key_was_enter() {
  const KeySym symbol = looked_up_symbol.load(std::memory_order_relaxed);
  return symbol == NoSymbol || symbol == XK_Return || symbol == XK_KP_Enter;
}

void x11_repeat_as_presses(void* x_display) {
  if (x_display == nullptr) return;
  XkbSetDetectableAutoRepeat(static_cast<Display*>(x_display), True, nullptr);
}
