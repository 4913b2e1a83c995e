/*
 * Turns raw standard-input bytes into cleaned lines and recognises a few line kinds on its own.
 * take_input_bytes gathers bytes into the reader's partial line and completes it at each '\n'. A
 * completed line goes through clean_input_line unless it grew past LONGEST_INPUT_LINE, in which
 * case everything up to its line end is skipped. end_input completes an unended tail, and
 * next_input_line hands lines out oldest first. Commands and message-box answers are matched on
 * the trimmed line, ignoring the case of ASCII letters.
 */
#include "plain/plain_input.h"

namespace {

bool is_letter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

char upper(char byte) { return byte >= 'a' && byte <= 'z' ? char(byte - 'a' + 'A') : byte; }

std::string_view trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // A non-blank byte exists here, so the last one is at or after first: "  a b " gives "a b".
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence starting at `at`, or 0.
size_t sequence_length(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Narrowing the second byte's range refuses overlong forms: "E0 80 80" has 80 below A0, so it
  // gives 0. Lead bytes C0, C1, F5 and up, and bare continuation bytes, also give 0.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, so its lead byte is dropped on
  // its own.
  if (at + length > text.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[at + i]))) return 0;
  return length;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The line with control characters as spaces: the line end is the only
// control byte written.
std::string printable(std::string line) {
  for (char& byte : line)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = ' ';
  return line;
}

void complete_line(LineReader& reader) {
  // An overlong line yields nothing, but its state is still reset so the next line starts fresh.
  if (!reader.overlong) reader.lines.push_back(clean_input_line(reader.partial));
  reader.partial.clear();
  reader.overlong = false;
}

}  // namespace

void take_input_bytes(LineReader& reader, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!reader.overlong) {
      // The limit is checked before appending. Two 4096-byte reads of one 5000-byte line give 4096
      // (fits), then 4096+904 > 4096, so the line is overlong. Later pieces are ignored until a
      // '\n'.
      if (reader.partial.size() + piece.size() > LONGEST_INPUT_LINE) {
        reader.overlong = true;
        reader.partial.clear();
      } else {
        reader.partial.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    complete_line(reader);
    bytes.remove_prefix(end + 1);
  }
}

void end_input(LineReader& reader) {
  // An overlong unended tail also goes through complete_line, so it is dropped rather than kept.
  if (!reader.partial.empty() || reader.overlong) complete_line(reader);
  reader.ended = true;
}

std::optional<std::string> next_input_line(LineReader& reader) {
  if (reader.lines.empty()) return std::nullopt;
  std::string line = std::move(reader.lines.front());
  reader.lines.pop_front();
  return line;
}

std::string clean_input_line(std::string_view raw) {
  // Only one CR is removed, and only at the very end.
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::string clean;
  clean.reserve(raw.size());
  for (size_t at = 0; at < raw.size();) {
    const size_t length = sequence_length(raw, at);
    if (length == 0) {
      ++at;  // a stray byte: dropped, and the next one read afresh
      continue;
    }
    // NUL is a well-formed one-byte sequence, so it is skipped here rather than by
    // sequence_length.
    if (raw[at] != '\0') clean.append(raw.substr(at, length));
    at += length;
  }
  return clean;
}

std::string echo_of_line(std::string_view line) {
  std::string echo;
  for (char byte : line)
    if (is_letter(byte) || byte == ' ') echo.push_back(upper(byte));
  return echo;
}

PlainCommand plain_command(std::string_view line) {
  const std::string_view command = trimmed(line);
  if (command == "?") return PLAIN_COMMAND_TIME;
  for (std::string_view again : {"/again", "/a"})
    if (same_word(command, again)) return PLAIN_COMMAND_AGAIN;
  for (std::string_view screen : {"/screen", "/s"})
    if (same_word(command, screen)) return PLAIN_COMMAND_SCREEN;
  return PLAIN_COMMAND_NONE;
}

std::vector<std::string> box_prompt_lines(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  std::vector<std::string> lines{printable(caption)};
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // Each '\n' starts a new line, so a text ending in '\n' adds an empty last line.
    lines.push_back(printable(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string choice = "Answer (";
  const std::span<const MessageBoxButton> buttons = message_box_buttons(style);
  for (size_t i = 0; i < buttons.size(); ++i) choice += std::string(i ? " or " : "") + std::string(buttons[i].label);
  lines.push_back(choice + "):");
  return lines;
}

std::optional<MessageBoxResult> box_answer(std::string_view line, MessageBoxStyle style) {
  const std::string_view answer = trimmed(line);
  const std::span<const MessageBoxButton> buttons = message_box_buttons(style);
  // buttons.front() needs the style to have at least one button. The first button is also what
  // box_default_answer returns.
  if (answer.empty()) return buttons.front().result;
  for (const MessageBoxButton& button : buttons)
    if (same_word(answer, button.label) || same_word(answer, button.label.substr(0, 1))) return button.result;
  return std::nullopt;
}

MessageBoxResult box_default_answer(MessageBoxStyle style) { return message_box_buttons(style).front().result; }
