// The messages speech makes of plain mode's lines.
#include "speech/speech_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One named input of plain-mode lines, with the messages speech_messages must return for it.
struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::string> messages;
};

TEST(SpeechMessages, ParagraphsBecomeOneLineEach) {
  // Blank or space-only lines only separate paragraphs and never make a message. Each line is
  // trimmed and joined to the next by one space, and a trailing ">" is joined like any other line.
  // Control characters inside a line become spaces, and all other bytes pass through unchanged.
  const Case cases[] = {
      {"none", {}, {}},
      {"blank lines only", {"", "   ", ""}, {}},
      {"one paragraph",
       {"You find yourself standing in a narrow hallway. A faint mist", "is flowing near your feet.", ">"},
       {"You find yourself standing in a narrow hallway. A faint mist is flowing near your feet. >"}},
      {"paragraphs apart, blank lines at the ends",
       {"", "Exits: east, west", "", "", "Walking down", "the hallway.", ""},
       {"Exits: east, west", "Walking down the hallway."}},
      {"spaces at the ends of lines", {"  a  ", " b"}, {"a b"}},
      {"control characters never split a message", {"one\ntwo\rthree\tfour"}, {"one two three four"}},
      {"a line starting with a dot stays inside its message",
       {"Stay Tuned", "...for another"},
       {"Stay Tuned ...for another"}},
      {"quotes, dollars, backticks and dashes unchanged",
       {"He said \"don't\" -- $HOME `ls` - ~ \\ 'x'"},
       {"He said \"don't\" -- $HOME `ls` - ~ \\ 'x'"}},
      {"UTF-8 unchanged", {"caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"}, {"caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"}},
  };
  // The case's `what` labels each failure.
  for (const Case& c : cases) EXPECT_EQ(speech_messages(c.lines), c.messages) << c.what;
}

// The message is the caption, then ". ", then the text with its line break turned into a space,
// then the buttons the style offers.
TEST(SpeechMessages, BoxSaysCaptionTextAndButtons) {
  EXPECT_EQ(box_message("Out of string space\nat line 3", "Error", MESSAGE_BOX_YES_NO_SYSTEM_MODAL),
            "Error. Out of string space at line 3 Buttons: Yes or No.");
  EXPECT_EQ(box_message("7", "Alert", MESSAGE_BOX_OK), "Alert. 7 Buttons: OK.");
}

}  // namespace
