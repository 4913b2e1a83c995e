// The process side of the host contract on Linux: the executable's path, the
// working directory, the exit, the divide-by-zero signal and whether an X
// display can be reached.
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr size_t EXECUTABLE_PATH_BUFFER = 65536;

std::atomic<void (*)()> divide_by_zero_handler{nullptr};
std::atomic<void (*)()> before_exit_hook{nullptr};

// Runs on the faulting thread. Returning would re-run the faulting division,
// so the handler ends the process itself if the callback ever comes back.
void on_floating_point_signal(int) {
  if (void (*handler)() = divide_by_zero_handler.load()) handler();
  _exit(0);
}

}  // namespace

std::string platform_executable_path() {
  std::vector<char> buffer(EXECUTABLE_PATH_BUFFER);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || size_t(length) >= buffer.size()) return {};
  return std::string(buffer.data(), size_t(length));
}

bool platform_change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

void platform_on_exit(void (*before_exit)()) { before_exit_hook.store(before_exit); }

void platform_exit_process(int code) {
  if (void (*before_exit)() = before_exit_hook.exchange(nullptr)) before_exit();
  std::fflush(nullptr);
  _exit(code);
}

void platform_catch_divide_by_zero(void (*on_divide_by_zero)()) {
  divide_by_zero_handler.store(on_divide_by_zero);
  struct sigaction action = {};
  action.sa_handler = on_floating_point_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

bool platform_display_reachable() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}
