// The program as a player starts it: the window, the first screen, a close
// click, and a start without any X display.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "tests/window/window_support.h"

namespace {

std::string temporary_path(const std::string& name) {
  return testing::TempDir() + "nightledger_" + name + "_" + std::to_string(getpid());
}

}  // namespace

TEST(Startup, OpensAnUntitledWindowOf640By400AndEndsWithZeroOnClose) {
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
