// The program as a player starts it: the window, the first screen, a close
// click, and a start without any X display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/window/window_support.h"

namespace {

std::string temporary_path(const std::string& name) {
  return testing::TempDir() + "nightledger_" + name + "_" + std::to_string(getpid());
}

}  // namespace

TEST(Startup, OpensAWindowOf640By400AndEndsWithZeroOnClose) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  RunningGame game;
  ASSERT_TRUE(start_game_window(game));

  int width = 0, height = 0;
  window_size(game.window, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);

  // The story is already waiting on its first screen when the close comes.
  EXPECT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber"))
      << screen_as_text(read_screen(capture_window(game.window)));

  // How soon is a figure of tools/measure_input.sh, and in game time a bound
  // of the runtime's integration tests; here the patience only guards a hang.
  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, PATIENCE_MS), 0);
}

// Docks, task bars and Alt+Tab know the window by its title, its class (the
// desktop entry's StartupWMClass), its icon and its process.
TEST(Startup, TheWindowNamesItselfForTheDesktop) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  RunningGame game;
  ASSERT_TRUE(start_game_window(game));
  EXPECT_EQ(window_class(game.window), GAME_WINDOW_CLASS);
  EXPECT_TRUE(eventually([&] { return window_name(game.window) == GAME_WINDOW_TITLE; }))
      << "title \"" << window_name(game.window) << "\"";
  EXPECT_EQ(window_cardinals(game.window, "_NET_WM_PID"), std::vector<unsigned long>{(unsigned long)(game.pid)});

  // The icon: sizes 16 to 128, each opaque, each the 16 x 16 picture scaled
  // up in square blocks, and the picture not of one colour.
  const std::vector<unsigned long> icon = window_cardinals(game.window, "_NET_WM_ICON");
  std::vector<unsigned long> sizes, base;
  std::string fault;
  for (size_t at = 0; at + 2 <= icon.size() && fault.empty();) {
    const unsigned long width = icon[at], height = icon[at + 1];
    if (width != height || width == 0 || at + 2 + width * height > icon.size()) {
      fault = "bad icon header " + std::to_string(width) + " x " + std::to_string(height);
      break;
    }
    const unsigned long* pixels = &icon[at + 2];
    if (sizes.empty()) base.assign(pixels, pixels + width * height);
    if (base.size() != 16u * 16u) {
      fault = "the first icon is not 16 x 16";
      break;
    }
    for (unsigned long y = 0; y < height && fault.empty(); ++y)
      for (unsigned long x = 0; x < width && fault.empty(); ++x) {
        const unsigned long pixel = pixels[y * width + x];
        if (pixel >> 24 != 0xFF || pixel != base[(y * 16 / height) * 16 + x * 16 / width])
          fault = "size " + std::to_string(width) + " at " + std::to_string(x) + "," + std::to_string(y);
      }
    sizes.push_back(width);
    at += 2 + width * height;
  }
  EXPECT_EQ(fault, "");
  EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48, 64, 128}));
  EXPECT_NE(std::count(base.begin(), base.end(), base.empty() ? 0 : base[0]), std::ptrdiff_t(base.size()))
      << "the icon is all one colour";

  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, 5000), 0);
}

TEST(Startup, WithoutAnyDisplayExitsWithOneAndSaysWhyOnOneLine) {
  const std::string out_path = temporary_path("out"), error_path = temporary_path("err");
  RunningGame game = start_game({"DISPLAY", "WAYLAND_DISPLAY"}, out_path, error_path);
  ASSERT_GT(game.pid, 0);
  EXPECT_EQ(wait_for_exit(game, 10000), 1);

  const std::string message = read_file(error_path);
  std::remove(out_path.c_str());
  std::remove(error_path.c_str());
  ASSERT_FALSE(message.empty()) << "nothing on standard error";
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "not exactly one line: " << message;
  std::string lower = message;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("display"), std::string::npos) << message;
}
