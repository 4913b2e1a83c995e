// Close click to the end of the game: how long after the window is asked to
// close (WM_DELETE_WINDOW, as a window manager sends it) the game's process
// has ended. Built with the benchmarks; run by tools/measure_input.sh.
//
// Usage: close_latency WINDOW_ID PID
// The process has ended once it is gone or a zombie its parent has not yet
// waited for.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int GIVE_UP_MS = 10000;

using Clock = std::chrono::steady_clock;

bool process_ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state follows the command name, which is in parentheses.
  const size_t after_name = line.rfind(')');
  if (after_name == std::string::npos || after_name + 2 >= line.size()) return true;
  const char state = line[after_name + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW_ID PID\n", argv[0]);
    return 2;
  }
  const Window window = Window(std::strtoul(argv[1], nullptr, 0));
  const long pid = std::strtol(argv[2], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Clock::time_point asked = Clock::now();
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  while (!process_ended(pid)) {
    if (Clock::now() - asked > std::chrono::milliseconds(GIVE_UP_MS)) {
      std::fprintf(stderr, "the game did not end within %d ms of the close request\n", GIVE_UP_MS);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  std::printf("close request to the end of the game: %.1f ms\n", elapsed_ms);
  XCloseDisplay(display);
  return 0;
}
