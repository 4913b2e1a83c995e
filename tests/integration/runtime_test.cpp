// The runtime's threads for real, without a window: a small scripted story
// runs on the story thread while the timer and main-loop threads run beside
// it, and the test plays the window thread (keys, close requests) and the
// player answering message boxes. The threads run on the driven clock, so
// how long something takes is counted in game time, the same on any machine.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "core/message_box.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "strings/statement.h"
#include "strings/string_value.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"
#include "tests/support/runtime_clock.h"
#include "tests/support/screen_text.h"

namespace {

// Real time after which a wait counts as a hang: the threads never all slept.
constexpr uint32_t PATIENCE_MS = 20000;
// Game time a wait may run.
constexpr uint64_t GAME_PATIENCE_MS = 5000;

// The runtime's pace: the main loop looks at the close request once a pass,
// the shutdown at the parked threads once a poll, and the closing prompt at
// the keys (and the shutdown) once a poll.
constexpr uint64_t MAIN_LOOP_PASS_MS = 16;
constexpr uint64_t SHUTDOWN_POLL_MS = 16;
constexpr uint64_t END_KEY_POLL_MS = 100;

// ---- The player at the message boxes ------------------------------------------------

std::atomic<MessageBoxResult> box_answer{MESSAGE_BOX_RESULT_YES};
std::mutex boxes_lock;
std::vector<RecordedBox> boxes_seen;

MessageBoxResult answer_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  {
    std::lock_guard lock(boxes_lock);
    boxes_seen.push_back({text, caption, style});
  }
  return box_answer.load();
}

std::vector<RecordedBox> boxes() {
  std::lock_guard lock(boxes_lock);
  return boxes_seen;
}

// ---- Scripted stories ------------------------------------------------------------------

std::atomic<bool> story_started{false};
std::atomic<bool> next_statement_ran{false};
std::atomic<bool> go_on{false};
std::atomic<int> waits{0};

// A story wait: each pass is a statement, so pending events are served.
constexpr uint32_t STORY_WAIT_MS = 5;
[[noreturn]] void wait_for_ever() {
  ROUTINE_START();
  for (;;) STATEMENT(platform_sleep_ms(STORY_WAIT_MS); ++waits);
}

void story_with_an_error() {
  ROUTINE_START();
  STATEMENT(story_started = true);
  STATEMENT(raise_error(5));
  STATEMENT(next_statement_ran = true);
  wait_for_ever();
}

void story_that_waits() {
  ROUTINE_START();
  STATEMENT(story_started = true);
  wait_for_ever();
}

void story_that_ends() {
  ROUTINE_START();
  STATEMENT(move_cursor(25, 1));
  STATEMENT(print_text("THE LAST ROW HOLDS AN OLD TEXT", false));
  STATEMENT(story_started = true);
  while (!go_on.load()) STATEMENT(platform_sleep_ms(1));
  STATEMENT(end_program());
}

bool eventually(const std::function<bool()>& condition) {
  return fake_run_until(condition, GAME_PATIENCE_MS, PATIENCE_MS);
}

void press_key(uint8_t key) {
  key_down(key);
  key_up(key);
}

class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    drive_runtime_clock();
    front_end.message_box = answer_box;
  }

  void start(void (*body)(), std::vector<std::string> arguments = {"nightledger"}) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    arguments_ = std::move(arguments);
    start_runtime(int(arguments_.size()), argv.data(), body, front_end);
    ASSERT_TRUE(eventually([] { return story_started.load(); }));
  }

  std::vector<std::string> arguments_;
};

}  // namespace

TEST_F(RuntimeTest, StartUpEntersTheExecutablesFolderAndKeepsTheArguments) {
  fake_set_executable_path("/srv/games/night:ledger/nightledger");
  start(story_that_waits, {"nightledger", "-geometry", "640x400+0+0"});
  EXPECT_EQ(fake_changed_directories(), std::vector<std::string>{"/srv/games/night:ledger"});
  EXPECT_EQ(command_line_text(), "-geometry 640x400+0+0");
  EXPECT_EQ(runtime_state.threads_started.load(), 1);
  EXPECT_NE(fake_divide_by_zero_handler(), nullptr) << "the story thread catches division by zero";
}

TEST_F(RuntimeTest, AnErrorAnsweredWithYesLetsTheStoryGoOnWithItsNextStatement) {
  box_answer = MESSAGE_BOX_RESULT_YES;
  start(story_with_an_error);
  ASSERT_TRUE(eventually([] { return next_statement_ran.load(); }));
  const std::vector<RecordedBox> shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Unhandled Error #5");
  EXPECT_NE(shown[0].text.find("\nIllegal function call\nContinue?"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].style, MESSAGE_BOX_YES_NO_SYSTEM_MODAL);

  // The story is running on: its waits keep passing and nothing ends.
  const int waited = waits.load();
  EXPECT_TRUE(eventually([waited] { return waits.load() > waited + 3; }));
  EXPECT_FALSE(fake_process_exited());
  EXPECT_EQ(runtime_state.stop_requested.load(), 0);
}

TEST_F(RuntimeTest, AnErrorAnsweredWithNoShutsDownAsAFailure) {
  box_answer = MESSAGE_BOX_RESULT_NO;
  start(story_with_an_error);
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  EXPECT_EQ(runtime_state.parked_threads.load(), 3) << "story parked and timer ended before the exit";
  EXPECT_FALSE(next_statement_ran.load());
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(RuntimeTest, DivisionByZeroOnTheStoryThreadIsACriticalErrorThatEndsAtOnce) {
  start(story_that_waits);
  void (*on_divide_by_zero)() = fake_divide_by_zero_handler();
  ASSERT_NE(on_divide_by_zero, nullptr);
  // The signal handler runs on the faulting thread.
  std::thread(on_divide_by_zero).detach();
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  const std::vector<RecordedBox> shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Critical Error");
  EXPECT_EQ(shown[0].text, "Division by zero");
}

TEST_F(RuntimeTest, EndProgramBlanksTheLastRowPromptsAndWaitsForAFreshKey) {
  start(story_that_ends);
  press_key('x');  // typed before the prompt: must not answer it
  ASSERT_TRUE(eventually([] { return key_buffer.head.load() != key_buffer.tail.load(); }));
  go_on = true;

  ASSERT_TRUE(eventually([] { return screen_row_trimmed(display_screen(), 25) == "Press any key to continue"; }))
      << screen_text(display_screen());
  ASSERT_TRUE(eventually([] { return key_buffer.head.load() == key_buffer.tail.load(); }))
      << "the typed-ahead key is discarded";
  // Ten of the prompt's key polls: a key it took would have ended the program.
  EXPECT_TRUE(fake_run_for_ms(10 * END_KEY_POLL_MS, PATIENCE_MS, fake_process_exited))
      << "the prompt needs a key pressed after it";

  press_key('a');
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS));
  EXPECT_EQ(fake_exit_code(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_EQ(runtime_state.parked_threads.load(), 3);
}

// The player closes the game while an error's box waits for an answer: the
// close ends the program as a close, the box unanswered.
std::atomic<bool> box_up{false};
std::atomic<bool> box_answered{false};
MessageBoxResult answer_no_late(const std::string&, const std::string&, MessageBoxStyle) {
  box_up = true;
  while (!box_answered.load()) platform_sleep_ms(1);
  return MESSAGE_BOX_RESULT_NO;
}

TEST_F(RuntimeTest, ClosingWhileAnErrorBoxWaitsEndsTheProgramAsACloseDoes) {
  front_end.message_box = answer_no_late;
  start(story_with_an_error);
  ASSERT_TRUE(eventually([] { return box_up.load(); }));
  on_close_request();
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS)) << "the shutdown waited for the box's answer";
  EXPECT_EQ(fake_exit_code(), 0);
  box_answered = true;  // too late: the run has ended
  EXPECT_TRUE(eventually([] { return runtime_state.parked_threads.load() == 3; }));
  EXPECT_EQ(runtime_state.exit_code.load(), 0) << "the late No counted";
  EXPECT_FALSE(next_statement_ran.load());
}

// A close ends the program with 0 and no box, without a key, within one
// main-loop pass, the story's longest wait between two looks at the
// shutdown, and one poll of the shutdown for the parked threads.
struct CloseCase {
  const char* name;
  void (*story)();
  bool at_closing_prompt;
  uint64_t story_wait_ms;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class Closing : public RuntimeTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, EndsWithZeroWithinAPassAStoryWaitAndAShutdownPoll) {
  const CloseCase& c = GetParam();
  start(c.story);
  if (c.at_closing_prompt) {
    go_on = true;
    ASSERT_TRUE(eventually([] { return screen_row_trimmed(display_screen(), 25) == "Press any key to continue"; }));
  }
  const uint64_t asked_ms = platform_clock_ms();
  on_close_request();
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS));
  EXPECT_EQ(fake_exit_code(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0) << "a close is not a stop";
  EXPECT_EQ(runtime_state.parked_threads.load(), 3);
  EXPECT_LE(platform_clock_ms() - asked_ms, MAIN_LOOP_PASS_MS + c.story_wait_ms + SHUTDOWN_POLL_MS);
  EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(While, Closing,
                         testing::Values(CloseCase{"TheStoryWaits", story_that_waits, false, STORY_WAIT_MS},
                                         CloseCase{"TheClosingPromptWaits", story_that_ends, true, END_KEY_POLL_MS}),
                         [](const testing::TestParamInfo<CloseCase>& param_info) { return param_info.param.name; });
