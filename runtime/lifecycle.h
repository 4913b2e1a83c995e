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

// The body of the story thread: the program the runtime runs. It need not
// return; when it does, the program ends as through end_program.
using StoryEntry = void (*)();

// Everything before the window: tables, working directory, command-line
// text, time base, keyboard, the window's key hooks, text screen and the
// three threads, the story thread running `story`.
void start_runtime(int argc, char** argv, StoryEntry story);

// The story's way out: closing prompt on row 25, a fresh key, then stop.
[[noreturn]] void end_program();
