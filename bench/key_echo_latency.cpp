// Key press to echo: how long after a key goes down its letter shows in the
// game's window. Built with the benchmarks; run by tools/measure_input.sh.
//
// Usage: key_echo_latency WINDOW_ID SAMPLES
// The game must be at an empty command line and its window focused. Each
// sample presses a letter through XTEST, then reads the one cell where the
// letter will be echoed until its pixels change. Samples are spaced at
// uneven intervals so that they fall on every phase of the command line's
// passes and the window's redraws. Every 30 letters the line is sent with
// Enter (no command matches it) and the next turn's prompt is found again.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int CELL_WIDTH = 8, CELL_HEIGHT = 16, ROWS = 25;
constexpr int LETTERS_PER_LINE = 30;
constexpr int GIVE_UP_MS = 2000;

using Clock = std::chrono::steady_clock;

Display* display;
Window window;

int window_x = 0, window_y = 0;  // the window's origin on the screen

// The part of a cell that lies on the screen: a window placed partly off the
// screen cannot be read there.
std::vector<unsigned long> read_cell(int row, int column) {
  std::vector<unsigned long> pixels;
  int left = std::max(column * CELL_WIDTH, -window_x);
  int top = std::max(row * CELL_HEIGHT, -window_y);
  int right = (column + 1) * CELL_WIDTH, bottom = (row + 1) * CELL_HEIGHT;
  if (left >= right || top >= bottom) return pixels;
  XImage* image =
      XGetImage(display, window, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < bottom - top; ++y)
    for (int x = 0; x < right - left; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

bool blank(const std::vector<unsigned long>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](unsigned long pixel) { return pixel == 0; });
}

// The prompt is the last row with ink in its first cell (rows below it are
// empty); the countdown row has none there.
int find_prompt_row() {
  for (int row = ROWS - 1; row >= 2; --row)
    if (!blank(read_cell(row, 0))) return row;
  return -1;
}

void tap(KeySym symbol, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
  XFlush(display);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW_ID SAMPLES\n", argv[0]);
    return 2;
  }
  window = Window(std::strtoul(argv[1], nullptr, 0));
  const int samples = std::atoi(argv[2]);
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &window_x, &window_y, &child);
  std::mt19937 random(16);
  std::uniform_int_distribution<int> pause_ms(120, 260);
  std::vector<double> latencies;
  int prompt_row = find_prompt_row();
  int typed = 0;
  for (int sample = 0; sample < samples; ++sample) {
    if (typed == LETTERS_PER_LINE) {
      tap(XK_Return, true);
      tap(XK_Return, false);
      sleep_ms(1500);
      prompt_row = find_prompt_row();
      typed = 0;
    }
    if (prompt_row < 0) {
      std::fprintf(stderr, "no prompt found\n");
      return 1;
    }
    const int column = 2 + typed;  // after "> "
    const std::vector<unsigned long> before = read_cell(prompt_row, column);
    const KeySym letter = XK_a + (sample % 26);
    const Clock::time_point pressed = Clock::now();
    tap(letter, true);
    bool seen = false;
    while (Clock::now() - pressed < std::chrono::milliseconds(GIVE_UP_MS)) {
      if (read_cell(prompt_row, column) != before) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    const double elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    tap(letter, false);
    ++typed;
    if (!seen) {
      std::fprintf(stderr, "sample %d: no echo within %d ms\n", sample, GIVE_UP_MS);
      return 1;
    }
    latencies.push_back(elapsed_ms);
    sleep_ms(pause_ms(random));
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double fraction) { return latencies[size_t(fraction * double(latencies.size() - 1) + 0.5)]; };
  std::printf("key press to echo over %zu keys: median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms\n",
              latencies.size(), at(0.5), at(0.95), latencies.front(), latencies.back());
  XCloseDisplay(display);
  return 0;
}
