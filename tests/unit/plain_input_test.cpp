// The plain front end's input and time lines: bytes into lines, what a line
// types, box answers, and the thresholds of the time left on a simulated
// countdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_codes.h"
#include "display/time_left.h"
#include "input/typed_line.h"
#include "plain/plain_input.h"

namespace {

// Feeds every chunk to one LineReader in order, then takes lines until none is left. Without
// end_input, a last line with no line end stays held and is not returned.
std::vector<std::string> lines_of(const std::vector<std::string>& chunks, bool end) {
  LineReader reader;
  for (const std::string& chunk : chunks) take_input_bytes(reader, chunk);
  if (end) end_input(reader);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = next_input_line(reader)) lines.push_back(*line);
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(PlainInput, BytesBecomeLinesInOrderWhateverTheirChunks) {
  // The longest allowed line and one byte more. The cases show that a line over the limit is
  // dropped whole, even when its bytes come in several chunks, and that the lines after it are
  // kept.
  const std::string longest(LONGEST_INPUT_LINE, 'a'), too_long(LONGEST_INPUT_LINE + 1, 'b');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool end;
    Lines lines;
  };
  const Case cases[] = {
      {"lines at once", {"look\n\nn\n"}, false, {"look", "", "n"}},
      {"a line in pieces", {"lo", "ok", "\nn"}, false, {"look"}},
      {"the unended last line at the end", {"look\nn"}, true, {"look", "n"}},
      {"nothing after the last line end", {"look\n"}, true, {"look"}},
      {"CR LF line ends", {"look\r\n\r\n"}, false, {"look", ""}},
      {"the longest line is kept", {longest + "\nn\n"}, false, {longest, "n"}},
      {"a longer line is no line", {too_long + "\nn\n"}, false, {"n"}},
      {"a longer line in pieces", {std::string(3000, 'c'), std::string(3000, 'c'), "\nn\n"}, false, {"n"}},
      {"a longer line at the end", {too_long}, true, {}},
  };
  // CR LF ends lose their CR, and an empty line between two line ends is still a line.
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.chunks, c.end), c.lines) << c.name;
}

// A byte that cannot start or continue well-formed UTF-8 is dropped alone. In "a\xC3(z" only the
// lead byte goes and '(' stays. Over-long forms, surrogates and code points past U+10FFFF are
// dropped whole.
TEST(PlainInput, NulBytesAndWhatIsNotUtf8AreLeftOut) {
  struct Case {
    std::string raw, clean;
  };
  const Case cases[] = {
      {std::string("lo\0ok", 5), "look"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                          // é: kept
      {"\xE2\x98\xBA \xF0\x9F\x98\x80", "\xE2\x98\xBA \xF0\x9F\x98\x80"},  // three and four bytes
      {"a\xFF\xFEz", "az"},                                                // never UTF-8
      {"a\xC3(z", "a(z"},                                                  // a lead without its follower
      {"a\xC0\xAFz", "az"},                                                // an over-long '/'
      {"a\xE0\x80\x80z", "az"},                                            // an over-long NUL
      {"a\xED\xA0\x80z", "az"},                                            // a surrogate
      {"a\xF4\x90\x80\x80z", "az"},                                        // past U+10FFFF
      {"a\xE2\x82", "a"},                                                  // cut short at the end
      {"\x80\x80look", "look"},                                            // followers alone
  };
  for (const Case& c : cases) EXPECT_EQ(clean_input_line(c.raw), c.clean) << testing::PrintToString(c.raw);
}

// Only letters and spaces are typed, a capital as its letter with shift, and Enter (13) always
// ends the keys. The echo is the same letters in capitals: "Gold\xC3\xA9" becomes "GOLD".
TEST(PlainInput, ALineTypesItsLettersAndSpacesThenEnter) {
  EXPECT_EQ(keys_for_line("Go n2!"),
            (std::vector<TypedKey>{{'G', MODIFIER_SHIFT}, {'o', 0}, {' ', 0}, {'n', 0}, {13, 0}}));
  EXPECT_EQ(keys_for_line(""), (std::vector<TypedKey>{{13, 0}}));
  EXPECT_EQ(echo_of_line("give Gold\xC3\xA9 coins?"), "GIVE GOLD COINS");
}

// The line is trimmed and compared without case: "?", "/again" or "/a", "/screen" or "/s".
// Anything else on the line, or a partial word such as "/sc", gives none.
TEST(PlainInput, PlainModesOwnLinesAreTheCommandAloneInAnyCase) {
  const std::pair<const char*, PlainCommand> cases[] = {
      {"?", PLAIN_COMMAND_TIME},       {" ? ", PLAIN_COMMAND_TIME},   {"\t?", PLAIN_COMMAND_TIME},
      {"/again", PLAIN_COMMAND_AGAIN}, {" /A ", PLAIN_COMMAND_AGAIN}, {"/Screen", PLAIN_COMMAND_SCREEN},
      {"/s", PLAIN_COMMAND_SCREEN},    {"", PLAIN_COMMAND_NONE},      {"??", PLAIN_COMMAND_NONE},
      {"? look", PLAIN_COMMAND_NONE},  {"help", PLAIN_COMMAND_NONE},  {"/again look", PLAIN_COMMAND_NONE},
      {"again", PLAIN_COMMAND_NONE},   {"/sc", PLAIN_COMMAND_NONE},
  };
  for (const auto& [line, command] : cases) EXPECT_EQ(plain_command(line), command) << line;
}

// The caption comes first, then the text split at its line ends with tabs made into spaces, then
// an answer line naming the style's buttons.
TEST(PlainInput, ABoxIsItsCaptionTextAndButtonsAsWords) {
  EXPECT_EQ(box_prompt_lines("Line: 3\nIllegal function call\nContinue?", "Unhandled Error #5",
                             MESSAGE_BOX_YES_NO_SYSTEM_MODAL),
            (Lines{"Unhandled Error #5", "Line: 3", "Illegal function call", "Continue?", "Answer (Yes or No):"}));
  EXPECT_EQ(box_prompt_lines("Out of\tmemory", "Alert", MESSAGE_BOX_OK),
            (Lines{"Alert", "Out of memory", "Answer (OK):"}));
}

// A trimmed answer matches a button's whole word or its first letter, without case. An empty line
// gives the style's default, and anything else gives no answer.
TEST(PlainInput, ABoxIsAnsweredByAButtonsWordOrFirstLetter) {
  struct Case {
    const char* line;
    MessageBoxStyle style;
    std::optional<MessageBoxResult> answer;
  };
  const Case cases[] = {
      {"y", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, MESSAGE_BOX_RESULT_YES},
      {" YES ", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, MESSAGE_BOX_RESULT_YES},
      {"n", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, MESSAGE_BOX_RESULT_NO},
      {"No", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, MESSAGE_BOX_RESULT_NO},
      {"", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, MESSAGE_BOX_RESULT_YES},  // Enter: the default
      {"ok", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, std::nullopt},
      {"yess", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, std::nullopt},
      {"o", MESSAGE_BOX_OK, MESSAGE_BOX_RESULT_OK},
      {"OK", MESSAGE_BOX_OK_SYSTEM_MODAL, MESSAGE_BOX_RESULT_OK},
      {"", MESSAGE_BOX_OK, MESSAGE_BOX_RESULT_OK},
      {"y", MESSAGE_BOX_OK, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(box_answer(c.line, c.style), c.answer) << c.line << " " << c.style;
  EXPECT_EQ(box_default_answer(MESSAGE_BOX_YES_NO_SYSTEM_MODAL), MESSAGE_BOX_RESULT_YES);
  EXPECT_EQ(box_default_answer(MESSAGE_BOX_OK), MESSAGE_BOX_RESULT_OK);
}

// Seconds are cut to whole ones: 1661.9 becomes 1661, which is 27 × 60 + 41, and 59.999 becomes
// 59. A zero part is left out, one minute or second is said in the singular, and negative times
// give 0 seconds.
TEST(TimeLeft, IsSaidInWordsOfWholeSeconds) {
  const std::pair<double, const char*> cases[] = {
      {1661.9, "27 minutes 41 seconds"},
      {1800, "30 minutes"},
      {60, "1 minute"},
      {61, "1 minute 1 second"},
      {59.999, "59 seconds"},
      {1, "1 second"},
      {0, "0 seconds"},
      {-3, "0 seconds"},
  };
  for (const auto& [seconds, words] : cases) EXPECT_EQ(time_in_words(seconds), words) << seconds;
  EXPECT_EQ(time_left_line(1661.9), "Time left: 27 minutes 41 seconds");
  EXPECT_EQ(threshold_line(300), "5 minutes left");
  EXPECT_EQ(threshold_line(30), "30 seconds left");
}

TEST(TimeLeft, EveryThresholdIsWrittenOnceAsTheCountdownRunsDown) {
  // Thirty minutes looked at every quarter of a second, as a front end woken
  // at (or after) each threshold would.
  ThresholdWatch watch;
  std::vector<int> passed;
  // Quarter 7200 is 1800 seconds. The start itself passes nothing, then each of 25, 20, 15, 10, 5,
  // 2 and 1 minutes and 30 seconds is reported once.
  for (int quarter = 30 * 60 * 4; quarter >= 0; --quarter) {
    const int threshold = threshold_passed(watch, quarter / 4.0);
    if (threshold >= 0) passed.push_back(threshold);
  }
  EXPECT_EQ(passed, (std::vector<int>{1500, 1200, 900, 600, 300, 120, 60, 30}));
}

TEST(TimeLeft, ALongPauseWritesOnlyTheLastThresholdAndNoneBeforeTheCountdown) {
  ThresholdWatch watch;
  // A time of -1 means there is no countdown, and it also forgets the last time seen. That is why
  // 20 after the game ended counts as a first sight.
  EXPECT_EQ(threshold_passed(watch, -1), -1);    // no countdown yet
  EXPECT_EQ(threshold_passed(watch, 1800), -1);  // first seen
  // Only the lowest of the thresholds passed since the last look is reported, and never the ones
  // above it.
  EXPECT_EQ(threshold_passed(watch, 610), 900);  // 25, 20 and 15 minutes passed at once
  EXPECT_EQ(threshold_passed(watch, 601), -1);
  EXPECT_EQ(threshold_passed(watch, -1), -1);  // the game ended
  EXPECT_EQ(threshold_passed(watch, 20), -1);  // a countdown seen afresh passes none
}

TEST(TimeLeft, TheNextThresholdIsWaitedForToTheMillisecond) {
  EXPECT_EQ(ms_to_next_threshold(1800), 300000);
  EXPECT_EQ(ms_to_next_threshold(1500), 300000);  // 25:00 itself was just passed
  // The ms left go to the next threshold below the time and are rounded up: 0.5 ms until 1200
  // gives 1. From 61.25 seconds, 60 is 1250 ms away, and from 30 seconds there is no next
  // threshold.
  EXPECT_EQ(ms_to_next_threshold(1200.0005), 1);
  EXPECT_EQ(ms_to_next_threshold(61.25), 1250);
  EXPECT_EQ(ms_to_next_threshold(30), -1);
  EXPECT_EQ(ms_to_next_threshold(-1), -1);
}
