// The game played in a real terminal: tmux runs `nightledger --terminal`
// with no X display; keys go in by send-keys, screens come back by
// capture-pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/terminal/tmux_session.h"

namespace {

// Generous: the sanitizer builds of the game are several times slower.
constexpr int PATIENCE_MS = 30000;

const std::string INTRODUCTION = "You awaken...from a long slumber";
const std::string TITLE = "Episode Sixteen:";
const std::string CLOSING_PROMPT = "Press any key to continue";

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What `stty -a` says of a terminal's modes, its size left out: a test may
// change the size, the game must not change the modes.
std::string modes_of(const std::string& stty) {
  static const std::regex size(R"(rows \d+; columns \d+; )");
  return std::regex_replace(stty, size, "");
}

// Row 2 holds the countdown while the command line runs.
std::string countdown_of(const std::vector<std::string>& rows) {
  static const std::regex countdown(R"(^ {31} *(\d+:\d\d\.\d{3})$)");
  std::smatch found;
  const std::string row = rows.size() > 1 ? trimmed(rows[1]) : "";
  return std::regex_match(row, found, countdown) ? found[1].str() : "";
}

// The first row that starts with `text`; -1 when none does.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t row = 0; row < rows.size(); ++row)
    if (trimmed(rows[row]).rfind(text, 0) == 0) return int(row);
  return -1;
}

// A command line with nothing typed yet, its countdown running.
bool at_empty_command_line(const std::vector<std::string>& rows) {
  if (countdown_of(rows).empty()) return false;
  for (const std::string& row : rows)
    if (trimmed(row) == ">") return true;
  return false;
}

class TerminalPlay : public testing::Test {
 protected:
  void TearDown() override { end_session(session); }

  void start(int columns = 80, int rows = 25) {
    ASSERT_TRUE(start_session(session, {NIGHTLEDGER_BINARY, "--terminal"}, columns, rows));
  }

  std::string shown() { return capture_text(session); }

  // The command line under `room_line` reads commands once its countdown
  // shows: keys typed before it are dropped.
  void command_in(const std::string& room_line, const std::string& command) {
    ASSERT_TRUE(wait_for_screen(
        session,
        [&](const std::vector<std::string>& rows) {
          return contains(rows, room_line) && !countdown_of(rows).empty() && contains(rows, ">");
        },
        PATIENCE_MS))
        << "no command line under \"" << room_line << "\":\n"
        << shown();
    type_text(session, command);
    ASSERT_TRUE(wait_for_text(session, "> " + command, PATIENCE_MS)) << shown();
    send_keys(session, {"Enter"});
  }

  // The modes the terminal had before the game are the modes it has after
  // (its size aside, which a test may change).
  void expect_terminal_given_back() {
    const std::string before = modes_of(read_record(session, "stty_before"));
    EXPECT_NE(before.find("icanon"), std::string::npos) << before;
    EXPECT_EQ(modes_of(read_record(session, "stty_after")), before);
    EXPECT_EQ(read_record(session, "stderr"), "") << "the game wrote to standard error";
  }

  TmuxSession session;
};

TEST_F(TerminalPlay, ThePlayerReturnsToTheLiving) {
  start();
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  ASSERT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();

  // The turn screen, in the story's dark grey on black (the 256-colour
  // palette's nearest: 240 on 16), with a countdown that runs.
  std::string first;
  ASSERT_TRUE(wait_for_screen(
      session,
      [&](const std::vector<std::string>& rows) {
        first = countdown_of(rows);
        return !first.empty();
      },
      PATIENCE_MS))
      << shown();
  EXPECT_TRUE(wait_for_screen(
      session,
      [&](const std::vector<std::string>& rows) {
        const std::string now = countdown_of(rows);
        return !now.empty() && now < first;
      },
      PATIENCE_MS))
      << "the countdown stands still at " << first;
  const std::vector<std::string> coloured = capture(session, true);
  ASSERT_FALSE(coloured.empty());
  EXPECT_NE(coloured[0].find("38;5;240"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[0].find("48;5;16"), std::string::npos) << coloured[0];

  command_in("is flowing near your feet.", "LOOK");
  ASSERT_TRUE(wait_for_text(session, "NORTH OR EAST", PATIENCE_MS)) << shown();
  ASSERT_TRUE(press_until_text(session, "x", "If you are stuck just type HELP.", PATIENCE_MS)) << shown();

  command_in("is flowing near your feet.", "N");
  command_in("A cold breeze brushes past you and howls like a lone wolf.", "N");
  command_in("You find yourself standing before WILL. He gives you a nod and a smile.", "TALK TO WILL");
  ASSERT_TRUE(wait_for_text(session, "Looks like we're all here together. But at least one of us can", PATIENCE_MS))
      << shown();
  ASSERT_TRUE(press_until_text(session, "x", "If you are stuck just type HELP.", PATIENCE_MS)) << shown();

  command_in("You find yourself standing before WILL. He gives you a nod and a smile.", "E");
  command_in("It whispers it's name KHARON.", "GIVE GOLD COINS");
  ASSERT_TRUE(wait_for_text(session, "Nightledger Episode 17: Emberfall", PATIENCE_MS)) << shown();
  const std::vector<std::string> rows = capture(session);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(trimmed(rows[0]), "You awaken to find Jesse and the Police Chief sitting by your bed. A");
  EXPECT_EQ(trimmed(rows[6]), "Stay Tuned...for another thrilling case of...");

  ASSERT_TRUE(press_until_text(session, "x", CLOSING_PROMPT, PATIENCE_MS)) << shown();
  EXPECT_EQ(press_until_exit(session, "x", PATIENCE_MS), 0);
  expect_terminal_given_back();
  // The screen the terminal showed before the game is back.
  EXPECT_FALSE(contains(capture(session), CLOSING_PROMPT)) << shown();
}

TEST_F(TerminalPlay, CtrlCIsBreakAndGivesTheTerminalBack) {
  start();
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
  expect_terminal_given_back();
  EXPECT_FALSE(contains(capture(session), INTRODUCTION)) << shown();
}

struct EndingSignal {
  int number;
  const char* name;
};

class TerminalSignal : public TerminalPlay, public testing::WithParamInterface<EndingSignal> {};

// Signals end the game as they would end it in the window (the exit status
// names the signal), and the terminal is given back first: a crash signal
// goes through the crash handler, the others through the ending handler.
TEST_P(TerminalSignal, EndsTheGameAndGivesTheTerminalBack) {
  // A sanitizer build would report the crash signal itself instead of
  // letting it end the process.
  const auto without_segv_report = [](const char* name) {
    const char* options = std::getenv(name);
    return std::string(name) + "=" + (options ? options : "") + " handle_segv=0";
  };
  ASSERT_TRUE(start_session(session,
                            {"env", without_segv_report("ASAN_OPTIONS"), without_segv_report("TSAN_OPTIONS"),
                             NIGHTLEDGER_BINARY, "--terminal"},
                            80, 25));
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  const pid_t game = program_pid(session);
  ASSERT_GT(game, 0);
  ASSERT_EQ(kill(game, GetParam().number), 0);
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 128 + GetParam().number);
  EXPECT_EQ(modes_of(read_record(session, "stty_after")), modes_of(read_record(session, "stty_before")));
  EXPECT_FALSE(contains(capture(session), INTRODUCTION)) << shown();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         testing::Values(EndingSignal{SIGTERM, "SIGTERM"}, EndingSignal{SIGINT, "SIGINT"},
                                         EndingSignal{SIGHUP, "SIGHUP"}, EndingSignal{SIGSEGV, "SIGSEGV"},
                                         EndingSignal{SIGUSR1, "SIGUSR1"}, EndingSignal{SIGUSR2, "SIGUSR2"},
                                         EndingSignal{SIGALRM, "SIGALRM"}, EndingSignal{SIGXCPU, "SIGXCPU"},
                                         EndingSignal{SIGVTALRM, "SIGVTALRM"}, EndingSignal{SIGRTMIN, "SIGRTMIN"}),
                         [](const testing::TestParamInfo<EndingSignal>& signal) {
                           return std::string(signal.param.name);
                         });

// A failed write answers SIGPIPE and SIGXFSZ (a transcript whose reader
// went away, or past the file-size limit): the game plays on.
TEST_F(TerminalPlay, WriteSignalsLeaveTheGamePlaying) {
  start();
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  const pid_t game = program_pid(session);
  ASSERT_GT(game, 0);
  ASSERT_EQ(kill(game, SIGPIPE), 0);
  ASSERT_EQ(kill(game, SIGXFSZ), 0);
  EXPECT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
  expect_terminal_given_back();
}

TEST_F(TerminalPlay, ASmallTerminalIsAskedToGrowAndTheGameShowsOnceItHas) {
  start(60, 20);
  ASSERT_TRUE(wait_for_screen(
      session,
      [](const std::vector<std::string>& rows) {
        return !rows.empty() && rows[0].rfind("Please enlarge the terminal to 80 x 25", 0) == 0;
      },
      PATIENCE_MS))
      << shown();
  EXPECT_FALSE(contains(capture(session), INTRODUCTION));

  resize_session(session, 80, 25);
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  EXPECT_FALSE(contains(capture(session), "Please enlarge")) << shown();
  // Smaller again, then back: the request, then the very same screen.
  resize_session(session, 70, 25);
  ASSERT_TRUE(wait_for_text(session, "Please enlarge", PATIENCE_MS)) << shown();
  resize_session(session, 100, 30);
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();

  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
  expect_terminal_given_back();
}

TEST_F(TerminalPlay, AnUnknownTerminalTypeEndsWithOneLineAndCodeOne) {
  ASSERT_TRUE(start_session(session, {"env", "TERM=no-such-terminal", NIGHTLEDGER_BINARY, "--terminal"}, 80, 25));
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 1);
  const std::string error = read_record(session, "stderr");
  EXPECT_NE(error.find("no-such-terminal"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  EXPECT_EQ(read_record(session, "stty_after"), read_record(session, "stty_before"));
}

TEST_F(TerminalPlay, WithoutADisplayTheWindowsErrorNamesTheTerminalMode) {
  ASSERT_TRUE(start_session(session, {NIGHTLEDGER_BINARY}, 80, 25));
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 1);
  const std::string error = read_record(session, "stderr");
  EXPECT_NE(error.find("--terminal or --plain"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
}

// Even with an X server at hand the terminal mode makes no connection to it
// (nor to anything else).
TEST_F(TerminalPlay, OpensNoDisplayEvenWhenOneIsNamed) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) GTEST_SKIP() << "no X display named";
  ASSERT_TRUE(
      start_session(session, {"env", std::string("DISPLAY=") + display, NIGHTLEDGER_BINARY, "--terminal"}, 80, 25));
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  const pid_t game = program_pid(session);
  ASSERT_GT(game, 0);
  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(game) + "/fd")) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (target.rfind("socket:", 0) == 0) ++sockets;
  }
  EXPECT_EQ(sockets, 0);
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

}  // namespace

namespace {

struct TerminalShortfall {
  const char* name;
  std::vector<std::string> environment;  // for env(1), before the game
  const char* named;                     // what the one line names
};

class TerminalWithoutAddressing : public TerminalPlay, public testing::WithParamInterface<TerminalShortfall> {};

// No cursor addressing, or no terminal type at all: one line that says
// which, and points to the plain mode.
TEST_P(TerminalWithoutAddressing, EndsWithOneLineNamingItAndCodeOne) {
  std::vector<std::string> command = {"env"};
  command.insert(command.end(), GetParam().environment.begin(), GetParam().environment.end());
  command.insert(command.end(), {NIGHTLEDGER_BINARY, "--terminal"});
  ASSERT_TRUE(start_session(session, command, 80, 25));
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 1);
  const std::string error = read_record(session, "stderr");
  EXPECT_NE(error.find(GetParam().named), std::string::npos) << error;
  EXPECT_NE(error.find("--plain"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
  EXPECT_EQ(read_record(session, "stty_after"), read_record(session, "stty_before"));
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalWithoutAddressing,
                         testing::Values(TerminalShortfall{"dumb", {"TERM=dumb"}, "(TERM=dumb) cannot move its cursor"},
                                         TerminalShortfall{"unset", {"-u", "TERM"}, "TERM is not set"}),
                         [](const testing::TestParamInfo<TerminalShortfall>& type) {
                           return std::string(type.param.name);
                         });

// At eight colours the story's dark grey is the normal grey, never bold
// black on black.
TEST_F(TerminalPlay, DarkGreyIsReadableAtEightColours) {
  ASSERT_TRUE(start_session(session, {"env", "TERM=xterm", NIGHTLEDGER_BINARY, "--terminal"}, 80, 25));
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  ASSERT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();
  ASSERT_TRUE(wait_for_screen(
      session, [](const std::vector<std::string>& rows) { return !countdown_of(rows).empty(); }, PATIENCE_MS))
      << shown();
  // The countdown's row: tmux names its grey ink, with no bold black.
  const std::vector<std::string> coloured = capture(session, true);
  ASSERT_GT(coloured.size(), 1u);
  EXPECT_NE(coloured[1].find("\x1b[37m"), std::string::npos) << coloured[1];
  EXPECT_EQ(coloured[1].find("\x1b[30m"), std::string::npos) << coloured[1];
  EXPECT_EQ(coloured[1].find("\x1b[1m"), std::string::npos) << coloured[1];
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

// xterm's default size is one row short: the game waits, held, and keys
// typed meanwhile go nowhere; the request names both sizes within the width.
TEST_F(TerminalPlay, ATerminalTooSmallHoldsTheGameAndDropsKeys) {
  start(80, 24);
  ASSERT_TRUE(wait_for_text(session, "Please enlarge", PATIENCE_MS)) << shown();
  std::string request;
  for (const std::string& row : capture(session)) request += trimmed(row) + " ";
  EXPECT_NE(request.find("80 x 25"), std::string::npos) << request;
  EXPECT_NE(request.find("80 x 24"), std::string::npos) << request;
  send_keys(session, {"x", "x", "x"});
  resize_session(session, 30, 24);
  ASSERT_TRUE(wait_for_text(session, "30 x 24", PATIENCE_MS)) << shown();
  for (const std::string& row : capture(session)) EXPECT_LE(trimmed(row).size(), 30u) << row;
  resize_session(session, 80, 25);
  // The keys did not dismiss the introduction unseen.
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  EXPECT_FALSE(contains(capture(session), TITLE)) << shown();

  // Shrunk in mid-game: the command line is held, and what is typed
  // meanwhile goes nowhere.
  ASSERT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();
  ASSERT_TRUE(wait_for_screen(session, at_empty_command_line, PATIENCE_MS)) << shown();
  resize_session(session, 80, 24);
  ASSERT_TRUE(wait_for_text(session, "Please enlarge", PATIENCE_MS)) << shown();
  type_text(session, "zz");
  resize_session(session, 80, 25);
  ASSERT_TRUE(wait_for_screen(session, at_empty_command_line, PATIENCE_MS)) << shown();
  EXPECT_FALSE(contains(capture(session), "> Z")) << shown();
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

// While the countdown runs, the terminal is sent its changed digits and the
// moves to them, with no colour around them; the terminal's cursor stays
// just past the typed line, where a screen reader looks.
TEST_F(TerminalPlay, TheCountdownSendsOnlyItsDigitsAndTheCursorStaysOnTheTypedLine) {
  start();
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  ASSERT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();
  ASSERT_TRUE(wait_for_screen(session, at_empty_command_line, PATIENCE_MS)) << shown();
  type_text(session, "lo");
  ASSERT_TRUE(wait_for_text(session, "> LO", PATIENCE_MS)) << shown();
  const int prompt_row = row_of(capture(session), "> LO");
  ASSERT_GE(prompt_row, 0);

  record_output(session);
  // Five readings of the countdown, each different from the one before.
  std::string last = countdown_of(capture(session));
  for (int changes = 0; changes < 5;) {
    ASSERT_TRUE(wait_for_screen(
        session, [&](const std::vector<std::string>& rows) { return countdown_of(rows) != last; }, PATIENCE_MS))
        << shown();
    last = countdown_of(capture(session));
    ++changes;
  }
  const std::string output = read_record(session, "output");
  ASSERT_FALSE(output.empty());
  static const std::regex colour(R"(\x1b\[[0-9;]*m)");
  EXPECT_FALSE(std::regex_search(output, colour)) << "colours sent again: " << output.substr(0, 200);
  int column = -1, row = -1;
  cursor_of(session, &column, &row);
  EXPECT_EQ(row, prompt_row);
  EXPECT_EQ(column, 4) << "just past \"> LO\"";
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

// A line pasted longer than the page has room for: the letters stop once the
// echo fills the rows above the print window's last, and the page stays
// where it is (the banner, the countdown, the prompt).
TEST_F(TerminalPlay, ALineTooLongForThePageNeverScrollsIt) {
  start();
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  ASSERT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << shown();
  ASSERT_TRUE(wait_for_screen(session, at_empty_command_line, PATIENCE_MS)) << shown();
  const std::vector<std::string> before = capture(session);
  const int prompt_row = row_of(before, ">");
  ASSERT_GE(prompt_row, 0);
  // The command line takes one key event (a press or a release) a pass, 30
  // passes a second: the letters take some twenty seconds to go through.
  constexpr int LONG_WAIT_MS = 90000;
  type_text(session, std::string(330, 'a'));
  // Rows below the prompt fill up to the window's last row but one.
  const auto full_to = [&](int last_row_length) {
    return [&, last_row_length](const std::vector<std::string>& rows) {
      if (rows.size() < 25) return false;
      for (int row = prompt_row + 1; row < 22; ++row)
        if (trimmed(rows[size_t(row)]) != std::string(80, 'A')) return false;
      return trimmed(rows[22]) == std::string(size_t(last_row_length), 'A');
    };
  };
  ASSERT_TRUE(wait_for_screen(session, full_to(80), LONG_WAIT_MS)) << shown();
  // Backspace comes after every letter: once it shows, all were read.
  send_keys(session, {"BSpace"});
  ASSERT_TRUE(wait_for_screen(session, full_to(79), LONG_WAIT_MS)) << shown();
  const std::vector<std::string> after = capture(session);
  for (int row = 0; row < prompt_row; ++row) {
    if (row == 1) continue;  // the countdown
    EXPECT_EQ(after[size_t(row)], before[size_t(row)]) << "row " << row + 1 << " moved:\n" << shown();
  }
  EXPECT_FALSE(countdown_of(after).empty()) << shown();
  EXPECT_EQ(trimmed(after[size_t(prompt_row)]), ">") << shown();
  EXPECT_EQ(trimmed(after[23]), "") << shown();
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end_of_name = text.rfind(')');
  return end_of_name == std::string::npos || end_of_name + 2 >= text.size() ? '?' : text[end_of_name + 2];
}

// Ctrl+Z stops the game with the terminal given back; SIGCONT (what `fg`
// sends) brings the whole screen back.
TEST_F(TerminalPlay, CtrlZSuspendsAndFgRedraws) {
  // A shell with job control, as the player's: a stopped game in a group of
  // its own, and `fg` after a line typed to the shell.
  // bash does job control only with the terminal on its standard error.
  ASSERT_TRUE(start_session(
      session, {"bash", "-c", "exec 2>/dev/tty; set -m; \"$0\" --terminal; read -r line; fg", NIGHTLEDGER_BINARY}, 80,
      25));
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  const pid_t shell = program_pid(session);
  ASSERT_GT(shell, 0);
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  long game = -1;
  ASSERT_TRUE(children >> game);
  send_keys(session, {"C-z"});
  const auto stopped = [&](const std::vector<std::string>&) { return process_state(pid_t(game)) == 'T'; };
  ASSERT_TRUE(wait_for_screen(session, stopped, PATIENCE_MS)) << "not stopped: " << process_state(pid_t(game));
  ASSERT_TRUE(wait_for_screen(
      session, [](const std::vector<std::string>& rows) { return !contains(rows, INTRODUCTION); }, PATIENCE_MS))
      << "the terminal was not given back:\n"
      << shown();
  send_keys(session, {"Enter"});
  ASSERT_TRUE(wait_for_text(session, INTRODUCTION, PATIENCE_MS)) << shown();
  EXPECT_TRUE(press_until_text(session, "x", TITLE, PATIENCE_MS)) << "the game did not go on:\n" << shown();
  send_keys(session, {"C-c"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), 0);
}

}  // namespace
