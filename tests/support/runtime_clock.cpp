/*
 * Ties the tests to the runtime's threads on the driven clock, and resets the story thread's state
 * on the manual clock.
 */
#include "tests/support/runtime_clock.h"

#include "console/text_screen.h"
#include "core/errors.h"
#include "core/errors_internal.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "input/polling_internal.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr int THREADS_ON_THE_CLOCK = 2;  // story and main loop

// The clock may move only while no exit has been asked or once the timer thread has parked.
bool timer_idle() {
  return runtime_state.exit_requested.load() == 0 || (runtime_state.parked_threads.load() & PARKED_TIMER) != 0;
}

}  // namespace

void drive_runtime_clock() { fake_clock_drive(THREADS_ON_THE_CLOCK, timer_idle); }

void reset_story_side(uint64_t clock_ms) {
  // Manual mode comes first, so the clock reading set next stands still.
  fake_clock_use_real_time(false);
  fake_clock_set_ms(clock_ms);
  base_clock = 0;
  // 43200000 ms is 12 hours, so the day's time base starts at noon.
  base_day_ms = 43200000;
  last_pass_ms = 0;
  error_state.pending_error = 0;
  held_keys.clear();
  init_keyboard();
  init_text_console();
  reset_frame_ring();
}
