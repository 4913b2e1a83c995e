// What freeglut leaves out when it makes the game's window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/platform.h"

void platform_claim_window(void* x_display, unsigned long window_id) {
  if (x_display == nullptr) return;
  // _NET_WM_PID lets a window manager end a game that stopped answering, and
  // lets tools tell this game's window from another game's.
  auto* display = static_cast<Display*>(x_display);
  const long pid = getpid();
  XChangeProperty(display, Window(window_id), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}
