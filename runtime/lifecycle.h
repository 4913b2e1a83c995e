// Start-up, the four threads and the story's way out.
//
// The first thread opens the front end (core/front_end.h), runs
// start_runtime() and then becomes the front end's thread (front_end.run).
// start_runtime launches the story thread, the timer thread and the
// main-loop thread; the main-loop thread builds frames when the page changed
// and performs the shutdown. The flags they share are in core/runtime_state.
#pragma once

#include <string>

#include "core/front_end.h"
#include "core/runtime_state.h"
#include "strings/string_value.h"

// The command-line text: the arguments after the program's name joined by
// single spaces. Set by start_runtime.
std::string command_line_text();

// The body of the story thread: the program the runtime runs. It need not
// return; when it does, the program ends as through end_program.
using StoryEntry = void (*)();

// Everything before the front end runs: the front end in `front_end` (its
// restore armed for every way out), tables, working directory, command-line
// text, time base, keyboard, text screen and the three threads, the story
// thread running `story`. The front end is open already.
void start_runtime(int argc, char** argv, StoryEntry story, const FrontEnd& chosen);

// The window title: the story sets it, the front end shows it (game_title
// in core/front_end.h).
void set_window_title(StringValue* title);

// The story's way out: closing prompt on row 25, a fresh key, then stop.
[[noreturn]] void end_program();
