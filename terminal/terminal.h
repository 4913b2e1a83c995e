// The game in a terminal instead of a window: the display page's cells drawn
// through ncurses, the terminal's keys into the key intake, message boxes as
// dialogs. Only the program entry includes this.
//
// The first thread opens the terminal before start-up and then becomes the
// terminal thread, the window thread's counterpart: it alone calls ncurses.
// It waits for keys at the window's redisplay pace, hands them to the key
// intake, and draws the newest frame's cells where they changed.
#pragma once

// Takes the terminal: checks that standard input and output are one, sets
// ncurses up, installs the message-box dialogs, keeps the platform off the
// X display and arms the restore on every way out. On failure prints a
// one-line error and ends the process with EXIT_CODE_DISPLAY.
void open_terminal();

// After start_runtime: the terminal thread's loop. Never returns; the
// process ends through the runtime's shutdown.
[[noreturn]] void run_terminal();
