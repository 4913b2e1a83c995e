// Key polls, the time of day and the rate limiter, on the fake clock: every
// sleep moves simulated time on by its own length.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/errors_internal.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "input/polling_internal.h"
#include "runtime/lifecycle.h"
#include "strings/string_value.h"
#include "tests/support/fake_platform.h"

namespace {

class Polling : public testing::Test {
 protected:
  void SetUp() override {
    fake_clock_use_real_time(false);
    fake_clock_set_ms(1000);
    error_state.pending_error = 0;
    runtime_state.event_pending = 0;
    held_keys.clear();
    init_keyboard();
    last_pass_ms = 0;
  }
};

std::string poll() { return to_std_string(read_key()); }

// ---- read_key ---------------------------------------------------------------

TEST_F(Polling, ReadKeyReturnsCharactersExtendedKeysAndTheCharacterZero) {
  EXPECT_EQ(poll(), "");
  key_down(0);       // the character 0: entry (0, 0)
  key_down(KEY_UP);  // Up: entry (0, 0x48)
  key_down('a');
  EXPECT_EQ(poll(), std::string(1, '\0'));
  EXPECT_EQ(poll(), std::string("\0\x48", 2));
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(poll(), "");
}

// Every poll gives up the processor: a yield that returns at once while a key
// waits or waiting key events are being taken, a nap otherwise, also while
// events wait that no one takes (an information screen reads keys only; with
// a yield it would spin a core until its key came).
TEST_F(Polling, ReadKeyNapsUnlessAKeyWaitsOrEventsAreBeingTaken) {
  const uint64_t sleeps = fake_zero_sleep_count(), yields = fake_yield_count();
  poll();
  EXPECT_EQ(fake_zero_sleep_count(), sleeps + 1);
  key_down('b');
  poll();
  EXPECT_EQ(fake_yield_count(), yields + 1);
  key_up('b');  // two events now wait, and no one takes them
  poll();
  poll();
  poll();
  EXPECT_EQ(fake_zero_sleep_count(), sleeps + 4);
  EXPECT_EQ(read_key_event(), 'b');
  poll();
  EXPECT_EQ(fake_yield_count(), yields + 2);
}

// The command line's entry drain over 10,000 typed-ahead events naps only in
// its last two passes, once nothing waits, instead of twice per event.
TEST_F(Polling, ADrainOfTypedAheadKeysNapsOnlyOnceItIsEmpty) {
  for (int i = 0; i < 5000; ++i) {
    key_down('k');
    key_up('k');
  }
  const uint64_t sleeps = fake_zero_sleep_count();
  int32_t key = 0;
  bool buffer_empty = false;
  do {
    key = read_key_event();
    poll();
    buffer_empty = poll().empty();
  } while (!(key == 0 && buffer_empty));
  EXPECT_LE(fake_zero_sleep_count(), sleeps + 4);
}

TEST_F(Polling, FifteenBufferedKeysComeBackInOrderAcrossTheWrap) {
  // Move head and tail on to offset 50 first, so the fifteen entries wrap.
  for (int i = 0; i < 10; ++i) key_down('q');
  for (int i = 0; i < 10; ++i) EXPECT_EQ(poll(), "q");
  ASSERT_EQ(key_buffer.head.load(), 50);
  const std::string keys = "abcdefghijklmno";
  for (char key : keys) key_down(key);
  key_down('p');  // the sixteenth: no room
  std::string read;
  for (int i = 0; i < 16; ++i) read += poll();
  EXPECT_EQ(read, keys);
  EXPECT_EQ(key_buffer.head.load(), 50 + 2 * 15 - 32);
}

TEST_F(Polling, ReadKeyDoesNothingWhileAnErrorIsPending) {
  key_down('a');
  error_state.pending_error = 5;
  uint64_t sleeps = fake_zero_sleep_count();
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(fake_zero_sleep_count(), sleeps);
  error_state.pending_error = 0;
  EXPECT_EQ(poll(), "a") << "nothing was consumed";
}

TEST_F(Polling, ReadKeyEventReturnsPressesAndReleasesThenZero) {
  EXPECT_EQ(read_key_event(), 0);
  key_down('k');
  key_up('k');
  EXPECT_EQ(read_key_event(), 'k');
  EXPECT_EQ(read_key_event(), -'k');
  EXPECT_EQ(read_key_event(), 0);
}

// ---- Key waits -----------------------------------------------------------------

// A key wait sleeps until something may end it: a key pressed (or released)
// in the window, or an event for the statement hook, set by another thread
// as the shutdown does. It has no time-out of its own.
TEST_F(Polling, AKeyOrAnEventForTheHookEndsAKeyWaitAtOnce) {
  fake_clock_use_real_time(true);
  const std::function<void()> wakers[] = {
      [] { key_down('k'); },
      [] { key_up('k'); },
      [] {
        runtime_state.event_pending = 1;
        wake_input_waits();
      },
  };
  for (const auto& wake : wakers) {
    runtime_state.event_pending = 0;
    const uint64_t begun = fake_waits_begun();
    const uint64_t started_ms = platform_clock_ms();
    std::thread story([] { wait_for_input_after(input_mark(), WAIT_UNTIL_WOKEN); });
    while (fake_waits_begun() == begun) std::this_thread::yield();
    wake();
    story.join();
    EXPECT_LT(platform_clock_ms() - started_ms, 30000u);
  }
  // With an event already pending there is nothing to wait for.
  const uint64_t begun = fake_waits_begun();
  wait_for_input_after(input_mark(), WAIT_UNTIL_WOKEN);
  EXPECT_EQ(fake_waits_begun(), begun);
}

// ---- Time of day -------------------------------------------------------------

TEST_F(Polling, TimeBaseStartsOnTheEdgeOfAWallClockSecond) {
  fake_set_calendar(100000, 11, 59, 59);  // at clock 0; the fake wall clock follows the clock
  fake_clock_set_ms(400);
  std::atomic<bool> done{false};
  std::thread start([&] {
    init_timer_base();
    done = true;
  });
  // Time moves up to the next second and no further.
  while (!done) {
    if (platform_clock_ms() < 1000) fake_clock_advance_ms(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  start.join();
  EXPECT_EQ(base_clock, 1000u);
  EXPECT_EQ(base_day_ms, 43200000u);
  fake_clock_set_ms(1250);
  EXPECT_DOUBLE_EQ(timer_seconds(0.001), 43200.25);
}

TEST_F(Polling, WithoutCalendarOrLocalTimeTheClockCountsFromStart) {
  fake_set_calendar(-1, 0, 0, 0, false);
  fake_clock_set_ms(7000);
  init_timer_base();  // does not wait for a second to pass
  EXPECT_EQ(base_clock, 7000u);
  EXPECT_EQ(base_day_ms, 0u);
  fake_clock_set_ms(9500);
  EXPECT_DOUBLE_EQ(timer_seconds(0.001), 2.5);
}

TEST_F(Polling, TimerSecondsRoundsToTheAccuracyWithTiesToEven) {
  base_clock = 1000;
  base_day_ms = 43200000;  // 12:00:00
  struct Case {
    uint64_t clock;
    double accuracy, seconds;
  };
  const Case cases[] = {
      {1457, 0.001, 43200.457}, {1457, 1, 43200},     {1500, 1, 43200},   {2500, 1, 43202},
      {1457, 0.01, 43200.46},   {1457, 0.5, 43200.5}, {1250, 0.5, 43200}, {1000, 60, 43200},
  };
  for (const Case& c : cases) {
    fake_clock_set_ms(c.clock);
    EXPECT_DOUBLE_EQ(timer_seconds(c.accuracy), c.seconds) << "clock " << c.clock << " accuracy " << c.accuracy;
  }
}

TEST_F(Polling, TimerSecondsWithoutAccuracyStepsInTicksOfSinglePrecision) {
  base_clock = 0;
  base_day_ms = 43200000;
  for (uint64_t clock : {0u, 30u, 57u, 1000u, 33333u}) {
    fake_clock_set_ms(clock);
    double value = timer_seconds();
    double exact = 43200 + clock / 1000.0;
    EXPECT_EQ(value, double(float(value))) << "single precision";
    EXPECT_NEAR(value, std::round(value * 18.2) / 18.2, 0.002) << "a whole number of 1/18.2 s";
    EXPECT_NEAR(value, exact, 1 / 18.2 / 2 + 0.004);
  }
}

TEST_F(Polling, TimerSecondsFallsBackToZeroAtMidnight) {
  base_clock = 0;
  base_day_ms = DAY_MS - 1000;
  fake_clock_set_ms(999);
  EXPECT_DOUBLE_EQ(timer_seconds(0.001), 86399.999);
  fake_clock_set_ms(1500);
  EXPECT_DOUBLE_EQ(timer_seconds(0.001), 0.5);
}

TEST_F(Polling, TimerSecondsWithoutPositiveAccuracyRaisesIllegalFunctionCall) {
  base_day_ms = 43200000;
  for (double accuracy : {0.0, -1.0}) {
    error_state.pending_error = 0;
    EXPECT_EQ(timer_seconds(accuracy), 0);
    EXPECT_EQ(error_state.pending_error.load(), 5u);
  }
  EXPECT_EQ(timer_seconds(0.001), 0) << "nothing while an error is pending";
}

// ---- Rate limiter --------------------------------------------------------------

TEST_F(Polling, LimitRateFirstCallIsImmediateThenPassesComeEveryThirtyThirdOfASecond) {
  uint64_t slept = fake_sleep_total_ms();
  limit_rate(30);
  EXPECT_EQ(fake_sleep_total_ms(), slept);
  EXPECT_EQ(platform_clock_ms(), 1000u);
  for (int pass = 1; pass <= 30; ++pass) {
    limit_rate(30);
    double due = 1000 + pass * 1000.0 / 30;
    EXPECT_GE(double(platform_clock_ms()), std::floor(due)) << "pass " << pass;
    EXPECT_LE(double(platform_clock_ms()), due + 1) << "pass " << pass << ": the schedule must not drift";
  }
}

TEST_F(Polling, LimitRateKeepsTheScheduleForALatePassAndRestartsItAfterAVeryLateOne) {
  limit_rate(30);           // due times now 1000 + k * 33.3
  fake_clock_set_ms(1053);  // 20 ms late
  limit_rate(30);
  EXPECT_EQ(platform_clock_ms(), 1053u) << "a late pass returns at once";
  limit_rate(30);
  EXPECT_EQ(platform_clock_ms(), 1067u) << "and the next is due on the old schedule";

  fake_clock_set_ms(1067 + 33 + 40);  // more than 32 ms late
  limit_rate(30);
  EXPECT_DOUBLE_EQ(last_pass_ms, 1140);
  limit_rate(30);
  EXPECT_EQ(platform_clock_ms(), 1174u) << "the schedule starts again from the late pass";
}

// Passes that return at once: a last pass in the future starts the schedule
// again from now, and a pass exactly one period after the last is on time.
TEST_F(Polling, LimitRateReturnsAtOnceWhenTheLastPassLiesAheadOrAPeriodBehind) {
  struct Case {
    const char* what;
    double rate, last_pass_ms;
    uint64_t clock_ms;
    double next_last_pass_ms;
  };
  const Case cases[] = {
      {"last pass in the future", 30, 5000, 1000, 1000},
      {"on the dot", 20, 1000, 1050, 1050},
  };
  for (const Case& c : cases) {
    last_pass_ms = c.last_pass_ms;
    fake_clock_set_ms(c.clock_ms);
    const uint64_t slept = fake_sleep_total_ms();
    limit_rate(c.rate);
    EXPECT_EQ(fake_sleep_total_ms(), slept) << c.what;
    EXPECT_EQ(platform_clock_ms(), c.clock_ms) << c.what;
    EXPECT_DOUBLE_EQ(last_pass_ms, c.next_last_pass_ms) << c.what;
  }
}

TEST_F(Polling, LimitRateServesEventsDuringLongWaitsOnly) {
  limit_rate(30);
  // A wait of 33 ms ends early for an event, which the statement hook serves.
  runtime_state.event_pending = 1;
  limit_rate(30);
  EXPECT_EQ(runtime_state.event_pending.load(), 0) << "the hook ran during the wait";

  // A wait under 10 ms is one sleep without the hook.
  fake_clock_set_ms(uint64_t(last_pass_ms) + 30);
  runtime_state.event_pending = 1;
  limit_rate(30);
  EXPECT_EQ(runtime_state.event_pending.load(), 1);
}

TEST_F(Polling, LimitRateRejectsRatesOutsideOncePerMinuteAndAbove) {
  limit_rate(30);
  for (double rate : {0.0, -5.0, 0.01}) {
    error_state.pending_error = 0;
    uint64_t slept = fake_sleep_total_ms();
    limit_rate(rate);
    EXPECT_EQ(error_state.pending_error.load(), 5u) << rate;
    EXPECT_EQ(fake_sleep_total_ms(), slept);
    EXPECT_DOUBLE_EQ(last_pass_ms, 1000);
  }
  error_state.pending_error = 0;
  fake_clock_set_ms(1010);
  limit_rate(1.0 / 60);  // exactly one pass a minute is allowed
  EXPECT_EQ(error_state.pending_error.load(), 0u);
}

}  // namespace
