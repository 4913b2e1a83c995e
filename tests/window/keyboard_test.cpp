// Keys typed into the real window: the echo of the command line, Pause and
// Break (which only reach the game through its own watch on the window),
// Shift+Tab, and Alt+Enter stepping through the full-screen modes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/window_support.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How long the countdown must read the same to count as held: while the
// story runs, the command line draws it anew thirty times a second.
constexpr int HELD_SPAN_MS = 1000;

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start_game_window(game));
    focus_window(game.window);
    ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS)) << shown();
  }

  void TearDown() override { stop_game(game); }

  std::vector<std::string> rows() { return screen_of(game.window); }
  std::string shown() { return screen_as_text(rows()); }

  // The first turn's command line, empty and counting down.
  void reach_command_line() {
    ASSERT_TRUE(press_until(game.window, "1", "Episode Sixteen:")) << shown();
    ASSERT_TRUE(eventually([&] {
      std::vector<std::string> screen = rows();
      return countdown_on(screen) && has_row(screen, ">");
    })) << shown();
  }

  std::string countdown() { return trimmed(rows()[1]); }

  // Whether the countdown reads the same all through `span_ms` of reads.
  bool countdown_stands_for(int span_ms) {
    const std::string first = countdown();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(span_ms);
    while (std::chrono::steady_clock::now() < until)
      if (countdown() != first) return false;
    return true;
  }

  RunningGame game;
};

TEST_F(Keyboard, TypedKeysAreEchoedOnTheCommandLine) {
  reach_command_line();
  type_text("walx");
  ASSERT_TRUE(wait_for_text(game.window, "> WALX", PATIENCE_MS)) << shown();
  press_keys("BackSpace");
  ASSERT_TRUE(wait_for_text(game.window, "> WAL", PATIENCE_MS)) << shown();
  // Digits, arrows and Tab are not part of a command.
  press_keys("2 Up Tab shift+Tab k");
  ASSERT_TRUE(wait_for_text(game.window, "> WALK", PATIENCE_MS)) << shown();
  // No command reads WALK: the turn starts again with an empty line.
  press_keys("Return");
  auto empty_line_again = [&] {
    std::vector<std::string> screen = rows();
    return countdown_on(screen) && has_row(screen, ">");
  };
  ASSERT_TRUE(eventually(empty_line_again)) << shown();
  // Ctrl+Enter sends the line too (X reports it as Ctrl+M).
  type_text("hop");
  ASSERT_TRUE(wait_for_text(game.window, "> HOP", PATIENCE_MS)) << shown();
  press_keys("ctrl+Return");
  ASSERT_TRUE(eventually(empty_line_again)) << shown();
  // Ctrl+J and Ctrl+M are letters, although X gives them the characters of
  // Ctrl+Enter and Enter.
  type_text("ho");
  press_keys("ctrl+j ctrl+m");
  ASSERT_TRUE(wait_for_text(game.window, "> HOJM", PATIENCE_MS)) << shown();
}

// A line typed longer than the page has room for: the letters stop once the
// echo fills the rows above the print window's last, and the page stays
// where it is (the banner, the countdown, the prompt).
TEST_F(Keyboard, ALineTooLongForThePageNeverScrollsIt) {
  reach_command_line();
  const std::vector<std::string> before = rows();
  int prompt_row = -1;
  for (size_t row = 0; row < before.size(); ++row)
    if (trimmed(before[row]) == ">") prompt_row = int(row);
  ASSERT_GE(prompt_row, 0) << shown();
  // The command line takes one key event (a press or a release) a pass, 30
  // passes a second: the letters take some twenty seconds to go through.
  constexpr int LONG_WAIT_MS = 90000;
  type_text(std::string(330, 'a'));
  const auto full_to = [&](size_t last_row_length) {
    return [&, last_row_length] {
      const std::vector<std::string> screen = rows();
      if (screen.size() < 25) return false;
      for (int row = prompt_row + 1; row < 22; ++row)
        if (trimmed(screen[size_t(row)]) != std::string(80, 'A')) return false;
      return trimmed(screen[22]) == std::string(last_row_length, 'A');
    };
  };
  ASSERT_TRUE(eventually(full_to(80), LONG_WAIT_MS)) << shown();
  // Backspace comes after every letter: once it shows, all were read.
  press_keys("BackSpace");
  ASSERT_TRUE(eventually(full_to(79), LONG_WAIT_MS)) << shown();
  const std::vector<std::string> after = rows();
  for (int row = 0; row < prompt_row; ++row) {
    if (row == 1) continue;  // the countdown
    EXPECT_EQ(after[size_t(row)], before[size_t(row)]) << "row " << row + 1 << " moved:\n" << shown();
  }
  EXPECT_TRUE(countdown_on(after)) << shown();
  EXPECT_EQ(trimmed(after[size_t(prompt_row)]), ">") << shown();
  EXPECT_EQ(trimmed(after[23]), "") << shown();
}

// Alt held when the focus leaves, let go in another window: back in the game,
// Enter sends the line instead of stepping to full screen.
TEST_F(Keyboard, AKeyLetGoWhileTheFocusWasElsewhereIsLetGoInTheGame) {
  reach_command_line();
  const unsigned long other = open_other_window();
  ASSERT_NE(other, 0u);
  ASSERT_EQ(std::system("xdotool keydown Alt_L"), 0);
  focus_window(other);
  ASSERT_EQ(std::system("xdotool keyup Alt_L"), 0);
  focus_window(game.window);
  close_other_window(other);
  type_text("look");
  ASSERT_TRUE(wait_for_text(game.window, "> LOOK", PATIENCE_MS)) << shown();
  press_keys("Return");
  EXPECT_TRUE(eventually([&] { return !has_row(rows(), "> LOOK"); })) << "the line was not sent\n" << shown();
  int width = 0, height = 0;
  window_size(game.window, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
}

TEST_F(Keyboard, ShiftTabIsAKeyPressForTheStory) {
  // freeglut drops Shift+Tab; the game's own watch on the window delivers it.
  ASSERT_TRUE(press_until(game.window, "shift+Tab", "Episode Sixteen:")) << shown();
}

TEST_F(Keyboard, PauseHoldsTheStoryAndTheNextKeyOnlyResumesIt) {
  reach_command_line();
  const std::string before = countdown();
  ASSERT_TRUE(eventually([&] { return countdown() != before; })) << "the countdown runs";

  press_keys("Pause");
  // The pass under way ends and the story stops at its next statement; from
  // then on nothing moves.
  ASSERT_TRUE(eventually([&] { return countdown_stands_for(HELD_SPAN_MS); })) << "the story is not held";
  const std::string held = countdown();

  press_keys("x");  // resumes the story and goes nowhere else
  ASSERT_TRUE(eventually([&] { return countdown() != held; })) << "the countdown runs again";
  press_keys("y");
  ASSERT_TRUE(wait_for_text(game.window, "> Y", PATIENCE_MS)) << shown();
  EXPECT_FALSE(has_row(rows(), "> XY"));
}

TEST_F(Keyboard, CtrlPauseIsBreakAndEndsTheProgramWithExitCodeZero) {
  reach_command_line();
  press_keys("ctrl+Pause");
  EXPECT_EQ(wait_for_exit(game, PATIENCE_MS), 0);
}

TEST_F(Keyboard, AltEnterGoesFullScreenAndFivePressesReturnToTheWindow) {
  reach_command_line();
  type_text("go");
  ASSERT_TRUE(wait_for_text(game.window, "> GO", PATIENCE_MS)) << shown();
  int width = 0, height = 0;
  window_size(game.window, &width, &height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 400);

  press_keys("alt+Return");
  ASSERT_TRUE(eventually([&] {
    window_size(game.window, &width, &height);
    return width > 640 && height > 400;
  })) << "full screen, got "
      << width << " x " << height;
  // Smoothed, square pixels, square pixels smoothed: all full screen.
  for (int press = 2; press <= 4; ++press) {
    press_keys("alt+Return");
    sleep_ms(300);
    window_size(game.window, &width, &height);
    EXPECT_GT(width, 640) << "press " << press;
  }
  press_keys("alt+Return");
  ASSERT_TRUE(eventually([&] {
    window_size(game.window, &width, &height);
    return width == 640 && height == 400;
  })) << "back in the window, got "
      << width << " x " << height;

  // Alt+Enter is not Enter: the line is still being typed, the last one
  // shown. The window takes its size a moment before its picture.
  const auto line_still_typed = [&] {
    const std::vector<std::string> shown_rows = rows();
    for (auto row = shown_rows.rbegin(); row != shown_rows.rend(); ++row)
      if (!trimmed(*row).empty()) return trimmed(*row) == "> GO";
    return false;
  };
  EXPECT_TRUE(eventually(line_still_typed)) << shown();
}

}  // namespace
