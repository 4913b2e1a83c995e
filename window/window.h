// The window front end: the game in an X window through freeglut and GL,
// message boxes through SDL. Every X, GL, GLUT, GLEW and SDL include of the
// program is in this folder; app/ includes this header alone.
#pragma once

#include "core/front_end.h"

// The window's FrontEnd record, every entry filled. window_scale: each text
// pixel is that many window pixels square (1 to 8); 0 takes it from the
// screen's dots per inch.
FrontEnd window_front_end(int window_scale = 0);
