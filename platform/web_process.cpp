// The process side of the host contract in the browser. A page has no
// process to end: the end of the game is told to the page (Module.onGameEnded
// in the page script, with the exit code and the line, if any), and the
// thread that ended it sleeps for good, so nothing of the game runs on.
// There is no executable path, and no signal: WebAssembly traps on an
// integer division by zero, so the runtime checks its divisors instead.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t LONGEST_LINE = 512;

std::atomic<bool> process_ending{false};
std::atomic<void (*)()> before_exit_hook{nullptr};
// The line told to the page; kept here, since the page reads it later.
char last_line[LONGEST_LINE] = "";
uint32_t never_woken = 0;

[[noreturn]] void sleep_for_good() {
  for (;;) emscripten_futex_wait(&never_woken, 0, 1e12);
}

[[noreturn]] void end_process(int code, const char* line) {
  if (process_ending.exchange(true)) sleep_for_good();
  if (void (*before_exit)() = before_exit_hook.exchange(nullptr)) before_exit();
  if (line != nullptr) {
    std::snprintf(last_line, sizeof last_line, "%s", line);
    std::fprintf(stderr, "%s\n", last_line);
  }
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        if (Module.onGameEnded) Module.onGameEnded($0, UTF8ToString($1));
      },
      code, last_line);
  // The page's own thread cannot sleep: it goes back to the browser and
  // the game's threads, sleeping, never call it again.
  if (emscripten_is_main_browser_thread()) emscripten_exit_with_live_runtime();
  sleep_for_good();
}

}  // namespace

std::string platform_executable_path() { return {}; }

bool platform_change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

void platform_exit_process(int code) { end_process(code, nullptr); }

void platform_exit_with_line(int code, const char* line) { end_process(code, line); }

void platform_skip_leak_check_on_this_thread() {}

void platform_name_this_thread(const char* name) { emscripten_set_thread_name(pthread_self(), name); }

void platform_on_exit(void (*before_exit)()) { before_exit_hook.store(before_exit); }

// No signals for writes here: nothing to ignore.
void platform_ignore_write_signals() {}

// Divisions by zero are checked where they are made (divide_checked).
void platform_catch_divide_by_zero(void (*)()) {}
