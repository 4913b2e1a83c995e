// Whole games played in the real window with real keys: the shortest way to
// each ending, and quitting, each read back from the window's pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/window_support.h"

namespace {

constexpr uint32_t BLUE = 0x0000AA;
constexpr uint32_t YELLOW = 0xFFFF55;

const std::string CLOSING_PROMPT = "Press any key to continue";

template <typename Condition>
bool poll_screen(unsigned long window, Condition condition, int timeout_ms = PATIENCE_MS) {
  return eventually([&] { return condition(screen_of(window)); }, timeout_ms);
}

class Playthrough : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start_game_window(game));
    focus_window(game.window);
  }

  void TearDown() override { stop_game(game); }

  std::string shown() { return screen_as_text(screen_of(game.window)); }

  bool press_until(const std::string& text) { return ::press_until(game.window, "1", text); }

  // Introduction, pause screen, then the first turn's command line.
  void begin() {
    ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS)) << shown();
    ASSERT_TRUE(press_until("Episode Sixteen:")) << shown();
  }

  // Types a command once the turn showing `room_line` reads commands: the
  // countdown is drawn only by the command line, after it dropped older keys.
  void command_in(const std::string& room_line, const std::string& command) {
    ASSERT_TRUE(poll_screen(game.window,
                            [&](const std::vector<std::string>& rows) {
                              return has_row(rows, room_line) && countdown_on(rows) && has_row(rows, ">");
                            }))
        << "no command line under \"" << room_line << "\":\n"
        << shown();
    type_text(command);
    ASSERT_TRUE(wait_for_text(game.window, "> " + command, PATIENCE_MS)) << shown();
    press_keys("Return");
  }

  // The shortest way to the ferryman: north, north, east.
  void walk_to_the_ferryman() {
    command_in("is flowing near your feet.", "N");
    command_in("A cold breeze brushes past you and howls like a lone wolf.", "N");
    command_in("You find yourself standing before WILL. He gives you a nod and a smile.", "E");
  }

  void expect_closing_and_exit() {
    ASSERT_TRUE(poll_screen(game.window, [](const std::vector<std::string>& rows) {
      return trimmed(rows.back()) == CLOSING_PROMPT;
    })) << shown();
    ASSERT_TRUE(press_until_exit()) << shown();
  }

  // The closing prompt, too, wants a key pressed after its flush.
  bool press_until_exit() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      press_keys("1");
      const int code = wait_for_exit_briefly();
      if (code >= 0) {
        EXPECT_EQ(code, 0);
        return true;
      }
    }
    return false;
  }

  // Exit code, or -1 while the game still runs after a second.
  int wait_for_exit_briefly() {
    int status = 0;
    for (int tries = 0; tries < 50; ++tries) {
      const pid_t done = waitpid(game.pid, &status, WNOHANG);
      if (done == game.pid) {
        game.pid = -1;
        check_error_log(game);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  RunningGame game;
};

TEST_F(Playthrough, GivingTheCoinsToTheFerrymanReturnsToTheLiving) {
  begin();
  walk_to_the_ferryman();
  command_in("It whispers it's name KHARON.", "GIVE GOLD COINS");
  ASSERT_TRUE(wait_for_text(game.window, "Nightledger Episode 17: Emberfall", PATIENCE_MS)) << shown();
  const std::vector<std::string> rows = screen_of(game.window);
  EXPECT_EQ(trimmed(rows[0]), "You awaken to find Jesse and the Police Chief sitting by your bed. A");
  EXPECT_EQ(trimmed(rows[6]), "Stay Tuned...for another thrilling case of...");
  ASSERT_TRUE(press_until(CLOSING_PROMPT)) << shown();
  expect_closing_and_exit();
}

TEST_F(Playthrough, StayingWithTheFerrymanEndsInYellowOnBlue) {
  begin();
  walk_to_the_ferryman();
  command_in("It whispers it's name KHARON.", "I WISH TO STAY");
  ASSERT_TRUE(wait_for_text(game.window, "This is where you'll be for all eternity.", PATIENCE_MS)) << shown();
  const WindowImage image = capture_window(game.window);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(image.pixels.back() & 0xFFFFFF, BLUE) << "the whole screen turns blue";
  // Somewhere in the first letter of the text: yellow ink.
  bool yellow = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) yellow = yellow || (image.pixels[y * image.width + x] & 0xFFFFFF) == YELLOW;
  EXPECT_TRUE(yellow);
  ASSERT_TRUE(press_until(CLOSING_PROMPT)) << shown();
  expect_closing_and_exit();
}

TEST_F(Playthrough, EndQuitsAtOnce) {
  begin();
  command_in("is flowing near your feet.", "END");
  ASSERT_TRUE(wait_for_text(game.window, CLOSING_PROMPT, PATIENCE_MS)) << shown();
  // No words of the story's own: the turn screen stays above the prompt.
  EXPECT_TRUE(has_row(screen_of(game.window), "is flowing near your feet.")) << shown();
  expect_closing_and_exit();
}

}  // namespace
