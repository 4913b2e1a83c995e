#include "tests/support/runtime_clock.h"

#include "core/runtime_state.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr int THREADS_ON_THE_CLOCK = 2;  // story and main loop

bool timer_idle() {
  return runtime_state.exit_requested.load() == 0 || (runtime_state.parked_threads.load() & PARKED_TIMER) != 0;
}

}  // namespace

void drive_runtime_clock() { fake_clock_drive(THREADS_ON_THE_CLOCK, timer_idle); }
