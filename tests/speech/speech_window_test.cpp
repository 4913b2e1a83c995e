// The game played in its window (under the X server of DISPLAY) with
// --speak, against a private speech-dispatcher that writes what it is
// given to a file: the return route said as plain mode writes it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/speech/golden_route.h"
#include "tests/speech/speech_server.h"
#include "tests/window/window_support.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture with a private speech server and the game's window. It skips without an X display or
// speech-dispatcher. The server starts before the game because its address goes into the game's
// environment.
class SpeakingWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    if (!speech_server_installed()) GTEST_SKIP() << "speech-dispatcher is not installed";
    route = golden_route(NIGHTLEDGER_PLAIN_SCRIPTS, "return_ending");
    // Both tests rely on this count: the first walks all 10 waits, the second reads route[2] and
    // route[3].
    ASSERT_EQ(route.size(), 10u);
    ASSERT_TRUE(start_speech_server(server));
    ASSERT_TRUE(start_game_window(game, {"SPEECHD_ADDRESS=" + speech_address(server)}, {"--speak"}));
    // Focus is given so typed text and pressed keys reach the game.
    focus_window(game.window);
  }

  void TearDown() override {
    // The game stops before the server it speaks to.
    stop_game(game);
    stop_speech_server(server);
  }

  // The screen as text, added to failure messages.
  std::string shown() { return screen_as_text(screen_of(game.window)); }

  std::vector<RouteWait> route;
  SpeechServer server;
  RunningGame game;
};

TEST_F(SpeakingWindow, TheReturnRouteIsSaidAsPlainModeWritesIt) {
  for (size_t wait = 0; wait < route.size(); ++wait) {
    // messages_until(route, wait + 1) is every line expected to be said by this wait. The test
    // waits for that many lines, then compares them exactly.
    const Lines expected = messages_until(route, wait + 1);
    ASSERT_TRUE(wait_for_said(
        server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS))
        << "wait " << wait << ": " << testing::PrintToString(said(server)) << "\n"
        << shown();
    ASSERT_EQ(said(server), expected);
    // At the last wait the loop leaves without Return. The Return after the loop should then end
    // the game with exit code 0.
    if (wait + 1 == route.size()) break;
    if (route[wait].line_wait) {
      type_text(route[wait].answer);
      // The command line shows what is typed in capitals.
      std::string echo = route[wait].answer;
      // Cast to unsigned char because std::toupper is undefined for negative char values.
      for (char& letter : echo) letter = char(std::toupper(static_cast<unsigned char>(letter)));
      // Return is pressed only once the whole answer shows in the command line.
      ASSERT_TRUE(wait_for_text(game.window, "> " + echo, PATIENCE_MS)) << shown();
    }
    press_keys("Return");
  }
  press_keys("Return");
  EXPECT_EQ(wait_for_exit(game, PATIENCE_MS), 0);
}

TEST_F(SpeakingWindow, F2AndF4AreSpeechsAndTheGameGoesOn) {
  // Plays to the third wait, pressing Return after the first two.
  for (size_t wait = 0; wait < 3; ++wait) {
    const Lines expected = messages_until(route, wait + 1);
    ASSERT_TRUE(wait_for_said(
        server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS))
        << shown();
    if (wait < 2) press_keys("Return");
  }
  Lines expected = messages_until(route, 3);
  press_keys("F2");
  // F2 adds one line starting "Time left: ". Its exact words are not predicted, so the line is
  // taken from what was said.
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() > expected.size(); }, PATIENCE_MS));
  expected.push_back(said(server).back());
  EXPECT_EQ(expected.back().rfind("Time left: ", 0), 0u) << expected.back();
  press_keys("F4");
  // F4 says the last reply again: the messages of route[2].
  expected.insert(expected.end(), route[2].messages.begin(), route[2].messages.end());
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS));
  EXPECT_EQ(said(server), expected);
  // A letter and Return still go to the game, which goes on to route[3].
  type_text("e");
  ASSERT_TRUE(wait_for_text(game.window, "> E", PATIENCE_MS)) << shown();
  press_keys("Return");
  expected.insert(expected.end(), route[3].messages.begin(), route[3].messages.end());
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS));
  EXPECT_EQ(said(server), expected);
}

}  // namespace
