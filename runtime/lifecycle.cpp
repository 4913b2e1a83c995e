// Start-up, the three started threads, the ways out and the shutdown.
//
// Hand-over between the threads is by the flags of RuntimeState only: each is
// an atomic word, polled with short sleeps; only the idle timer thread waits
// on one (exit_requested) instead of polling it. The shutdown (on the
// main-loop thread) stores exit_requested before event_pending so that the
// story thread, entering statement_hook for the event, already sees the exit
// and parks.
#include "runtime/lifecycle.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "display/presentation.h"
#include "input/key_intake.h"
#include "input/polling.h"
#include "platform/platform.h"
#include "runtime/lifecycle_internal.h"
#include "strings/string_value.h"

std::string start_directory;
std::string command_line_text;

namespace {

// One 16 ms sleep per pass: a 15 ms and a 1 ms sleep would wake the thread
// twice for the same pace.
constexpr uint32_t MAIN_LOOP_PASS_MS = 16;
constexpr uint32_t SHUTDOWN_POLL_MS = 16;
constexpr uint32_t END_KEY_POLL_MS = 100;

constexpr int32_t ALL_PARKED = PARKED_STORY | PARKED_TIMER;

constexpr int32_t DIVISION_BY_ZERO = 11;

constexpr std::string_view CLOSING_PROMPT = "Press any key to continue";

void on_divide_by_zero() { raise_error(DIVISION_BY_ZERO); }

void run_story_thread(StoryEntry story) {
  platform_name_this_thread("story");
  // The x87 unit already runs with a 64-bit mantissa on x86-64 Linux (control
  // word 0x037F), so the precision needs no setting here.
  platform_catch_divide_by_zero(on_divide_by_zero);
  story();
  // The story proper never comes back; a body that does has simply reached
  // its end, which ends the program like the story's own quit.
  end_program();
}

// The shutdown: everyone stops, then the process ends, with 0 unless a
// run-time error ended the program.
[[noreturn]] void shut_down() {
  request_exit();
  runtime_state.event_pending.store(1);
  wake_input_waits();  // a story thread asleep in a key wait comes to park
  while (runtime_state.parked_threads.load() != ALL_PARKED) platform_sleep_ms(SHUTDOWN_POLL_MS);
  // No files are ever open, so there is nothing to close.
  platform_exit_process(runtime_state.exit_code.load());
}

// One poll of the key buffer: whether a key was waiting (it is consumed).
bool take_key() {
  const uint32_t mark = temporaries_mark();
  const bool got = read_key()->length != 0;
  release_temporaries(mark);
  return got;
}

}  // namespace

std::string executable_folder(const std::string& path) {
  const size_t mark = path.rfind('/');
  if (mark == std::string::npos) return path;
  // A program in the root folder lives in "/", not in "".
  if (mark == 0) return "/";
  return path.substr(0, mark);
}

std::string join_arguments(int argc, char** argv) {
  std::string text;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) text += ' ';
    text += argv[index];
  }
  return text;
}

void start_runtime(int argc, char** argv, StoryEntry story) {
  // Before the keyboard opens its X connections.
  platform_prepare_display();
  // The runtime's tables for key traps, timed events, devices and fonts are
  // empty in this program and need no set-up of their own.
  reset_frame_ring();

  std::error_code failure;
  start_directory = std::filesystem::current_path(failure).string();
  const std::string executable = platform_executable_path();
  if (!executable.empty()) platform_change_directory(executable_folder(executable));

  command_line_text = join_arguments(argc, argv);
  init_timer_base();
  init_keyboard();
  window_key_hooks = {on_character_key, on_special_key, on_extra_key, on_focus_change};
  init_text_console();

  // Default stacks; Linux threads have no priority to set.
  std::thread(run_story_thread, story).detach();
  std::thread(run_timer_thread).detach();
  runtime_state.threads_started.store(1);
  std::thread(run_main_loop).detach();
}

void run_main_loop() {
  platform_name_this_thread("main loop");
  int odd = 0;
  for (;;) {
    if (runtime_state.close_requested.load()) break;
    platform_sleep_ms(MAIN_LOOP_PASS_MS);
    if (runtime_state.stop_requested.load()) break;
    odd ^= 1;
    if (odd) {
      if (auto_display.load() != 0) build_frame();
      frame_count.fetch_add(1);
    } else {
      sync_lock_keys();
    }
  }
  shut_down();
}

void run_timer_thread() {
  platform_name_this_thread("timer");
  // No timed events are ever defined, so every scan of the table would find
  // none: the thread only waits for the shutdown, without waking up (a tick
  // cost about a percent of a core at 1 ms, a few tenths at 16 ms).
  runtime_state.exit_requested.wait(0);
  runtime_state.parked_threads.fetch_or(PARKED_TIMER);
}

void end_program() {
  // No files are ever open, so there is nothing to close.
  use_display_page();
  const int32_t rows = screen_height();
  set_print_window(rows, rows);
  // In a one-row print window the line end scrolls that row: row 25 is blanked.
  print_text(std::string_view(), true);
  print_text(CLOSING_PROMPT, false);

  // Keys typed before the prompt do not answer it.
  while (take_key()) platform_sleep_ms(0);

  auto_display.store(1);
  do {
    platform_sleep_ms(END_KEY_POLL_MS);
    if (runtime_state.exit_requested.load()) park_story_thread();
  } while (!take_key());

  runtime_state.stop_requested.store(1);
  park_story_thread();
}
