// freeglut's keys in the runtime's codes (core/key_codes.h): the window's
// key callbacks translate with these and hand the codes to the key intake.
// The translations are plain functions of the event, tested without a
// window.
#pragma once

#include <cstdint>

#include "window/x11.h"

// A character key as freeglut hands it on: `key` with the GLUT_ACTIVE_*
// modifier bits, and whether the X key was Enter (main or keypad). 0 for a
// key the runtime has no code for never happens: every character is one.
int32_t character_key_code(unsigned char key, int glut_modifiers, bool from_enter_key);

// A special key by freeglut's number; 0 for the keys the game ignores.
int32_t special_key_code(int glut_key);

// A key the watch connection delivers in freeglut's place.
int32_t extra_key_code(ExtraKey key);

// Window thread: hands freeglut's key callbacks to the key intake. After
// the window exists.
void take_window_keys();

// Window thread: a key from the watch connection, to the key intake.
void on_extra_key(ExtraKey key, bool down);
