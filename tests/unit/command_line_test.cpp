// The timed command line on the fake clock. The command line runs on a
// thread of its own as the story thread would; the test plays the main-loop
// thread's part in the first display_now (automatic display is on at entry),
// which gives it one moment when the first pass is drawn in full and the
// story thread waits: the countdown is read and keys are queued there.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "input/command_line.h"

#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "input/typed_line.h"
#include "tests/support/fake_platform.h"
#include "tests/support/runtime_clock.h"
#include "tests/support/screen_text.h"

namespace {

constexpr uint64_t START_MS = 1000;
constexpr double START_SECONDS = 43201;  // 12:00:01 at START_MS
constexpr int PROMPT_ROW = 20;
constexpr int PATIENCE_MS = 10000;

bool wait_until(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string row(int number) { return screen_row_trimmed(display_screen(), number); }
std::string screen() { return screen_text(display_screen()); }

// A key as the front end hands it over: a key stroke, with the modifier
// keys held around it.
struct Key {
  int32_t code = 0;
  int modifiers = 0;
};
Key typed(int32_t code, int modifiers = 0) { return {code, modifiers}; }

void tap(const Key& key) { key_stroke(key.code, key.modifiers); }

void type(const std::vector<Key>& keys) {
  for (const Key& key : keys) tap(key);
}

// The caller's time-up handler: notes the call and, as the game's ending
// would, never returns.
std::atomic<bool> time_up{false};
[[noreturn]] void hold_on_time_up() {
  time_up = true;
  for (;;) time_up.wait(true);
}

// One call of read_command_line on its own thread. Its record outlives the
// test when the call never returns (the time-out ending).
struct Call {
  std::atomic<bool> returned{false};
  std::string line;
};

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    reset_story_side(START_MS);
    auto_display = 1;
  }

  // The prompt the story prints before it asks for a command.
  static void print_prompt(int column = 1) {
    move_cursor(PROMPT_ROW, column);
    print_text(std::string_view("> "), false);
  }

  std::shared_ptr<Call> start(double seconds_left) {
    auto call = std::make_shared<Call>();
    std::thread([call, seconds_left] {
      call->line = to_std_string(read_command_line(START_SECONDS + seconds_left, hold_on_time_up));
      call->returned = true;
    }).detach();
    return call;
  }

  // The first pass is drawn and waits in display_now for a frame.
  static bool first_pass_shown() {
    return wait_until([] { return auto_display.load() == -1; });
  }

  // Hands the first pass its frame, with the clock put back where the pass
  // found it (waiting moved it on).
  static void let_first_pass_go(uint64_t clock_ms = START_MS) {
    fake_clock_set_ms(clock_ms);
    auto_display = 0;
  }

  static bool returned(const std::shared_ptr<Call>& call) {
    return wait_until([&] { return call->returned.load(); });
  }
};

TEST_F(CommandLine, TypedLettersAreEchoedUpperCaseAndEnterReturnsTheLine) {
  print_prompt();
  type({typed('x'), typed('y')});  // typed before the prompt: thrown away
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  EXPECT_EQ(key_buffer.head.load(), key_buffer.tail.load()) << "the key buffer is drained at entry";
  EXPECT_EQ(row(PROMPT_ROW), ">");
  type({typed('l'), typed('o'), typed('o'), typed('k')});
  let_first_pass_go();

  ASSERT_TRUE(wait_until([] { return row(PROMPT_ROW) == "> LOOK"; })) << screen();
  EXPECT_EQ(auto_display.load(), 0) << "passes present the screen themselves";
  EXPECT_EQ(text_console.typing_row.load(), PROMPT_ROW);
  EXPECT_EQ(text_console.typing_column.load(), 7) << "the cell past the typed line";
  EXPECT_FALSE(call->returned.load());
  tap(typed('\r'));
  ASSERT_TRUE(returned(call));
  EXPECT_EQ(call->line, "LOOK");
  EXPECT_EQ(auto_display.load(), 1) << "automatic display is on again";
  EXPECT_EQ(screen_row_trimmed(*text_console.pages[1], PROMPT_ROW), ">") << "page 1 keeps the saved screen";
}

struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  const char* line;
};

TEST_F(CommandLine, OnlyLettersAndSpacesAreKeptAndBackspaceRemovesTheLast) {
  const EditCase cases[] = {
      {"Enter alone", {}, ""},
      {"Backspace on an empty line", {typed('\b'), typed('\b')}, ""},
      {"Backspace after LOO", {typed('l'), typed('o'), typed('o'), typed('\b')}, "LO"},
      {"digits, punctuation, arrows and function keys",
       {typed('g'), typed('1'), typed('?', MODIFIER_SHIFT), typed(KEY_UP), typed(KEY_F1), typed('o'), typed('\t'),
        typed(27)},
       "GO"},
      {"spaces and shifted letters", {typed('t'), typed(' '), typed('K', MODIFIER_SHIFT)}, "T K"},
      {"Ctrl+H is the letter H", {typed('a'), typed('h', MODIFIER_CTRL)}, "AH"},
      {"Delete is no Backspace", {typed('a'), typed(KEY_DELETE)}, "A"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    print_prompt();
    auto call = start(1800);
    ASSERT_TRUE(first_pass_shown());
    type(c.keys);
    tap(typed('\r'));
    let_first_pass_go();
    ASSERT_TRUE(returned(call)) << screen();
    EXPECT_EQ(call->line, c.line);
  }
}

struct CountdownCase {
  double seconds_left;
  const char* shown;  // row 2 from column 32
};

TEST_F(CommandLine, CountdownShowsMinutesAndSecondsLeftAtRowTwo) {
  const CountdownCase cases[] = {
      {1800, "  30: 0.000"}, {1799.6, "  29:59.600"}, {65.25, "   1: 5.250"},
      {60.2, "   1: 0.200"}, {0.5, "   0: 0.500"},
  };
  for (const CountdownCase& c : cases) {
    SCOPED_TRACE(c.seconds_left);
    SetUp();
    print_prompt();
    auto call = start(c.seconds_left);
    ASSERT_TRUE(first_pass_shown());
    EXPECT_EQ(screen_row(display_screen(), COUNTDOWN_ROW),
              std::string(COUNTDOWN_COLUMN - 1, ' ') + c.shown + std::string(80 - 31 - 11, ' '));
    tap(typed('\r'));
    let_first_pass_go();
    ASSERT_TRUE(returned(call));
  }
}

// A storm of keys typed ahead fills the event queue; the prompt must not wait
// for a poll's sleep per queued event before it takes keys again.
TEST_F(CommandLine, AFullQueueOfTypedAheadKeysIsDrainedWithoutASleepPerKey) {
  print_prompt();
  for (int i = 0; i < KEY_EVENT_QUEUE_SIZE; ++i) tap(typed('z'));  // the queue keeps its first 8191 events
  const uint64_t zero_sleeps_before = fake_zero_sleep_count();
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  EXPECT_LT(fake_zero_sleep_count() - zero_sleeps_before, 100u) << "the drain gave up the processor per event";
  EXPECT_EQ(key_event_queue.read_index.load(), key_event_queue.write_index.load());
  EXPECT_EQ(key_buffer.head.load(), key_buffer.tail.load());
  EXPECT_EQ(row(PROMPT_ROW), ">") << "nothing typed ahead is echoed";
  type({typed('n')});
  tap(typed('\r'));
  let_first_pass_go();
  ASSERT_TRUE(returned(call)) << screen();
  EXPECT_EQ(call->line, "N");
}

// A paste that nearly fills the queue, Enter at its end: the line holds the
// paste's start up to its room, and Enter is answered within a second of
// game time (at one event a pass it took over four minutes).
TEST_F(CommandLine, APasteIsTakenAtOnceAndTheLineKeepsItsStart) {
  print_prompt();  // "> " on row 20: room for 3 rows of 80
  constexpr size_t ROOM = 3 * 80;
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  std::string pasted;
  for (int i = 0; i < KEY_EVENT_QUEUE_SIZE / 2 - 1; ++i) pasted += char(i % 27 == 26 ? ' ' : 'a' + i % 27);
  for (char letter : pasted) tap(typed(letter));
  tap(typed('\r'));
  ASSERT_EQ(key_events_waiting(), uint32_t(KEY_EVENT_QUEUE_SIZE - 1)) << "nothing of the paste was dropped";
  let_first_pass_go();
  ASSERT_TRUE(returned(call)) << screen();
  EXPECT_LE(platform_clock_ms() - START_MS, 1000u) << "the paste was worked off at the typing pace";
  std::string start_of_paste = pasted.substr(0, ROOM);
  for (char& letter : start_of_paste) letter = char(std::toupper(letter));
  EXPECT_EQ(call->line, start_of_paste);
  EXPECT_EQ(row(21), start_of_paste.substr(0, 80)) << "the page shows the line handed back\n" << screen();
}

// Keys at a typist's pace keep the game's: one event a pass, each key echoed
// in the pass after it came.
TEST_F(CommandLine, AFewKeysAheadAreTakenOneEventAPass) {
  print_prompt();
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  type({typed('l'), typed('o'), typed('o'), typed('k'), typed('\r')});  // ten events, Enter the last
  let_first_pass_go();
  ASSERT_TRUE(returned(call)) << screen();
  EXPECT_EQ(call->line, "LOOK");
  EXPECT_GE(platform_clock_ms() - START_MS, uint64_t(9 * 1000 / COMMAND_LINE_RATE));
}

// A line a front end hands over whole (plain mode) is taken whole: in the
// first pass, though it is as short as typing.
TEST_F(CommandLine, ALineHandedOverWholeIsTakenInOnePass) {
  print_prompt();
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  hand_over_line("examine Jesse");
  let_first_pass_go();
  ASSERT_TRUE(returned(call)) << screen();
  EXPECT_EQ(call->line, "EXAMINE JESSE");
  EXPECT_LT(platform_clock_ms() - START_MS, uint64_t(2 * 1000 / COMMAND_LINE_RATE)) << "taken at a typist's pace";
  EXPECT_FALSE(handed_line_waiting());
}

TEST_F(CommandLine, ALineWithoutRoomAfterThePromptIsPrintedOnTheNextRow) {
  print_prompt(77);  // the cursor is left at column 79: room for two
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  type({typed('w'), typed('e'), typed('s'), typed('t')});
  let_first_pass_go();
  ASSERT_TRUE(wait_until([] { return row(PROMPT_ROW + 1) == "WEST"; })) << screen();
  EXPECT_EQ(row(PROMPT_ROW), std::string(76, ' ') + ">");
  tap(typed('\r'));
  ASSERT_TRUE(returned(call));
  EXPECT_EQ(call->line, "WEST");
}

// Letters stop being taken once the echo would reach the print window's last
// row: the page never scrolls, so the top row and the countdown stay put.
// The front end's cursor follows the end of the typed line meanwhile.
TEST_F(CommandLine, ALineTooLongForThePageStopsTakingLettersAndNeverScrolls) {
  move_cursor(1, 1);
  print_text(std::string_view("TOP ROW"), false);
  print_prompt();  // "> " on row 20: the echo starts at column 3
  auto call = start(1800);
  ASSERT_TRUE(first_pass_shown());
  constexpr int TYPED = 400;
  // A line longer than the prompt row's rest is echoed from the next row:
  // rows 21 to 23 may fill, the line end landing on row 24.
  constexpr int ROOM = 3 * 80;
  for (int i = 0; i < TYPED; ++i) tap(typed('a' + i % 26));
  let_first_pass_go();
  ASSERT_TRUE(wait_until([] { return key_event_queue.read_index.load() == key_event_queue.write_index.load(); }));
  ASSERT_TRUE(wait_until([] { return text_console.typing_row.load() == 24; })) << screen();
  EXPECT_EQ(text_console.typing_column.load(), 1);
  ASSERT_TRUE(wait_until([] { return row(23).size() == 80; })) << screen();
  EXPECT_EQ(row(1), "TOP ROW") << screen();
  // The page is read live: each pass draws the countdown afresh.
  EXPECT_TRUE(wait_until([] { return row(COUNTDOWN_ROW).find(':') != std::string::npos; })) << screen();
  EXPECT_EQ(row(PROMPT_ROW), ">") << screen();
  EXPECT_EQ(row(24), "") << screen();
  tap(typed('\b'));
  tap(typed('z'));  // room again for one
  tap(typed('\r'));
  ASSERT_TRUE(returned(call)) << screen();
  ASSERT_EQ(call->line.size(), size_t(ROOM));
  EXPECT_EQ(call->line.back(), 'Z');
  EXPECT_EQ(text_console.typing_row.load(), 0) << "no typing cell once the line is handed back";
}

TEST_F(CommandLine, TimeOutWinsOverEnterReadInTheSamePass) {
  print_prompt();
  auto call = start(10);
  ASSERT_TRUE(first_pass_shown());
  tap(typed('\r'));  // read in the next pass, which also finds the deadline reached
  let_first_pass_go(START_MS + 10000);
  ASSERT_TRUE(wait_until([] { return time_up.load(); })) << screen();
  EXPECT_FALSE(call->returned.load()) << "the line is never handed back";
  EXPECT_EQ(auto_display.load(), 0) << "the handler finds automatic display off";
}

}  // namespace
