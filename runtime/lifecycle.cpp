// Start-up, the three started threads, the ways out and the shutdown.
//
// Hand-over between the threads is by the flags of RuntimeState only: each is
// an atomic word, polled with short sleeps; only the idle timer thread waits
// on one (exit_requested) instead of polling it. The shutdown (on the
// main-loop thread) stores exit_requested before event_pending so that the
// story thread, entering statement_hook for the event, already sees the exit
// and parks.
#include "runtime/lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "display/transcript.h"
#include "input/command_line.h"
#include "input/key_intake.h"
#include "input/polling.h"
#include "platform/platform.h"
#include "runtime/lifecycle_internal.h"
#include "strings/string_value.h"

namespace {

// Written before the story thread starts, read only after.
std::string command_line;

std::mutex title_lock;
std::string title = "Untitled";

}  // namespace

namespace {

// Frames are built at most once a pass, as a 32 ms pace always showed them.
constexpr uint64_t FRAME_PACE_MS = FRAME_PASS_MS;
// With nothing due the main loop still looks at its flags this often: a
// safety net only, every change wakes it.
constexpr uint32_t MAIN_LOOP_IDLE_MS = 60000;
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
  // The transcript is the only file the game keeps open.
  finish_transcript();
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

void start_runtime(int argc, char** argv, StoryEntry story, const FrontEnd& chosen) {
  front_end = chosen;
  platform_on_exit(front_end.restore);
  // The runtime's tables for key traps, timed events, devices and fonts are
  // empty in this program and need no set-up of their own.
  reset_frame_ring();

  const std::string executable = platform_executable_path();
  if (!executable.empty()) platform_change_directory(executable_folder(executable));

  command_line = join_arguments(argc, argv);
  init_timer_base();
  init_keyboard();
  init_text_console();

  // Default stacks; Linux threads have no priority to set. The game cannot
  // run without any of its threads: one the system refuses (no memory for
  // its stack, no thread left to the user) ends it with one line.
  try {
    std::thread(run_story_thread, story).detach();
    std::thread(run_timer_thread).detach();
    runtime_state.threads_started.store(1);
    std::thread(run_main_loop).detach();
  } catch (const std::system_error& refusal) {
    char line[256];
    std::snprintf(line, sizeof line, "nightledger: the system refused the game a thread (%s)", refusal.what());
    platform_exit_with_line(EXIT_CODE_DISPLAY, line);
  }
}

void run_main_loop() {
  platform_name_this_thread("main loop");
  RuntimeState& state = runtime_state;
  uint64_t last_frame_ms = 0;
  uint64_t blink_flip_ms = 0;  // when the blink phase next changes the picture; 0 never
  for (;;) {
    if (state.close_requested.load() || state.stop_requested.load()) break;
    const uint64_t now = platform_clock_ms();
    const bool flip_due = blink_flip_ms != 0 && now >= blink_flip_ms;
    if (state.main_loop_due.load() == 0 && !flip_due) {
      const uint64_t wait = blink_flip_ms != 0 ? blink_flip_ms - now : MAIN_LOOP_IDLE_MS;
      platform_wait_while_equal(state.main_loop_due, 0, uint32_t(std::min<uint64_t>(wait, MAIN_LOOP_IDLE_MS)));
      continue;
    }
    // A burst of prints is shown a pace apart, not once per print.
    if (now < last_frame_ms + FRAME_PACE_MS) {
      platform_sleep_ms(uint32_t(last_frame_ms + FRAME_PACE_MS - now));
      continue;
    }
    state.main_loop_due.store(0);
    blink_flip_ms = 0;
    if (auto_display_mode() != 0) {
      blink_flip_ms = build_frame();
      last_frame_ms = platform_clock_ms();
    }
  }
  shut_down();
}

void run_timer_thread() {
  platform_name_this_thread("timer");
  // No timed events are ever defined, so every scan of the table would find
  // none: the thread only waits for the shutdown, without waking up (a tick
  // cost about a percent of a core at 1 ms, a few tenths at 16 ms).
  while (runtime_state.exit_requested.load() == 0) platform_wait_until_changed(runtime_state.exit_requested, 0);
  runtime_state.parked_threads.fetch_or(PARKED_TIMER);
}

void end_program() {
  runtime_state.game_over.store(1);
  use_display_page();
  const int32_t rows = screen_height();
  set_print_window(rows, rows);
  // In a one-row print window the line end scrolls that row: row 25 is blanked.
  print_text(std::string_view(), true);
  set_print_kind(ROW_KEY_PROMPT);
  print_text(CLOSING_PROMPT, false);
  set_print_kind(ROW_TEXT);

  // Keys typed before the prompt do not answer it.
  while (take_key()) platform_sleep_ms(0);

  enable_auto_display();
  end_countdown();
  announce_input_wait(INPUT_WAIT_KEY);
  do {
    platform_sleep_ms(END_KEY_POLL_MS);
    if (runtime_state.exit_requested.load()) park_story_thread();
  } while (!take_key());

  request_stop();
  park_story_thread();
}

void set_window_title(StringValue* value) {
  if (error_pending()) return;
  {
    std::lock_guard lock(title_lock);
    title.assign(value && value->bytes ? reinterpret_cast<const char*>(value->bytes) : "",
                 value ? size_t(value->length) : 0);
    // The title is zero-terminated for the window system: it ends at a zero byte.
    title.resize(std::strlen(title.c_str()));
  }
  if (front_end.title_changed) front_end.title_changed();
}

std::string game_title() {
  std::lock_guard lock(title_lock);
  return title;
}

std::string command_line_text() { return command_line; }
