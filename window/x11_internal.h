// What the X files of the window share among themselves, in Xlib's types.
#pragma once

#include <X11/Xlib.h>

// _NET_WM_STATE and the states of it the window cares about, interned on
// one connection (atoms are the server's, the same on every connection).
struct WindowStateAtoms {
  Atom state;
  Atom maximized_vertically, maximized_horizontally, full_screen;
};
WindowStateAtoms intern_window_state_atoms(Display* display);
