// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "runtime/lifecycle.h"
#include "story/story.h"
RuntimeState runtime_state;
std::string start_directory, command_line_text;
void (*story_body)() = run_story;
void start_runtime(int, char**) { NOT_BUILT; }
std::string executable_folder(const std::string&) { NOT_BUILT; }
std::string join_arguments(int, char**) { NOT_BUILT; }
void end_program() { NOT_BUILT; }
void park_story_thread() { NOT_BUILT; }
void on_close_request() { NOT_BUILT; }
void run_main_loop() { NOT_BUILT; }
void run_timer_thread() { NOT_BUILT; }
