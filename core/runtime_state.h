// The process-wide flags every thread polls, and the ways a thread leaves:
// the story thread parks, the shutdown is requested, the window asks to close.
//
// The flags are single atomic words polled by the other threads; the timer
// thread waits on exit_requested (set it with request_exit), the main loop
// on main_loop_due (set it with wake_main_loop).
#pragma once

#include <atomic>
#include <cstdint>

struct RuntimeState {
  std::atomic<uint8_t> stop_requested{0};
  // A whole word: the timer thread sleeps on it (platform_wait_until_changed).
  std::atomic<uint32_t> exit_requested{0};
  std::atomic<int32_t> event_pending{0};
  std::atomic<int32_t> close_requested{0};
  std::atomic<uint8_t> suspended{0};
  std::atomic<int32_t> parked_threads{0};  // PARKED_STORY | PARKED_TIMER
  std::atomic<int32_t> threads_started{0};
  // The shutdown's exit code: EXIT_CODE_OK, or EXIT_CODE_RUNTIME_ERROR when
  // the player declined to go on after a run-time error. Stored before
  // stop_requested.
  std::atomic<int32_t> exit_code{0};
  // 1 once the game has ended and only its closing prompt waits (story
  // thread): a close then is the player's own end, whatever ended it.
  std::atomic<uint8_t> game_over{0};
  // 1 when the main loop has something to do: the display page changed, a
  // frame was asked for, or the run is to end. It sleeps while this is 0.
  std::atomic<uint32_t> main_loop_due{0};
};

extern RuntimeState runtime_state;

// Bits of parked_threads.
constexpr int32_t PARKED_STORY = 1;
constexpr int32_t PARKED_TIMER = 2;

// The story thread's last call: marks itself parked and sleeps for ever.
[[noreturn]] void park_story_thread();

// Shutdown has begun: sets exit_requested and wakes the timer thread.
void request_exit();

// Any thread: the main loop has something to do (see main_loop_due). Cheap
// when it is already awake: one load.
void wake_main_loop();

// Any thread: the run is to end (Break, the story's end, a declined error):
// sets stop_requested and wakes the main loop, which shuts down.
void request_stop();
