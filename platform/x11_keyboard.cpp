// Key state and the keys freeglut does not deliver, read from X.
//
// Two connections of our own, each used by one thread at a time:
// - the state connection answers "is this key down / is this lock on" for
//   start-up and the main-loop thread (kept behind a mutex);
// - the watch connection selects key presses and releases on the game's
//   window, so Pause, Break (Ctrl+Pause) and Shift+Tab, which freeglut drops,
//   still reach the key layer, and the focus changes, so keys let go while
//   the window had no focus are let go in the game too, and its property
//   changes, so a window manager's maximising is seen. Only the window
//   thread uses it.
// With no display both report nothing held and nothing pressed.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <iterator>
#include <mutex>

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
// Key codes of the latest press and release the watch connection has seen,
// queued or taken; 0 for none.
unsigned int latest_press = 0, latest_release = 0;

// Never matches: a look at every queued event that takes none of them.
Bool note_key_event(Display*, XEvent* event, XPointer) {
  if (event->type == KeyPress) latest_press = event->xkey.keycode;
  else if (event->type == KeyRelease) latest_release = event->xkey.keycode;
  return False;
}

}  // namespace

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
  return (keys[code / 8] >> (code % 8)) & 1;
}

bool platform_lock_on(PlatformKey key) {
  std::lock_guard lock(state_lock);
  Display* display = open_state_display();
  const KeySymbol* entry = key_symbol(key);
  if (display == nullptr || entry == nullptr || entry->indicator == nullptr) return false;
  const int index = indicator_indices[entry - KEY_SYMBOLS];
  if (index >= 0) {
    read_state_events(display);
    return (indicator_state >> index) & 1;
  }
  // No such lamp: look at the locked modifier the lock key drives.
  unsigned int mask = XkbKeysymToModifiers(display, entry->symbol);
  XkbStateRec state{};
  if (mask == 0 || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
  return (state.locked_mods & mask) != 0;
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
    note_key_event(watch_display, &event, nullptr);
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

bool platform_take_window_state_change() {
  const bool changed = window_state_changed;
  window_state_changed = false;
  return changed;
}

bool platform_last_key_was_enter(bool down) {
  if (watch_display == nullptr) return true;
  // The server sent the event to both connections at once; a round trip
  // makes sure this one holds it too.
  XSync(watch_display, False);
  XEvent unused;
  XCheckIfEvent(watch_display, &unused, note_key_event, nullptr);
  const unsigned int latest = down ? latest_press : latest_release;
  if (latest == 0) return true;
  return latest == XKeysymToKeycode(watch_display, XK_Return) || latest == XKeysymToKeycode(watch_display, XK_KP_Enter);
}

void platform_repeat_as_presses(void* x_display) {
  if (x_display == nullptr) return;
  XkbSetDetectableAutoRepeat(static_cast<Display*>(x_display), True, nullptr);
}
