// The browser page as a front end: the page's canvas shows the frames as
// the window does, a live region says what plain mode writes, message boxes
// are the page's dialog. app/web_main.cpp picks it.
#pragma once

#include "core/front_end.h"

FrontEnd web_front_end();
