// Pieces of the start-up and the thread bodies, private to
// runtime/lifecycle.cpp and its tests.
#pragma once

#include <string>

// The folder that holds the executable at `path`: cut at the last '/'.
std::string executable_folder(const std::string& path);

// The arguments after the program's own name, joined by single spaces.
std::string join_arguments(int argc, char** argv);

// The bodies of the main-loop thread and the timer thread.
void run_main_loop();
void run_timer_thread();
