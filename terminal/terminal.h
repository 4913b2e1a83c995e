// The game in a terminal instead of a window: a front end (core/front_end.h)
// that draws the frames' cells through ncurses, hands the terminal's keys to
// the key intake as strokes and shows message boxes as dialogs. Only the
// program entry includes this.
//
// The first thread opens the terminal before start-up and then becomes the
// terminal thread, the window thread's counterpart: it alone calls ncurses.
// It waits for keys at the window's redisplay pace and draws the newest
// frame's cells where they changed.
#pragma once

#include "core/front_end.h"

FrontEnd terminal_front_end();
