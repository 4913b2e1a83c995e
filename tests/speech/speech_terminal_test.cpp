// The game played in a terminal (tmux) with --speak, against a private
// speech-dispatcher that writes what it is given to a file: the return
// route said as plain mode writes it; a key cutting a line; the server
// killed, stopped and absent while the game plays on.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "tests/speech/golden_route.h"
#include "tests/speech/speech_server.h"
#include "tests/terminal/tmux_session.h"

namespace {

// Generous: the sanitizer builds of the game are several times slower.
constexpr int PATIENCE_MS = 30000;

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

using Lines = std::vector<std::string>;

class SpeakingTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!speech_server_installed()) GTEST_SKIP() << "speech-dispatcher is not installed";
    route = golden_route(NIGHTLEDGER_PLAIN_SCRIPTS, "return_ending");
    ASSERT_EQ(route.size(), 10u);
  }

  void TearDown() override {
    end_session(session);
    stop_speech_server(server);
  }

  void start(const std::string& address) {
    ASSERT_TRUE(start_session(
        session, {"/usr/bin/env", "SPEECHD_ADDRESS=" + address, NIGHTLEDGER_BINARY, "--terminal", "--speak"}, 80, 25));
  }

  // Waits for the messages of waits 0..wait to have been said.
  void expect_said_through(size_t wait) {
    const Lines expected = messages_until(route, wait + 1);
    const bool came = wait_for_said(
        server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS);
    ASSERT_TRUE(came) << "wait " << wait << ": " << said(server).size() << " of " << expected.size()
                      << " messages said\n"
                      << capture_text(session);
    EXPECT_EQ(said(server), expected);
  }

  // The answer of a wait, once the command line shows it ready.
  void answer(const RouteWait& wait) {
    if (wait.line_wait) {
      type_text(session, wait.answer);
      // The command line shows what is typed in capitals.
      std::string echo = wait.answer;
      for (char& letter : echo) letter = char(std::toupper(static_cast<unsigned char>(letter)));
      ASSERT_TRUE(wait_for_text(session, "> " + echo, PATIENCE_MS)) << capture_text(session);
    }
    send_keys(session, {"Enter"});
  }

  // The route to its ending screen, with no look at what is said: the
  // screens only. Every key typed echoes whatever the server does.
  void play_on_unheard() {
    ASSERT_TRUE(press_until_text(session, "Enter", "Episode Sixteen:", PATIENCE_MS)) << capture_text(session);
    for (const RouteWait& wait : route) {
      if (!wait.line_wait) continue;
      ASSERT_TRUE(wait_for_screen(
          session, [&](const Lines& rows) { return command_line_under(rows, wait); }, PATIENCE_MS))
          << capture_text(session);
      answer(wait);
      if (HasFatalFailure()) return;
    }
  }

  // The command line of the wait, ready for keys: its page, the prompt
  // alone, and the countdown (drawn once the keys typed before were
  // dropped).
  static bool command_line_under(const Lines& rows, const RouteWait& wait) {
    static const std::regex countdown(R"(^ +\d+:\d\d\.\d{3} *$)");
    bool page = false, prompt = false;
    for (const std::string& row : rows) {
      const std::string text = trimmed(row);
      page = page || text == wait.last_page_line;
      prompt = prompt || text == ">";
    }
    return page && prompt && rows.size() > 1 && std::regex_match(rows[1], countdown);
  }

  void expect_normal_end() { EXPECT_EQ(press_until_exit(session, "Enter", PATIENCE_MS), 0) << capture_text(session); }

  std::vector<RouteWait> route;
  SpeechServer server;
  TmuxSession session;
};

TEST_F(SpeakingTerminal, TheReturnRouteIsSaidAsPlainModeWritesIt) {
  ASSERT_TRUE(start_speech_server(server));
  start(speech_address(server));
  for (size_t wait = 0; wait < route.size(); ++wait) {
    expect_said_through(wait);
    if (HasFatalFailure()) return;
    if (wait + 1 < route.size()) answer(route[wait]);
  }
  expect_normal_end();
  EXPECT_EQ(read_record(session, "stderr"), "");
}

TEST_F(SpeakingTerminal, F2SaysTheTimeLeftAndF4TheLastReplyAndTheGameGoesOn) {
  ASSERT_TRUE(start_speech_server(server));
  start(speech_address(server));
  for (size_t wait = 0; wait < 2; ++wait) {
    expect_said_through(wait);
    send_keys(session, {"Enter"});
  }
  expect_said_through(2);
  Lines expected = messages_until(route, 3);
  send_keys(session, {"F2"});
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() > expected.size(); }, PATIENCE_MS));
  const std::string time_left = said(server).back();
  EXPECT_TRUE(std::regex_match(time_left, std::regex(R"(Time left: \d+ minutes( \d+ seconds?)?)"))) << time_left;
  expected.push_back(time_left);
  send_keys(session, {"F4"});
  expected.insert(expected.end(), route[2].messages.begin(), route[2].messages.end());
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS));
  EXPECT_EQ(said(server), expected);
  // Neither key reached the command line: the next command is read whole.
  answer(route[2]);
  expected.insert(expected.end(), route[3].messages.begin(), route[3].messages.end());
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS));
  EXPECT_EQ(said(server), expected);
}

TEST_F(SpeakingTerminal, AKeyCutsTheLineSpoken) {
  // Each line takes a minute to say.
  ASSERT_TRUE(start_speech_server(server, 60));
  start(speech_address(server));
  for (size_t wait = 0; wait < 2; ++wait) {
    expect_said_through(wait);
    send_keys(session, {"Enter"});
  }
  // The first command line's first paragraph is being said, the others
  // wait their turn; a letter typed is no reply, yet stops it.
  const Lines before = messages_until(route, 2);
  ASSERT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() > before.size(); }, PATIENCE_MS));
  const pid_t saying = speaking_pid(server);
  ASSERT_GT(saying, 0);
  ASSERT_FALSE(process_ended(saying));
  type_text(session, "x");
  ASSERT_TRUE(wait_for_text(session, "> X", PATIENCE_MS)) << capture_text(session);
  EXPECT_TRUE(wait_for_said(
      server, [&](const Lines&) { return process_ended(saying); }, PATIENCE_MS));
  // The paragraphs that waited were dropped with it.
  EXPECT_EQ(said(server).size(), before.size() + 1);
}

TEST_F(SpeakingTerminal, AKilledServerLeavesTheGamePlaying) {
  ASSERT_TRUE(start_speech_server(server));
  start(speech_address(server));
  expect_said_through(0);
  kill_speech_server(server);
  play_on_unheard();
  if (HasFatalFailure()) return;
  expect_normal_end();
  EXPECT_EQ(read_record(session, "stderr"), "");
}

TEST_F(SpeakingTerminal, AServerStartedAgainAfterADeathIsSpokenToAgain) {
  ASSERT_TRUE(start_speech_server(server));
  start(speech_address(server));
  expect_said_through(0);
  const size_t before = said(server).size();
  kill_speech_server(server);
  ASSERT_TRUE(restart_speech_server(server));
  // The next reply finds the connection dead and opens a new one at once;
  // the first command line is heard on it.
  ASSERT_TRUE(press_until_text(session, "Enter", "Episode Sixteen:", PATIENCE_MS)) << capture_text(session);
  EXPECT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return lines.size() > before && lines.back() == route[2].messages.back(); },
      PATIENCE_MS))
      << testing::PrintToString(said(server));
}

TEST_F(SpeakingTerminal, AStoppedServerLeavesTheGamePlayingAndSpeaksAgainAfter) {
  ASSERT_TRUE(start_speech_server(server));
  start(speech_address(server));
  expect_said_through(0);
  ASSERT_EQ(kill(-server.pid, SIGSTOP), 0);
  play_on_unheard();
  if (HasFatalFailure()) return;
  // Every key waited for echoed while the server did not answer.
  ASSERT_EQ(kill(-server.pid, SIGCONT), 0);
  // The newest reply is said once the server answers again.
  EXPECT_TRUE(wait_for_said(
      server, [&](const Lines& lines) { return !lines.empty() && lines.back() == route[8].messages.back(); },
      PATIENCE_MS))
      << testing::PrintToString(said(server));
  expect_normal_end();
}

TEST_F(SpeakingTerminal, NoServerGivesOneLineAndTheGamePlaysOn) {
  start("unix_socket:/nonexistent/nightledger-speech-socket");
  play_on_unheard();
  if (HasFatalFailure()) return;
  expect_normal_end();
  const std::string error = read_record(session, "stderr");
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("nightledger: --speak: no speech server answers ("), std::string::npos) << error;
}

}  // namespace
