// The window shows exactly the frames the builder makes: the real program's
// window, read back pixel by pixel, against a frame built in this process
// from the same story screen; and a window resized by someone else comes
// back to the frame size.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/text_screen.h"
#include "display/frame_builder.h"
#include "display/text_raster.h"
#include "input/key_intake.h"
#include "input/polling.h"
#include "runtime/lifecycle.h"
#include "story/story.h"
#include "story/story_data.h"
#include "tests/support/fake_platform.h"
#include "tests/window/window_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Row `row` (1-based) of the display page as characters.
std::string screen_row_text(int row) {
  std::string text;
  for (int column = 1; column <= SCREEN_COLUMNS; ++column)
    text += char(screen_cell(display_screen(), row, column).character);
  return text;
}

bool introduction_on(const std::vector<std::string>& rows) {
  std::string last;
  for (const std::string_view line : INTRODUCTION)
    if (!line.empty()) last = line;
  for (const std::string& row : rows)
    if (row.compare(0, last.size(), last) == 0) return true;
  return false;
}

// The opening screen as this process draws it with the program's own code:
// the real story prints into the real text screen, the frame builder turns
// it into a frame, taken the way the window's display callback takes it,
// and the window's raster turns that into pixels.
std::vector<uint32_t> opening_frame_built_here() {
  fake_clock_use_real_time(true);
  init_keyboard();
  init_text_console();
  std::thread(run_story).detach();
  std::vector<std::string> rows;
  const bool shown = eventually([&] {
    rows.clear();
    for (int row = 1; row <= SCREEN_ROWS; ++row) rows.push_back(screen_row_text(row));
    return introduction_on(rows);
  });
  EXPECT_TRUE(shown);
  build_frame();
  // The story waits for a key: send it to its rest, as the shutdown does,
  // and wait until it is there, so that nothing touches the screen while
  // the test program ends.
  runtime_state.exit_requested = 1;
  runtime_state.event_pending = 1;
  wake_input_waits();
  EXPECT_TRUE(eventually([] { return (runtime_state.parked_threads.load() & 1) != 0; }));
  const Frame* frame = take_newest_frame();
  if (frame == nullptr) return {};
  TextRaster raster;
  draw_whole_frame(raster, *frame);
  std::vector<uint32_t> pixels = raster.pixels;
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;  // the window has no alpha
  return pixels;
}

class WindowDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start_game_window(game));
    // With no window manager the window is created at (-1, -1), partly off
    // the screen, where it cannot be read back; place it as a manager would.
    // freeglut may still apply its own first placement after ours, so move
    // until the window stays readable.
    ASSERT_TRUE(eventually([&] {
      xdotool("windowmove --sync", "0 0");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return capture_window(game.window).width == 640;
    })) << "the window could not be placed on the screen";
  }

  void TearDown() override { stop_game(game); }

  int xdotool(const std::string& command, const std::string& arguments) {
    return std::system(("xdotool " + command + " " + std::to_string(game.window) + " " + arguments).c_str());
  }

  // The X screen's size, which full screen takes.
  static void screen_size(int* width, int* height) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
  }

  // Without a window manager the full-screen window may sit a pixel off the
  // screen, where it cannot be read back: place it as SetUp does.
  bool place_on_screen(int screen_width) {
    return eventually([&] {
      xdotool("windowmove --sync", "0 0");
      return capture_window(game.window).width == screen_width;
    });
  }

  bool window_is(int width, int height) {
    int now_width = 0, now_height = 0;
    window_size(game.window, &now_width, &now_height);
    return now_width == width && now_height == height;
  }

  RunningGame game;
};

TEST_F(WindowDisplay, WindowShowsTheBuiltFramePixelForPixel) {
  ASSERT_TRUE(eventually([&] { return introduction_on(read_screen(capture_window(game.window))); }));
  const WindowImage image = capture_window(game.window);
  const std::vector<uint32_t> expected = opening_frame_built_here();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  ASSERT_EQ(expected.size(), image.pixels.size());
  int differing = 0, first = -1;
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != image.pixels[i]) {
      if (first < 0) first = int(i);
      ++differing;
    }
  EXPECT_EQ(differing, 0) << "first at x " << first % 640 << ", y " << first / 640 << ": window " << std::hex
                          << image.pixels[size_t(first)] << ", built " << expected[size_t(first)];
}

TEST_F(WindowDisplay, ResizedWindowComesBackToTheFrameSize) {
  ASSERT_TRUE(eventually([&] { return introduction_on(read_screen(capture_window(game.window))); }));
  const WindowImage before = capture_window(game.window);
  // The game may snap back before a size query could see the new size, so
  // the sizes the window takes are followed through its configure events.
  ConfigureWatch* watch = watch_configure(game.window);
  ASSERT_NE(watch, nullptr);
  ASSERT_EQ(xdotool("windowsize", "1000 700"), 0);
  bool resized = false, back = false;
  eventually(
      [&] {
        int width = 0, height = 0;
        while (next_configure(watch, &width, &height)) {
          if (width == 1000 && height == 700) resized = true;
          if (resized && width == 640 && height == 400) back = true;
        }
        return back;
      },
      3000);
  end_configure_watch(watch);
  ASSERT_TRUE(resized) << "the resize did not happen";
  EXPECT_TRUE(back) << "the window did not come back to 640 x 400";
  EXPECT_TRUE(window_is(640, 400));
  // And the picture is the same as before.
  EXPECT_TRUE(eventually([&] { return capture_window(game.window).pixels == before.pixels; }, 3000));
}

// In full screen a change of a few rows is drawn as the scaled band of the
// window it covers. Each band drawn must leave the window exactly as a whole
// redraw of the same screen would: a letter is typed, then the window is
// unmapped and mapped, which draws it whole. Only the countdown, rows 1 to 3,
// moves meanwhile; rows below are compared. Stretched with nearest
// filtering, then square pixels (bars above and below) with smoothing.
TEST_F(WindowDisplay, BandsLeaveTheWindowAsAWholeRedrawWould) {
  focus_window(game.window);
  ASSERT_TRUE(press_until(game.window, "1", "Episode Sixteen:"));
  ASSERT_TRUE(eventually([&] { return countdown_on(read_screen(capture_window(game.window))); }));
  int screen_width = 0, screen_height = 0;
  ASSERT_NO_FATAL_FAILURE(screen_size(&screen_width, &screen_height));
  // The window below frame row 48 (the end of the countdown's rows), which
  // holds still while the countdown runs: in the window, and full screen in
  // both shapes, stretched and square pixels centred between bars (on a
  // screen wider than 16:10 there are no bars above).
  struct Shape {
    int width, height, below_countdown;
  };
  const Shape windowed{640, 400, 48};
  const double square_height = std::min(double(screen_height), screen_width / 1.6);
  const Shape full_screen{screen_width, screen_height,
                          int(std::ceil(std::max(48 * double(screen_height) / 400,
                                                 (screen_height - square_height) / 2 + 48 * square_height / 400))) +
                              4};
  // That part of the window, once it holds still (and is not black).
  const auto settled = [&](const Shape& shape, std::vector<uint32_t>* region) {
    std::vector<uint32_t> last;
    return eventually([&] {
      const WindowImage image = capture_window(game.window);
      if (image.width != shape.width || image.height != shape.height) return false;
      std::vector<uint32_t> now(image.pixels.begin() + ptrdiff_t(shape.below_countdown) * image.width,
                                image.pixels.end());
      const bool still = now == last && std::any_of(now.begin(), now.end(), [](uint32_t pixel) { return pixel != 0; });
      last = std::move(now);
      if (still) *region = last;
      return still;
    });
  };
  // Mapped again, the window is exposed and drawn whole. Unmapped, it lost
  // the focus, which the next keys need.
  const auto redraw_whole = [&](const Shape& shape) {
    ASSERT_EQ(xdotool("windowunmap --sync", ""), 0);
    ASSERT_EQ(xdotool("windowmap --sync", ""), 0);
    ASSERT_TRUE(place_on_screen(shape.width));
    focus_window(game.window);
  };
  // A typed letter is echoed as a small rectangle of the window.
  const auto check_band = [&](const Shape& shape, const char* letter) {
    std::vector<uint32_t> before, banded, redrawn;
    ASSERT_TRUE(place_on_screen(shape.width));
    ASSERT_TRUE(settled(shape, &before));
    type_text(letter);
    ASSERT_TRUE(eventually([&] { return settled(shape, &banded) && banded != before; })) << "no echo of " << letter;
    redraw_whole(shape);
    ASSERT_TRUE(settled(shape, &redrawn));
    size_t differing = 0;
    for (size_t i = 0; i < redrawn.size(); ++i) differing += redrawn[i] != banded[i];
    EXPECT_EQ(differing, 0u) << "pixels the band left unlike a whole redraw, after " << letter;
  };

  check_band(windowed, "v");
  press_keys("alt+Return");  // full screen, stretched
  check_band(full_screen, "w");
  press_keys("alt+Return");  // smoothed
  press_keys("alt+Return");  // square pixels
  press_keys("alt+Return");  // square pixels, smoothed
  check_band(full_screen, "x");
}

// The second Alt+Enter changes only the smoothing of the stretched picture.
// On the opening screen nothing moves (it waits for a key, no cursor is shown
// and nothing blinks), so no new frame comes to carry the change: the window
// must draw it at once all the same.
TEST_F(WindowDisplay, ASmoothingStepShowsOnAStillScreen) {
  ASSERT_TRUE(eventually([&] { return introduction_on(read_screen(capture_window(game.window))); }));
  focus_window(game.window);
  int screen_width = 0, screen_height = 0;
  ASSERT_NO_FATAL_FAILURE(screen_size(&screen_width, &screen_height));
  const auto full_screen_picture = [&] {
    const WindowImage image = capture_window(game.window);
    const bool whole = image.width == screen_width && image.height == screen_height &&
                       std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t pixel) { return pixel != 0; });
    return whole ? image.pixels : std::vector<uint32_t>{};
  };

  press_keys("alt+Return");  // full screen, stretched, nearest pixel
  ASSERT_TRUE(place_on_screen(screen_width));
  std::vector<uint32_t> sharp, last;
  ASSERT_TRUE(eventually([&] {
    std::vector<uint32_t> now = full_screen_picture();
    const bool still = !now.empty() && now == last;
    last = std::move(now);
    if (still) sharp = last;
    return still;
  })) << "the stretched picture never held still";

  press_keys("alt+Return");  // the same place, smoothed
  EXPECT_TRUE(eventually([&] {
    const std::vector<uint32_t> now = full_screen_picture();
    return !now.empty() && now != sharp;
  })) << "the smoothing did not show";
}

}  // namespace
