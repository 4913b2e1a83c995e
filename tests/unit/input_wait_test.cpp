// How the game tells the front end, and the transcript, that it waits for
// the player: once per wait, with the page in the newest frame, and at the
// command line only after the keys typed before it were thrown away. On the
// fake clock; the test thread plays the story thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "display/plain_text.h"
#include "display/transcript.h"
#include "input/command_line.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "strings/string_value.h"
#include "tests/support/fake_platform.h"
#include "tests/support/runtime_clock.h"

namespace {

constexpr uint32_t KEY_WAIT_MS = 1000;
constexpr double SECONDS_LEFT = 100;
constexpr int PROMPT_ROW = 20;

// What the front end was told, and what it saw in the newest frame then.
std::vector<InputWait> told;
std::vector<std::string> newest_frame_rows;
// Typed by the front end when it is told of a command line.
std::string line_to_type;

void note_input_wanted(InputWait wait) {
  told.push_back(wait);
  const Frame* newest = take_newest_frame();
  newest_frame_rows.clear();
  if (newest != nullptr) {
    const Frame& frame = *newest;
    for (int row = 0; row < frame.rows; ++row)
      newest_frame_rows.push_back(plain_text_row(frame.cells.data() + row * frame.columns, frame.columns));
  }
  if (wait == INPUT_WAIT_LINE) {
    for (char key : line_to_type) key_stroke(key, 0);
    key_stroke('\r', 0);
  }
}

void type(const std::string& keys) {
  for (char key : keys) key_stroke(key, 0);
}

// One pass of a key wait's loop, as the story's: nothing waits, so it sleeps.
void key_wait_pass() {
  const uint32_t mark = input_mark();
  ASSERT_EQ(read_key()->length, 0);
  wait_for_input_after(mark, KEY_WAIT_MS);
}

std::string read_line() {
  move_cursor(PROMPT_ROW, 1);
  print_text(std::string_view("> "), false);
  return to_std_string(read_command_line(seconds_since_start_day() + SECONDS_LEFT, [] { FAIL() << "time up"; }));
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class InputWaits : public testing::Test {
 protected:
  void SetUp() override {
    reset_story_side(1000);
    // No main loop runs: display_now builds the frame on this thread.
    auto_display = 0;
    front_end.input_wanted = note_input_wanted;
    told.clear();
  }
  void TearDown() override { front_end.input_wanted = nullptr; }
};

}  // namespace

TEST_F(InputWaits, AKeyWaitIsToldOnceHoweverOftenItsLoopComesBack) {
  print_text(std::string_view("PRESS ANY KEY..."), true);
  for (int pass = 0; pass < 5; ++pass) key_wait_pass();
  EXPECT_EQ(told, std::vector<InputWait>{INPUT_WAIT_KEY});
  EXPECT_EQ(newest_frame_rows.at(0), "PRESS ANY KEY...") << "the page is in the newest frame when told";

  // The key ends that wait; the next one is told afresh.
  key_stroke('\r', 0);
  EXPECT_EQ(read_key()->length, 1);
  key_wait_pass();
  key_wait_pass();
  EXPECT_EQ(told, (std::vector<InputWait>{INPUT_WAIT_KEY, INPUT_WAIT_KEY}));
}

TEST_F(InputWaits, TheCommandLineIsToldAfterItsDrainAndTakesWhatIsTypedThen) {
  EXPECT_EQ(countdown_seconds_left(), -1) << "no countdown before the first command line";
  type("xy");  // typed before the prompt: thrown away
  line_to_type = "look";
  front_end.input_wanted = [](InputWait wait) {
    EXPECT_EQ(key_buffer.head.load(), key_buffer.tail.load()) << "told before the drain";
    note_input_wanted(wait);
  };
  EXPECT_EQ(read_line(), "LOOK");
  EXPECT_EQ(told, std::vector<InputWait>{INPUT_WAIT_LINE});

  // The countdown goes on between command lines, on any thread's asking.
  fake_clock_advance_ms(2500);
  EXPECT_GT(countdown_seconds_left(), 0);
  EXPECT_LE(countdown_seconds_left(), SECONDS_LEFT - 2.5);
  end_countdown();
  EXPECT_EQ(countdown_seconds_left(), -1);
}

TEST_F(InputWaits, TheCountdownIsTheDeadlineLessTheClock) {
  line_to_type = "";
  front_end.input_wanted = [](InputWait wait) {
    // Nothing has moved the clock since the deadline was set.
    EXPECT_DOUBLE_EQ(countdown_seconds_left(), SECONDS_LEFT);
    fake_clock_advance_ms(30250);
    EXPECT_DOUBLE_EQ(countdown_seconds_left(), SECONDS_LEFT - 30.25);
    note_input_wanted(wait);
  };
  EXPECT_EQ(read_line(), "");
  fake_clock_advance_ms(200000);
  EXPECT_EQ(countdown_seconds_left(), 0) << "never below zero";
}

TEST_F(InputWaits, TheTranscriptHasThePagesAndTheLinesAfterTheirPrompts) {
  char path[] = "/tmp/nightledger-transcript-XXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  close(descriptor);
  ASSERT_TRUE(open_transcript(path, "Transcript header", countdown_cells()));

  print_text(std::string_view("A narrow hallway."), true);
  key_wait_pass();
  key_stroke('\r', 0);
  ASSERT_EQ(read_key()->length, 1);
  line_to_type = "look around";
  EXPECT_EQ(read_line(), "LOOK AROUND");
  // The closing prompt, under the line as the command line left it.
  move_cursor(25, 1);
  print_text(std::string_view("Press any key to continue"), false);
  auto_display = 0;  // the command line turned it on again; no main loop runs here
  announce_input_wait(INPUT_WAIT_KEY);

  EXPECT_EQ(file_text(path),
            "Transcript header\nA narrow hallway.\n[Press Enter]\n> LOOK AROUND\nPress any key to continue\n[Press "
            "Enter]\n");
  std::remove(path);
}

TEST_F(InputWaits, OpeningAnotherTranscriptFinishesTheFirstAndStartsAfresh) {
  char first[] = "/tmp/nightledger-transcript-XXXXXX";
  char second[] = "/tmp/nightledger-transcript-XXXXXX";
  for (char* path : {first, second}) {
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
  }
  print_text(std::string_view("A narrow hallway."), true);
  ASSERT_TRUE(open_transcript(first, "First", {}));
  transcript_note_wait(INPUT_WAIT_KEY);
  transcript_note_shown("Time left: 25:00");
  // The page is new to the second file, and nothing more goes to the first.
  ASSERT_TRUE(open_transcript(second, "Second", {}));
  transcript_note_wait(INPUT_WAIT_KEY);
  // Finished, the file is closed: nothing more is written to it.
  finish_transcript();
  EXPECT_FALSE(transcript_open());
  transcript_note_shown("Too late");
  EXPECT_EQ(file_text(first), "First\nA narrow hallway.\n[Press Enter]\nTime left: 25:00\n");
  EXPECT_EQ(file_text(second), "Second\nA narrow hallway.\n[Press Enter]\n");
  std::remove(first);
  std::remove(second);
}

TEST(Transcript, AFileThatCannotBeWrittenWarnsOnceAndPlayGoesOn) {
  for (const char* path : {"/nonexistent-folder/transcript.txt", "/dev/full"}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_transcript(path, "Transcript header", {}));
    transcript_note_shown("Time left: 25:00");
    transcript_note_aside("?");
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_NE(warnings.find(path), std::string::npos) << warnings;
    EXPECT_FALSE(transcript_open());
  }
}

TEST(Transcript, AFifoNobodyReadsWarnsAtOnceAndAFileLackingItsLastLineEndStartsOnAFreshLine) {
  char folder[] = "/tmp/nightledger-transcript-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open_transcript(fifo, "Transcript header", {}));  // returns: no reader to wait for
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing reads it"), std::string::npos);

  const std::string file = std::string(folder) + "/file";
  for (const char* before : {"An unended line", "An ended line\n"}) {
    SCOPED_TRACE(before);
    std::FILE* start = std::fopen(file.c_str(), "w");
    ASSERT_NE(start, nullptr);
    std::fputs(before, start);
    std::fclose(start);
    ASSERT_TRUE(open_transcript(file, "Header", {}));
    finish_transcript();
    const std::string ended = before[std::strlen(before) - 1] == '\n' ? before : std::string(before) + "\n";
    EXPECT_EQ(file_text(file.c_str()), ended + "\nHeader\n");
  }
  std::remove(file.c_str());
  std::remove(fifo.c_str());
  rmdir(folder);
}
