/*
 * Turns plain-mode lines and message boxes into speech messages of one line each. one_line
 * flattens a line, add_to joins non-empty pieces with one space, and speech_messages starts a new
 * message at every line left empty after flattening.
 */
#include "speech/speech_message.h"

#include <span>

namespace {

// A line's control characters as spaces, and its spaces at either end
// dropped: a line break inside a message is what must never reach the
// server.
std::string one_line(const std::string& line) {
  std::string out = line;
  for (char& byte : out)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) byte = ' ';
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // first exists here, so find_last_not_of does too; for "  ab " first is 2 and last is 3, giving
  // length 2.
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void add_to(std::string& message, const std::string& words) {
  if (words.empty()) return;
  if (!message.empty()) message += ' ';
  message += words;
}

}  // namespace

std::vector<std::string> speech_messages(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  std::string paragraph;
  for (const std::string& line : lines) {
    const std::string words = one_line(line);
    if (words.empty() && !paragraph.empty()) messages.push_back(std::move(paragraph));
    // A run of blank lines gives no empty message, and clear resets the moved-from paragraph.
    if (words.empty()) paragraph.clear();
    add_to(paragraph, words);
  }
  if (!paragraph.empty()) messages.push_back(std::move(paragraph));
  return messages;
}

std::string box_message(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  std::string message = one_line(caption);
  if (!message.empty()) message += '.';
  add_to(message, one_line(text));
  std::string buttons;
  const std::span<const MessageBoxButton> labels = message_box_buttons(style);
  // With labels A, B and C this gives "A or B or C".
  for (size_t i = 0; i < labels.size(); ++i) buttons += std::string(i ? " or " : "") + std::string(labels[i].label);
  add_to(message, "Buttons: " + buttons + ".");
  return message;
}
