// The lifecycle's pieces on their own: the executable's folder, the
// command-line text, the timer thread, parking and the main loop's shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "display/frame_builder.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "runtime/lifecycle_internal.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

template <class Condition>
bool eventually(Condition condition, int timeout_ms = 2000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void settle_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(ExecutableFolder, IsThePathUpToItsLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/opt/nightledger/bin/nightledger", "/opt/nightledger/bin"},
      // A colon is an ordinary character in a Linux file name.
      {"/home/player/a:b/nightledger", "/home/player/a:b"},
      {"/games/c:nightledger", "/games"},
      {"/nightledger", "/"},
      {"nightledger", "nightledger"},
  };
  for (const Case& c : cases) EXPECT_EQ(executable_folder(c.path), c.folder) << c.path;
}

TEST(JoinArguments, JoinsTheArgumentsAfterTheProgramNameWithSingleSpaces) {
  struct Case {
    std::vector<std::string> argv;
    const char* text;
  };
  const Case cases[] = {
      {{"nightledger"}, ""},
      {{"nightledger", "-sync"}, "-sync"},
      {{"nightledger", "one", "two words", "three"}, "one two words three"},
      {{"nightledger", " padded ", "", "x"}, " padded   x"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(join_arguments(int(storage.size()), argv.data()), c.text);
  }
}

TEST(TimerThread, RunsUntilTheShutdownAndThenMarksItselfEnded) {
  fake_clock_use_real_time(true);
  std::atomic<bool> returned{false};
  std::thread([&returned] {
    run_timer_thread();
    returned = true;
  }).detach();
  settle_ms(30);
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(runtime_state.parked_threads.load(), 0);
  request_exit();
  EXPECT_TRUE(eventually([&] { return returned.load(); }));
  EXPECT_EQ(runtime_state.parked_threads.load(), 2);
}

TEST(ParkStoryThread, MarksTheStoryParkedAndNeverReturns) {
  fake_clock_use_real_time(true);
  runtime_state.parked_threads.store(2);  // the timer thread's bit is kept
  std::atomic<bool> returned{false};
  std::thread([&returned] {
    park_story_thread();
    returned = true;
  }).detach();
  EXPECT_TRUE(eventually([] { return runtime_state.parked_threads.load() == 3; }));
  runtime_state.exit_requested.store(1);
  settle_ms(50);
  EXPECT_FALSE(returned.load());
}

TEST(OnCloseRequest, OnlyAsksTheMainLoopToEndTheProgram) {
  on_close_request();
  EXPECT_EQ(runtime_state.close_requested.load(), 1);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0);
  EXPECT_EQ(runtime_state.exit_requested.load(), 0);
  EXPECT_FALSE(fake_process_exited());
}

// Close and stop lead to the same shutdown: exit requested, the story told
// through event_pending, and the exit only once both threads are done.
class ShutdownTest : public testing::TestWithParam<bool> {};

TEST_P(ShutdownTest, WaitsForTheStoryAndTheTimerThenExitsWithZero) {
  fake_clock_use_real_time(true);
  if (GetParam()) runtime_state.close_requested.store(1);
  else runtime_state.stop_requested.store(1);
  std::thread(run_main_loop).detach();

  // The exit is stored before the event, so once the event is seen the exit
  // must be too.
  ASSERT_TRUE(eventually([] { return runtime_state.event_pending.load() == 1; }));
  EXPECT_EQ(runtime_state.exit_requested.load(), 1);
  settle_ms(40);
  EXPECT_FALSE(fake_process_exited());
  runtime_state.parked_threads.fetch_or(1);
  settle_ms(40);
  EXPECT_FALSE(fake_process_exited()) << "the timer thread has not ended yet";
  runtime_state.parked_threads.fetch_or(2);
  ASSERT_TRUE(fake_wait_for_exit(1000));
  EXPECT_EQ(fake_exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Triggers, ShutdownTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "CloseRequest" : "StopRequest";
                         });

// The main loop sleeps until something is due. Manual clock: a wait with
// nothing due runs out at once and moves the clock by its time-out, so the
// test counts waits instead of watching time.
class MainLoop : public testing::Test {
 protected:
  void SetUp() override {
    init_text_console();
    reset_frame_ring();
    runtime_state.parked_threads.store(3);  // the shutdown need not wait
  }
  void TearDown() override {
    request_stop();
    EXPECT_TRUE(fake_wait_for_exit(2000));
  }
  static int64_t frames() { return frame_ring.published_order.load(); }
};

TEST_F(MainLoop, BuildsAFrameWhenThePageChangesAndNoneWhileItIsStill) {
  auto_display.store(1);
  std::thread(run_main_loop).detach();
  ASSERT_TRUE(eventually([] { return fake_frame_ready_count() >= 1; })) << "the new page is a change";
  const uint64_t frames_before = fake_frame_ready_count();
  const uint64_t waits = fake_waits_begun();
  ASSERT_TRUE(eventually([&] { return fake_waits_begun() >= waits + 50; }));
  EXPECT_EQ(fake_frame_ready_count(), frames_before) << "a still page (no cursor, nothing blinking) makes no frame";

  print_text("changed", false);
  ASSERT_TRUE(eventually([&] { return fake_frame_ready_count() == frames_before + 1; }));
  EXPECT_EQ(screen_cell(display_screen(), 1, 1).character, 'c');
}

TEST_F(MainLoop, ShowsTheCursorsBlinkEveryTwoHundredFiftySixMilliseconds) {
  move_cursor(std::nullopt, std::nullopt, 1);  // a visible cursor blinks
  auto_display.store(1);
  wake_main_loop();
  std::thread(run_main_loop).detach();
  ASSERT_TRUE(eventually([] { return fake_frame_ready_count() >= 6; }));
  // Each frame after the first is a phase flip, built at the flip itself.
  const std::vector<uint64_t> times = fake_frame_ready_times();
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(times[i], i * 256) << "frame " << i;
}

TEST_F(MainLoop, BuildsNothingWhileAutomaticDisplayIsOff) {
  auto_display.store(0);
  std::thread(run_main_loop).detach();
  print_text("unseen", true);
  const uint64_t waits = fake_waits_begun();
  ASSERT_TRUE(eventually([&] { return fake_waits_begun() >= waits + 20; }));
  EXPECT_EQ(frames(), 0) << "no frame is built while automatic display is off";
}
