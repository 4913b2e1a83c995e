// The runtime's own threads on the driven clock of the fake platform.
#pragma once

#include <cstdint>

// Drives the clock (fake_clock_drive) for start_runtime's threads: it moves
// once the story and main-loop threads are both blocked in the platform and
// the timer thread, which waits on exit_requested outside the platform, is
// idle: still waiting (no exit asked yet) or ended.
void drive_runtime_clock();

// The story thread's side of the runtime as at start-up, with no thread of
// its own running, on the manual clock reading clock_ms: the time base at
// noon, no error pending, the keyboard with nothing held, the text screen
// and the frame ring.
void reset_story_side(uint64_t clock_ms);
