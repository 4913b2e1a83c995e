// Run-time errors: what the boxes say, which error is reported, and what each
// answer does. Paths that end the process or park the story thread run on a
// thread of their own; the fake platform records the exit and the boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "core/errors.h"
#include "core/errors_internal.h"
#include "core/runtime_state.h"
#include "strings/statement.h"
#include "strings/string_value.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

// Detached, never joined: the body may end the process or park the story thread for good, so a
// join could wait forever.
template <class Body>
void run_detached(Body body) {
  std::thread(body).detach();
}

// Polls a condition for up to ten seconds of real time.
template <class Condition>
bool eventually(Condition condition) {
  // Real time, not the fake clock, bounds the wait, so a stalled fake clock cannot hang the test;
  // a condition already true returns at once without sleeping.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Only bit 0 of parked_threads is read here as the story thread's mark; other bits do not count.
bool story_parked() { return (runtime_state.parked_threads.load() & 1) != 0; }

// Fake time slept that shows a loop holds its thread: three turns of the
// statement hook's pause loop (10 ms each), two of the park loop (16 ms).
constexpr uint64_t HELD_SLEEP_MS = 30;

}  // namespace

// ---- Texts of the report ------------------------------------------------------

struct ReportCase {
  // The line is unsigned 32-bit, so a value such as 4000000000 is printed in full.
  uint32_t code, line;
  const char* caption;
  const char* text;
};

// In these cases Unhandled captions end their text with "Continue?", Critical ones (300, 313) do
// not, and codes without a message of their own (99, 299, 314) read "Unprintable error".
TEST(ErrorReport, CaptionAndTextNameTheCodeTheLineAndWhetherThePlayerMayGoOn) {
  const ReportCase cases[] = {
      {5, 120, "Unhandled Error #5", "Line: 120 (in main module)\nIllegal function call\nContinue?"},
      {258, 1, "Unhandled Error #258", "Line: 1 (in main module)\nInvalid handle\nContinue?"},
      {99, 7, "Unhandled Error #99", "Line: 7 (in main module)\nUnprintable error\nContinue?"},
      {299, 0, "Unhandled Error #299", "Line: 0 (in main module)\nUnprintable error\nContinue?"},
      {300, 3, "Critical Error #300", "Line: 3 (in main module)\nMemory region out of range"},
      {313, 4000000000u, "Critical Error #313",
       "Line: 4000000000 (in main module)\nSource and destination memory have been freed"},
      {314, 9, "Unhandled Error #314", "Line: 9 (in main module)\nUnprintable error\nContinue?"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(error_caption(c.code), c.caption);
    EXPECT_EQ(error_text(c.code, c.line), c.text);
  }
}

// ---- Recording ------------------------------------------------------------------

TEST(RaiseError, RecordsOnlyTheFirstErrorOfAStatementAndAsksForTheHook) {
  // Both raises fall in one statement, so the 5 stays and the 9 is dropped; raising alone shows no
  // box and ends nothing, it only sets event_pending for the hook.
  raise_error(5);
  raise_error(9);
  EXPECT_EQ(error_state.pending_error.load(), 5u);
  EXPECT_EQ(runtime_state.event_pending.load(), 1);
  EXPECT_FALSE(fake_process_exited());
  EXPECT_TRUE(fake_message_boxes().empty());
}

TEST(RaiseError, ZeroAndNegativeCodesAreIllegalFunctionCalls) {
  for (int32_t code : {0, -3, INT32_MIN}) {
    SCOPED_TRACE(code);
    // Reset before each raise because only the first error is kept; without it the first case's 5
    // would hide the rest.
    error_state.pending_error.store(0);
    raise_error(code);
    EXPECT_EQ(error_state.pending_error.load(), 5u);
  }
}

TEST(RaiseError, CodesBesideTheImmediateOnesAreRecordedNotShown) {
  // 300 is listed too: even a critical code only gets its box later, from the statement hook.
  for (int32_t code : {10, 12, 255, 258, 264, 269, 272, 300, 501, 519}) {
    SCOPED_TRACE(code);
    error_state.pending_error.store(0);
    raise_error(code);
    EXPECT_EQ(error_state.pending_error.load(), uint32_t(code));
  }
  EXPECT_TRUE(fake_message_boxes().empty());
  EXPECT_FALSE(fake_process_exited());
}

// ---- Checked division ---------------------------------------------------------------

TEST(CheckedDivision, GivesCQuotientsAndRemaindersForEverySign) {
  struct Case {
    int32_t dividend, divisor, quotient, remainder;
  };
  // C truncation toward zero: -7 / 2 is -3 with remainder -1, and 7 / -2 is -3 with remainder 1,
  // so the remainder takes the dividend's sign.
  for (const Case c : {Case{7, 2, 3, 1}, Case{-7, 2, -3, -1}, Case{7, -2, -3, 1}, Case{0, 5, 0, 0},
                       Case{INT32_MAX, 1, INT32_MAX, 0}}) {
    EXPECT_EQ(divide_checked(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(remainder_checked(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
  }
  EXPECT_FALSE(fake_process_exited());
}

// A zero divisor ends the game with the same box as the native trap's.
class ZeroDivisorTest : public testing::TestWithParam<int32_t (*)(int32_t, int32_t)> {};

TEST_P(ZeroDivisorTest, EndsTheProcessWithDivisionByZero) {
  // Run on its own thread because a zero divisor ends the process; the caption carries no number,
  // unlike the reported errors.
  run_detached([operation = GetParam()] { operation(1000, 0); });
  ASSERT_TRUE(fake_wait_for_exit(2000));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  const std::vector<RecordedBox> boxes = fake_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Critical Error");
  EXPECT_EQ(boxes[0].text, "Division by zero");
}

// Both operations share the signature, so each runs the same zero-divisor test as a function
// pointer.
INSTANTIATE_TEST_SUITE_P(QuotientAndRemainder, ZeroDivisorTest, testing::Values(divide_checked, remainder_checked));

// ---- Errors that end the program at once ------------------------------------------

struct ImmediateCase {
  int32_t code;
  const char* caption;
  const char* text;
};

// Lets gtest print a parameter as its code rather than as raw bytes when a case fails.
void PrintTo(const ImmediateCase& c, std::ostream* out) { *out << "code " << c.code; }

class ImmediateErrorTest : public testing::TestWithParam<ImmediateCase> {};

// Immediate errors show their box on the raising thread itself, with no statement hook, and leave
// pending_error at 0.
TEST_P(ImmediateErrorTest, ShowsItsBoxOnTheRaisingThreadAndEndsTheProcessAsAFailure) {
  const ImmediateCase c = GetParam();
  run_detached([code = c.code] { raise_error(code); });
  ASSERT_TRUE(fake_wait_for_exit(2000));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  const std::vector<RecordedBox> boxes = fake_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, c.caption);
  EXPECT_EQ(boxes[0].text, c.text);
  EXPECT_EQ(boxes[0].style, MESSAGE_BOX_OK_SYSTEM_MODAL);
  EXPECT_EQ(error_state.pending_error.load(), 0u) << "an immediate error is never recorded";
}

// In these cases the out-of-memory captions carry code minus 500 (510 gives #10, 518 gives #18)
// and 257 gives #1; the others have no number.
INSTANTIATE_TEST_SUITE_P(
    Codes, ImmediateErrorTest,
    testing::Values(ImmediateCase{11, "Critical Error", "Division by zero"},
                    ImmediateCase{256, "Critical Error", "Out of stack space"},
                    ImmediateCase{257, "Critical Error #1", "Out of memory"},
                    ImmediateCase{259, "Critical Error", "Cannot find dynamic library file"},
                    ImmediateCase{260, "Critical Error", "Sub/Function does not exist in dynamic library"},
                    ImmediateCase{261, "Critical Error", "Sub/Function does not exist in dynamic library"},
                    ImmediateCase{262, "Critical Error", "Function unavailable in NIMBUS"},
                    ImmediateCase{263, "Critical Error", "Paths/Filename illegal in NIMBUS"},
                    ImmediateCase{270, "Critical Error", "_GL command called outside of SUB _GL's scope"},
                    ImmediateCase{271, "Critical Error", "END/SYSTEM called within SUB _GL's scope"},
                    ImmediateCase{502, "Critical Error #2", "Out of memory"},
                    ImmediateCase{510, "Critical Error #10", "Out of memory"},
                    ImmediateCase{518, "Critical Error #18", "Out of memory"}),
    [](const testing::TestParamInfo<ImmediateCase>& param_info) {
      // Names each instance after its code, as Code510, so a failure points at the code.
      return "Code" + std::to_string(param_info.param.code);
    });

// ---- The report and the player's answer ---------------------------------------------

class GoOnAnswerTest : public testing::TestWithParam<MessageBoxResult> {};

// Yes, and a box that could not be shown at all, let the story go on.
TEST_P(GoOnAnswerTest, ClearsTheErrorAndReturnsToTheStory) {
  // The answer is set before the raise, since the hook shows the box and takes the answer in the
  // same call.
  fake_set_message_box_answer(GetParam());
  raise_error(5);
  statement_hook(42);

  const std::vector<RecordedBox> boxes = fake_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Unhandled Error #5");
  EXPECT_EQ(boxes[0].text, "Line: 42 (in main module)\nIllegal function call\nContinue?");
  EXPECT_EQ(boxes[0].style, MESSAGE_BOX_YES_NO_SYSTEM_MODAL);
  EXPECT_EQ(error_state.pending_error.load(), 0u);
  EXPECT_EQ(error_state.error_line.load(), 42u);
  EXPECT_EQ(runtime_state.event_pending.load(), 0);
  EXPECT_EQ(runtime_state.stop_requested.load(), 0);
  EXPECT_FALSE(story_parked());

  // The next error of a later statement is reported again.
  raise_error(9);
  // Yes cleared pending_error, so a new error is recorded again rather than dropped as a second
  // one.
  EXPECT_EQ(error_state.pending_error.load(), 9u);
}

INSTANTIATE_TEST_SUITE_P(Answers, GoOnAnswerTest, testing::Values(MESSAGE_BOX_RESULT_YES, MESSAGE_BOX_FAILED),
                         [](const testing::TestParamInfo<MessageBoxResult>& param_info) {
                           return param_info.param == MESSAGE_BOX_RESULT_YES ? "Yes" : "BoxNotShown";
                         });

class EndAnswerTest : public testing::TestWithParam<MessageBoxResult> {};

// No (and OK, which a Yes/No box should never give) ends the program the way
// a close does: stop requested, story parked, no closing prompt.
TEST_P(EndAnswerTest, RequestsTheStopAndParksTheStoryThread) {
  // Run detached because with this answer the hook parks and never returns to set the flag.
  fake_set_message_box_answer(GetParam());
  std::atomic<bool> returned{false};
  run_detached([&returned] {
    raise_error(5);
    statement_hook(7);
    returned = true;
  });
  // The story counts as parked while it waits in the box too: the stop
  // comes once the answer is in.
  ASSERT_TRUE(eventually([] { return runtime_state.stop_requested.load() == 1 && story_parked(); }));
  EXPECT_EQ(runtime_state.exit_code.load(), EXIT_CODE_RUNTIME_ERROR) << "the shutdown's exit code";
  EXPECT_EQ(error_state.pending_error.load(), 5u) << "the error stays recorded";
  EXPECT_EQ(fake_message_boxes().size(), 1u);
  // Parked means sleeping in the park loop, turn after turn, never returning.
  const uint64_t slept_parked = fake_sleep_total_ms();
  ASSERT_TRUE(eventually([&] { return fake_sleep_total_ms() >= slept_parked + HELD_SLEEP_MS; }));
  EXPECT_FALSE(returned.load());
  // The story thread only parks; ending the process is left to the main-loop thread.
  EXPECT_FALSE(fake_process_exited()) << "the main-loop thread ends the process, not the story";
}

INSTANTIATE_TEST_SUITE_P(Answers, EndAnswerTest, testing::Values(MESSAGE_BOX_RESULT_NO, MESSAGE_BOX_RESULT_OK),
                         [](const testing::TestParamInfo<MessageBoxResult>& param_info) {
                           return param_info.param == MESSAGE_BOX_RESULT_NO ? "No" : "Ok";
                         });

class CriticalErrorTest : public testing::TestWithParam<MessageBoxResult> {};

// Answered or never shown, a critical error ends the process as a failure.
TEST_P(CriticalErrorTest, OffersOnlyOkAndEndsTheProcessAsAFailure) {
  // A critical error offers an OK box without system modality and ends the process whatever comes
  // back, even MESSAGE_BOX_FAILED.
  fake_set_message_box_answer(GetParam());
  run_detached([] {
    raise_error(300);
    statement_hook(3);
  });
  ASSERT_TRUE(fake_wait_for_exit(2000));
  EXPECT_EQ(fake_exit_code(), EXIT_CODE_RUNTIME_ERROR);
  const std::vector<RecordedBox> boxes = fake_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Critical Error #300");
  EXPECT_EQ(boxes[0].text, "Line: 3 (in main module)\nMemory region out of range");
  EXPECT_EQ(boxes[0].style, MESSAGE_BOX_OK);
}

INSTANTIATE_TEST_SUITE_P(Answers, CriticalErrorTest, testing::Values(MESSAGE_BOX_RESULT_OK, MESSAGE_BOX_FAILED),
                         [](const testing::TestParamInfo<MessageBoxResult>& param_info) {
                           return param_info.param == MESSAGE_BOX_RESULT_OK ? "Ok" : "BoxNotShown";
                         });

TEST(StatementHook, HoldsTheStoryWhileSuspendedAndLetsItGoWhenPauseEnds) {
  // The fake clock stands still and counts the hook's sleeps: several of
  // them mean the story is being held, however slowly the thread runs.
  runtime_state.suspended.store(1);
  // event_pending makes the hook do its work; it is cleared on entry even though the story is then
  // held.
  runtime_state.event_pending.store(1);
  std::atomic<bool> returned{false};
  const uint64_t slept_before = fake_sleep_total_ms();
  run_detached([&returned] {
    statement_hook(1);
    returned = true;
  });
  ASSERT_TRUE(eventually([&] { return fake_sleep_total_ms() >= slept_before + HELD_SLEEP_MS; }));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(runtime_state.event_pending.load(), 0) << "cleared on entry";
  // Ending the pause releases the hook, which returns without parking since no shutdown began.
  runtime_state.suspended.store(0);
  EXPECT_TRUE(eventually([&] { return returned.load(); }));
  EXPECT_FALSE(story_parked());
}

TEST(StatementHook, ParksWhenTheShutdownHasBegunEvenWhileSuspended) {
  // Suspended with nothing pending: the hook is held but not parked.
  runtime_state.suspended.store(1);
  const uint64_t slept_before = fake_sleep_total_ms();
  run_detached([] { statement_hook(1); });
  ASSERT_TRUE(eventually([&] { return fake_sleep_total_ms() >= slept_before + HELD_SLEEP_MS; }));
  EXPECT_FALSE(story_parked());
  // Setting exit_requested with event_pending makes the held hook park though suspended is still
  // 1.
  runtime_state.exit_requested.store(1);
  runtime_state.event_pending.store(1);
  EXPECT_TRUE(eventually(story_parked));
}

TEST(StatementHook, AnErrorRaisedDuringShutdownIsNotReportedTheStoryParks) {
  // This test runs the hook on real time rather than the fake clock.
  fake_clock_use_real_time(true);
  // The shutdown has begun before the raise, so the error is never reported and no box appears.
  runtime_state.exit_requested.store(1);
  run_detached([] {
    raise_error(5);
    statement_hook(1);
  });
  EXPECT_TRUE(eventually(story_parked));
  EXPECT_TRUE(fake_message_boxes().empty());
}

// ---- Statements ------------------------------------------------------------------------

namespace {

// Atomic because the test reads it after the routine, and it shows the routine went past the
// failing statement.
std::atomic<bool> second_statement_ran{false};
uint32_t failing_statement_line = 0;

void story_with_a_failing_statement() {
  // ROUTINE_START comes before any STATEMENT in the routine, here and in the scoped block below.
  ROUTINE_START();
  // Set just before the statement so __LINE__ + 1 is the line the STATEMENT macro reports; moving
  // either line apart breaks the expected text.
  failing_statement_line = __LINE__ + 1;
  STATEMENT(char_to_string(256));  // no such character: an illegal function call
  STATEMENT(second_statement_ran = true);
}

}  // namespace

TEST(Statement, ReportsAnErrorAfterTheStatementThatRaisedItAndGoesOnWithTheNext) {
  // Yes lets the routine go on after the report, so the second statement runs.
  fake_set_message_box_answer(MESSAGE_BOX_RESULT_YES);
  story_with_a_failing_statement();
  const std::vector<RecordedBox> boxes = fake_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Line: " + std::to_string(failing_statement_line) + " (in main module)\nIllegal function call\nContinue?");
  EXPECT_TRUE(second_statement_ran.load());
}

TEST(Statement, ReleasesTheTemporariesItMadeAndSkipsTheHookWhenNothingIsPending) {
  // The mark taken before the statement must match after it: both spaces() results are released
  // when the statement ends.
  const uint32_t mark = temporaries_mark();
  {
    ROUTINE_START();
    // Two calls in one statement: the release covers every temporary the statement made, not only
    // the last.
    STATEMENT(spaces(3); spaces(4));
    EXPECT_EQ(temporaries_mark(), mark);
  }
  // Nothing was raised, so the hook shows no box.
  EXPECT_TRUE(fake_message_boxes().empty());
}
