// Lines of input for the plain front end: bytes into lines, what a line
// types at the command line, and a line as the answer to a message box.
// Plain functions on the reader's record; the plain thread owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_box.h"

// A longer line is dropped whole, as the window drops a key it does not
// know: nothing of it reaches the game.
constexpr size_t LONGEST_INPUT_LINE = 4096;

struct LineReader {
  std::deque<std::string> lines;  // complete lines, cleaned, oldest first
  std::string partial;            // the bytes of the line still being read
  bool overlong = false;          // the line being read is past the limit: skipped to its end
  bool ended = false;             // the input ended (its last line, if unended, is in `lines`)
};

// Bytes as read; every line end completes a line.
void take_input_bytes(LineReader& reader, std::string_view bytes);
// The end of input: an unended last line counts as a line.
void end_input(LineReader& reader);
// The oldest complete line, if any.
std::optional<std::string> next_input_line(LineReader& reader);

// A line without what no key makes: NUL bytes and bytes that are not UTF-8
// are left out, and so is the CR of a CR LF line end.
std::string clean_input_line(std::string_view raw);

// The line as the command line echoes it (hand_over_line types it): its
// letters in capitals, and its spaces.
std::string echo_of_line(std::string_view line);

// Lines plain mode answers itself, at any wait: they take no game time and
// never reach the game (which reads only letters and spaces). Each is the
// line alone, spaces around it allowed, any case.
enum PlainCommand : int {
  PLAIN_COMMAND_NONE,    // a line for the game
  PLAIN_COMMAND_TIME,    // "?": the time left
  PLAIN_COMMAND_AGAIN,   // "/again" or "/a": the last reply again
  PLAIN_COMMAND_SCREEN,  // "/screen" or "/s": the whole screen
};
PlainCommand plain_command(std::string_view line);

// A message box as lines of text: the caption, the text, and the buttons as
// words ending the last line, after which the answer is typed.
std::vector<std::string> box_prompt_lines(const std::string& text, const std::string& caption, MessageBoxStyle style);
// The line as an answer: a button's word or first letter, any case; an
// empty line takes the default button (as Enter does in a box). Nothing
// when it names no button.
std::optional<MessageBoxResult> box_answer(std::string_view line, MessageBoxStyle style);
// What a box gives when no answer can come (the end of input).
MessageBoxResult box_default_answer(MessageBoxStyle style);
