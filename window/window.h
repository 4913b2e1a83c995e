// The window front end: the game in an X window through freeglut and GL,
// message boxes through SDL. Every X, GL, GLUT, GLEW and SDL include of the
// program is in this folder; app/ includes this header alone.
#pragma once

#include "core/front_end.h"

// The window's FrontEnd record, every entry filled.
FrontEnd window_front_end();
