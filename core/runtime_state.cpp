/*
 * Holds the process-wide flags and the calls that set them: parking, exit, stop, close requests,
 * and the front end's hold, which reuses the pause flag suspended.
 */
#include "core/runtime_state.h"

#include "core/front_end.h"
#include "platform/platform.h"

RuntimeState runtime_state;

namespace {

constexpr uint32_t PARK_SLEEP_MS = 16;

}  // namespace

void park_story_thread() {
  runtime_state.parked_threads.fetch_or(PARKED_STORY);
  while (!runtime_state.exit_requested.load()) platform_sleep_ms(PARK_SLEEP_MS);
  // Even after exit is requested it never returns, so the thread stays parked.
  for (;;) platform_sleep_ms(PARK_SLEEP_MS);
}

void request_exit() {
  runtime_state.exit_requested.store(1);
  platform_wake_waiters(runtime_state.exit_requested);
}

void wake_main_loop() {
  std::atomic<uint32_t>& due = runtime_state.main_loop_due;
  // The relaxed load skips the exchange when already due; only the caller that turns 0 into 1
  // wakes waiters.
  if (due.load(std::memory_order_relaxed) == 0 && due.exchange(1) == 0) platform_wake_waiters(due);
}

void request_stop() {
  runtime_state.stop_requested.store(1);
  wake_main_loop();
}

void on_close_request(int exit_code) {
  int32_t unchosen = EXIT_CODE_OK;
  // A code already chosen, or any close after game_over, leaves exit_code as it was.
  if (runtime_state.game_over.load() == 0) runtime_state.exit_code.compare_exchange_strong(unchosen, exit_code);
  runtime_state.close_requested.store(1);
  wake_main_loop();
}

namespace {

// Whether the player's own pause was on when the front end's hold began.
std::atomic<bool> paused_before_hold{false};

}  // namespace

void hold_game() {
  paused_before_hold.store(runtime_state.suspended.load() != 0);
  runtime_state.suspended.store(1);
  runtime_state.event_pending.store(1);
}

void release_game() {
  // A pause made before the hold stays on.
  if (!paused_before_hold.load()) runtime_state.suspended.store(0);
}

bool game_held() { return runtime_state.suspended.load() != 0; }
