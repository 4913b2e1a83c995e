// The real program's command line: answers that need no display, usage
// errors, and the window system's own options still reaching it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/window/window_support.h"

namespace {

// Runs the game binary for each option case and checks its exit status, its standard output and
// its standard error, then starts a real window whose display is named only by -display. Both
// temporary paths carry the test process's pid, so runs of separate test processes do not share
// files; the same two paths serve every case.
std::string temporary_path(const std::string& name) {
  return testing::TempDir() + "nightledger_options_" + name + "_" + std::to_string(getpid());
}

}  // namespace

TEST(Options, AnswerWithoutAnyDisplayOnTheRightStreamWithTheRightStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string on_output, on_error;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: nightledger", ""},
      {{"--version"}, 0, "nightledger ", ""},
      {{"--frobnicate"}, 2, "", "\"--frobnicate\""},
      {{"-geometry"}, 2, "", "\"-geometry\" needs a value"},
      {{"--scale", "9"}, 2, "", "--scale takes a whole number from 1 to 8"},
  };
  const std::string out_path = temporary_path("out"), error_path = temporary_path("err");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RunningGame game = start_game({"DISPLAY", "WAYLAND_DISPLAY"}, out_path, error_path, c.arguments);
    ASSERT_GT(game.pid, 0);
    EXPECT_EQ(wait_for_exit(game, 10000), c.status);
    const std::string output = read_file(out_path), error = read_file(error_path);
    if (c.on_output.empty()) {
      EXPECT_EQ(output, "");
    } else {
      // rfind at position 0 matches only if the output begins with the expected text, so anything
      // printed before it fails the check.
      EXPECT_EQ(output.rfind(c.on_output, 0), 0u) << output;
    }
    if (c.on_error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.on_error), std::string::npos) << error;
      // The first newline must be the last character, so the message is exactly one line and ends
      // with a newline.
      EXPECT_EQ(error.find('\n'), error.size() - 1) << "not exactly one line: " << error;
    }
  }
  std::remove(out_path.c_str());
  std::remove(error_path.c_str());
}

TEST(Options, DisplayNamedByTheOptionServesTheWholeGameWithoutTheVariable) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  const std::string display = std::getenv("DISPLAY");
  RunningGame game;
  // DISPLAY is left out of the game's environment, so only -display can name the server; -sync and
  // -geometry must still reach the window system.
  ASSERT_TRUE(start_game_window(game, {"DISPLAY"}, {"-display", display, "-sync", "-geometry", "+0+0"}));
  EXPECT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS))
      << screen_as_text(screen_of(game.window));
  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, 5000), 0);
}
