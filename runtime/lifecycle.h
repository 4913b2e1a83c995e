// Start-up, the four threads and the story's way out.
//
// The first thread runs start_runtime() and then becomes the window thread
// (run_window in display/presentation). start_runtime launches the story
// thread, the timer thread and the main-loop thread; the main-loop thread
// builds frames, synchronises the lock keys and performs the shutdown. The
// flags they share are in core/runtime_state.
#pragma once

#include <string>

#include "core/runtime_state.h"

// The folder the program was started from, and the command-line text (the
// arguments after the program's name joined by single spaces).
extern std::string start_directory;
extern std::string command_line_text;

// Everything before the window: tables, working directory, command-line
// text, time base, keyboard, text screen and the three threads.
void start_runtime(int argc, char** argv);

// The story's way out: closing prompt on row 25, a fresh key, then stop.
[[noreturn]] void end_program();

// Story body run by the story thread. Defaults to run_story; a test may point
// it elsewhere before start_runtime to run a scripted story.
extern void (*story_body)();
