// Start-up, the four threads, the process-wide flags and the ways out.
//
// The first thread runs start_runtime() and then becomes the window thread
// (run_window in display/presentation). start_runtime launches the story
// thread, the timer thread and the main-loop thread; the main-loop thread
// builds frames, synchronises the lock keys and performs the shutdown.
//
// The flags of RuntimeState are single words polled by the other threads;
// only the timer thread waits, on exit_requested (set it with request_exit).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct RuntimeState {
  std::atomic<uint8_t> stop_requested{0};
  std::atomic<uint8_t> exit_requested{0};
  std::atomic<int32_t> event_pending{0};
  std::atomic<int32_t> close_requested{0};
  std::atomic<uint8_t> suspended{0};
  std::atomic<int32_t> parked_threads{0};  // bit 0: story parked; bit 1: timer ended
  std::atomic<int32_t> threads_started{0};
  std::atomic<int32_t> window_created{0};
};

extern RuntimeState runtime_state;

// The folder the program was started from, and the command-line text (the
// arguments after the program's name joined by single spaces).
extern std::string start_directory;
extern std::string command_line_text;

// Everything before the window: tables, working directory, command-line
// text, time base, keyboard, text screen and the three threads.
void start_runtime(int argc, char** argv);

// The folder that holds the executable at `path`: cut at the last '/'.
std::string executable_folder(const std::string& path);

// The arguments after the program's own name, joined by single spaces.
std::string join_arguments(int argc, char** argv);

// The story's way out: closing prompt on row 25, a fresh key, then stop.
[[noreturn]] void end_program();

// The story thread's last call: marks itself parked and sleeps for ever.
[[noreturn]] void park_story_thread();

// Shutdown has begun: sets exit_requested and wakes the timer thread.
void request_exit();

// Window thread: the user asked the window to close.
void on_close_request();

// The thread bodies, exposed for the tests.
void run_main_loop();
void run_timer_thread();

// Story body run by the story thread. Defaults to run_story; a test may point
// it elsewhere before start_runtime to run a scripted story.
extern void (*story_body)();
