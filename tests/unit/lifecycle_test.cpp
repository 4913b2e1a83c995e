// The lifecycle's pieces on their own: the executable's folder, the
// command-line text, the timer thread, parking and the main loop's shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "display/frame_builder.h"
#include "runtime/lifecycle.h"
#include "runtime/lifecycle_internal.h"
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

TEST(MainLoop, CountsAFramePassOnEverySecondPassOfSixteenMilliseconds) {
  // Manual clock: every sleep returns at once and is summed, so the passes
  // can be counted from the sleeps.
  auto_display.store(0);
  runtime_state.parked_threads.store(3);  // the shutdown need not wait
  std::thread(run_main_loop).detach();
  ASSERT_TRUE(eventually([] { return frame_count.load() >= 20; }));
  runtime_state.stop_requested.store(1);
  ASSERT_TRUE(fake_wait_for_exit(2000));

  const uint64_t slept_ms = fake_sleep_total_ms();
  EXPECT_EQ(slept_ms % 16, 0u) << "each pass sleeps 16 ms";
  // The last pass saw the stop after its sleeps and counted nothing.
  const uint64_t counted_passes = slept_ms / 16 - 1;
  EXPECT_EQ(uint64_t(frame_count.load()), (counted_passes + 1) / 2);
  EXPECT_EQ(frame_ring.published_order.load(), 0) << "no frame is built while automatic display is off";
}
