// Giving the terminal back, on every way out: the modes it had, a visible
// cursor, plain attributes and the screen it showed before the game.
//
// The regular ways out (endings, END, Break, run-time errors) all pass
// through platform_exit_process, whose hook asks the terminal thread to end
// ncurses properly and waits for it. Signals that end the process (SIGINT,
// SIGTERM, SIGHUP, SIGUSR1, SIGALRM, the real-time ones...) and crashes
// restore the modes and write the
// terminal's reset sequences directly, which is safe inside a handler, then
// let the signal take its usual course.
#pragma once

// Before ncurses takes the terminal: the one line to end with when TERM is
// unset, unknown to terminfo, or names a terminal without cursor addressing
// (dumb, hard copy); null when the terminal will do.
const char* terminal_type_shortfall();

// Before ncurses takes the terminal: the modes to give back.
void remember_terminal_modes();

// Once ncurses has the terminal: the sequences that undo what it set up
// (attributes, cursor, keypad mode, alternate screen), from terminfo; then
// the signal handlers.
void arm_terminal_restore();

// Async-signal-safe: the remembered modes and the reset sequences, at once,
// from any thread, never waiting on the terminal (what it cannot take at
// once is dropped). Does nothing before arm_terminal_restore.
void restore_terminal_at_once();

// ncurses has given the terminal back itself: nothing is left to restore.
void disarm_terminal_restore();
