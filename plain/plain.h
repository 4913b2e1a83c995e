// The game as plain lines of text (--plain): a front end (core/front_end.h)
// that writes what is new on the page as UTF-8 lines on standard output
// whenever the game waits for the player, and reads one line of standard
// input for each such wait. For screen readers, braille displays and
// scripts; needs no display and no terminal. Only the program entry
// includes this.
//
// The first thread becomes the plain thread: it alone reads standard input
// and writes standard output. It sleeps in poll() until the game waits, a
// line comes, or the time left passes a threshold.
#pragma once

#include "core/front_end.h"

// Lines longer than `width` columns are wrapped at word boundaries (for a
// braille display); 0 leaves them whole.
FrontEnd plain_front_end(int width = 0);
