// The lifecycle's pieces on their own: the executable's folder, the
// command-line text, the timer thread, parking and the main loop's shutdown.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "display/frame_builder.h"
#include "display/frame_builder_internal.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "runtime/lifecycle_internal.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

// Real time after which a wait counts as a hang.
constexpr uint32_t PATIENCE_MS = 20000;

template <class Condition>
bool eventually(Condition condition, int timeout_ms = PATIENCE_MS) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether the thread `tid` of this process sleeps in the kernel on a futex,
// as a std::atomic's wait does.
bool asleep_on_futex(pid_t tid) {
  std::ifstream calls("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;  // a running thread reads "running"
  return calls >> call && call == SYS_futex;
}

// For a single thread on the driven clock: game time runs on only while it
// sleeps. Whether `condition` comes within game_ms, and whether game_ms run
// out without `event`.
bool runs_into(bool (*condition)(), uint64_t game_ms) { return fake_run_until(condition, game_ms, PATIENCE_MS); }
bool runs_without(bool (*event)(), uint64_t game_ms) { return fake_run_for_ms(game_ms, PATIENCE_MS, event); }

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

TEST(TimerThread, SleepsUntilTheShutdownAndThenMarksItselfEnded) {
  static std::atomic<pid_t> timer{0};
  static std::atomic<bool> returned{false};
  std::thread([] {
    timer = gettid();
    run_timer_thread();
    returned = true;
  }).detach();
  // Asleep on exit_requested: a timer that did not wait would have returned.
  ASSERT_TRUE(eventually([] { return timer != 0 && asleep_on_futex(timer); }));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(runtime_state.parked_threads.load(), 0);
  request_exit();
  EXPECT_TRUE(eventually([] { return returned.load(); }));
  EXPECT_EQ(runtime_state.parked_threads.load(), 2);
}

TEST(ParkStoryThread, MarksTheStoryParkedAndNeverReturns) {
  fake_clock_drive(1);                    // the parked thread
  runtime_state.parked_threads.store(2);  // the timer thread's bit is kept
  static std::atomic<bool> returned{false};
  std::thread([] {
    park_story_thread();
    returned = true;
  }).detach();
  EXPECT_TRUE(runs_into([] { return runtime_state.parked_threads.load() == 3; }, 1000));
  runtime_state.exit_requested.store(1);
  // A second of its 16 ms sleeps: a park that returned would have by then.
  EXPECT_TRUE(runs_without([] { return returned.load(); }, 1000));
}

TEST(OnCloseRequest, OnlyAsksTheMainLoopToEndTheProgram) {
  on_close_request();
  EXPECT_EQ(runtime_state.close_requested.load(), 1);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0);
  EXPECT_EQ(runtime_state.exit_requested.load(), 0);
  EXPECT_FALSE(fake_process_exited());
}

TEST(OnCloseRequest, EndsWithTheStatusAskedUnlessTheGameHadEndedOrAnErrorChoseOne) {
  struct Case {
    uint8_t game_over;
    int32_t before, asked, after;
  };
  const Case cases[] = {
      {0, EXIT_CODE_OK, EXIT_CODE_INPUT_ENDED, EXIT_CODE_INPUT_ENDED},
      {0, EXIT_CODE_OK, EXIT_CODE_OK, EXIT_CODE_OK},
      {1, EXIT_CODE_OK, EXIT_CODE_INTERRUPTED, EXIT_CODE_OK},  // at the closing prompt: the player's own end
      {0, EXIT_CODE_RUNTIME_ERROR, EXIT_CODE_OUTPUT_LOST, EXIT_CODE_RUNTIME_ERROR},
  };
  for (const Case& c : cases) {
    runtime_state.game_over.store(c.game_over);
    runtime_state.exit_code.store(c.before);
    on_close_request(c.asked);
    EXPECT_EQ(runtime_state.exit_code.load(), c.after) << int(c.game_over) << " " << c.before << " " << c.asked;
  }
}

// Close and stop lead to the same shutdown: exit requested, the story told
// through event_pending, and the exit only once both threads are done.
class ShutdownTest : public testing::TestWithParam<bool> {};

TEST_P(ShutdownTest, WaitsForTheStoryAndTheTimerThenExitsWithZero) {
  fake_clock_drive(1);  // the main loop
  if (GetParam()) runtime_state.close_requested.store(1);
  else runtime_state.stop_requested.store(1);
  std::thread(run_main_loop).detach();

  // The exit is stored before the event, so once the event is seen the exit
  // must be too.
  ASSERT_TRUE(runs_into([] { return runtime_state.event_pending.load() == 1; }, 1000));
  EXPECT_EQ(runtime_state.exit_requested.load(), 1);
  // Six of the shutdown's 16 ms polls each time: an exit that did not wait
  // for both threads would have come.
  EXPECT_TRUE(runs_without(fake_process_exited, 100)) << "the story thread has not parked yet";
  runtime_state.parked_threads.fetch_or(1);
  EXPECT_TRUE(runs_without(fake_process_exited, 100)) << "the timer thread has not ended yet";
  runtime_state.parked_threads.fetch_or(2);
  ASSERT_TRUE(fake_wait_for_exit(PATIENCE_MS));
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

  // A frame may catch the print half done; the last one shows it whole.
  print_text("changed", false);
  ASSERT_TRUE(eventually([] {
    const Frame* newest = take_newest_frame();
    return newest != nullptr && newest->cells.size() > 6 && cell_from_word(newest->cells[6]).character == 'd';
  })) << "the change reaches a frame";
  EXPECT_GT(fake_frame_ready_count(), frames_before);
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
