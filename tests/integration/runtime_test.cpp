// The runtime's threads for real, without a window: a small scripted story
// runs on the story thread while the timer and main-loop threads run beside
// it, and the test plays the window thread (keys, close requests) and the
// player answering message boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "core/message_box.h"
#include "input/key_intake.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "strings/statement.h"
#include "strings/string_value.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_text.h"

namespace {

using Clock = std::chrono::steady_clock;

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
[[noreturn]] void wait_for_ever() {
  ROUTINE_START();
  for (;;) STATEMENT(platform_sleep_ms(5); ++waits);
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

template <class Condition>
bool eventually(Condition condition, int timeout_ms = 5000) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void press_key(uint8_t key) {
  key_down(key);
  key_up(key);
}

long elapsed_ms(Clock::time_point since) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_clock_use_real_time(true);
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
  EXPECT_EQ(command_line_text, "-geometry 640x400+0+0");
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
  ASSERT_TRUE(fake_wait_for_exit(5000));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  EXPECT_EQ(runtime_state.parked_threads.load(), 3) << "story parked and timer ended before the exit";
  EXPECT_FALSE(next_statement_ran.load());
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(RuntimeTest, ACloseRequestEndsTheProgramWhileTheStoryWaits) {
  start(story_that_waits);
  const auto asked = Clock::now();
  on_close_request();
  ASSERT_TRUE(fake_wait_for_exit(5000));
  EXPECT_EQ(fake_exit_code(), 0);
  EXPECT_EQ(runtime_state.parked_threads.load(), 3);
  EXPECT_LT(elapsed_ms(asked), 500);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(RuntimeTest, DivisionByZeroOnTheStoryThreadIsACriticalErrorThatEndsAtOnce) {
  start(story_that_waits);
  void (*on_divide_by_zero)() = fake_divide_by_zero_handler();
  ASSERT_NE(on_divide_by_zero, nullptr);
  // The signal handler runs on the faulting thread.
  std::thread(on_divide_by_zero).detach();
  ASSERT_TRUE(fake_wait_for_exit(5000));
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
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fake_process_exited()) << "the prompt needs a key pressed after it";

  press_key('a');
  ASSERT_TRUE(fake_wait_for_exit(2000));
  EXPECT_EQ(fake_exit_code(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 1);
  EXPECT_EQ(runtime_state.parked_threads.load(), 3);
}

TEST_F(RuntimeTest, ClosingWhileTheClosingPromptWaitsEndsWithoutAKey) {
  start(story_that_ends);
  go_on = true;
  ASSERT_TRUE(eventually([] { return screen_row_trimmed(display_screen(), 25) == "Press any key to continue"; }));
  const auto asked = Clock::now();
  on_close_request();
  ASSERT_TRUE(fake_wait_for_exit(2000));
  EXPECT_EQ(fake_exit_code(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0);
  // About 100 ms for the prompt's key poll plus one main-loop pass.
  EXPECT_LT(elapsed_ms(asked), 400);
}
