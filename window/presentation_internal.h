// The window's presentation records. Private to window/ and its tests;
// window thread only (the key callbacks that step full screen run there).
#pragma once

#include "window/presentation.h"

extern FullScreenState full_screen_state;  // defined in window/destination.cpp
extern PresentState present_state;         // defined in window/destination.cpp
