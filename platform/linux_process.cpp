// The process side of the host contract on Linux: the executable's path, the
// working directory, the exit and the divide-by-zero signal.
//
// One way out. Every end of the process comes through end_process, which
// lets the first caller end it with _exit and stops every later one where it
// is: when the X server goes away, the window thread (in freeglut's event
// poll), the lamp watcher (on the key-state connection) and a thread in a
// message box all meet the loss at once, and none of them may run exit
// handlers or static destructors under the feet of the others.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/leak_check.h"
#include "platform/platform.h"

namespace {

constexpr size_t EXECUTABLE_PATH_BUFFER = 65536;

std::atomic<void (*)()> divide_by_zero_handler{nullptr};
std::atomic<bool> process_ending{false};
std::atomic<void (*)()> before_exit_hook{nullptr};

[[noreturn]] void end_process(int code, const char* line) {
  if (process_ending.exchange(true)) {
    // Another thread is ending the process; it does not need this one.
    for (;;) pause();
  }
  // The front end gives back what it holds first (a terminal's modes and
  // screen), so the line below lands on a usable terminal.
  if (void (*before_exit)() = before_exit_hook.exchange(nullptr)) before_exit();
  if (line != nullptr) {
    // write(2): no lock and no allocation, whatever state stdio is in.
    ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
    written = write(STDERR_FILENO, "\n", 1);
    (void)written;
  }
  std::fflush(nullptr);
  check_leaks_now();
  _exit(code);
}

// Runs on the faulting thread. Returning would re-run the faulting division,
// so the handler ends the process itself if the callback ever comes back.
void on_floating_point_signal(int) {
  if (void (*handler)() = divide_by_zero_handler.load()) handler();
  end_process(EXIT_CODE_RUNTIME_ERROR, nullptr);
}

}  // namespace

std::string platform_executable_path() {
  std::vector<char> buffer(EXECUTABLE_PATH_BUFFER);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || size_t(length) >= buffer.size()) return {};
  return std::string(buffer.data(), size_t(length));
}

bool platform_change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

void platform_exit_process(int code) { end_process(code, nullptr); }

void platform_exit_with_line(int code, const char* line) { end_process(code, line); }

void platform_skip_leak_check_on_this_thread() {
#ifdef NIGHTLEDGER_LEAK_CHECK
  __lsan_disable();
#endif
}

void platform_name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

void platform_on_exit(void (*before_exit)()) { before_exit_hook.store(before_exit); }

void platform_ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void platform_catch_divide_by_zero(void (*on_divide_by_zero)()) {
  divide_by_zero_handler.store(on_divide_by_zero);
  struct sigaction action = {};
  action.sa_handler = on_floating_point_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}
