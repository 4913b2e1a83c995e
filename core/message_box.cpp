/*
 * Picks each style's buttons and shows boxes through the front end, or on standard error when none
 * is set; a box that fails or is closed answers with its style's first button.
 */
#include "core/message_box.h"

#include <cstdio>

#include "core/front_end.h"

namespace {

constexpr MessageBoxButton OK_BUTTONS[] = {{"OK", MESSAGE_BOX_RESULT_OK}};
constexpr MessageBoxButton YES_NO_BUTTONS[] = {{"Yes", MESSAGE_BOX_RESULT_YES}, {"No", MESSAGE_BOX_RESULT_NO}};

}  // namespace

std::span<const MessageBoxButton> message_box_buttons(MessageBoxStyle style) {
  // Both OK styles share OK_BUTTONS.
  if (style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL) return YES_NO_BUTTONS;
  return OK_BUTTONS;
}

MessageBoxResult show_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  MessageBoxResult answer = MESSAGE_BOX_FAILED;
  if (front_end.message_box) answer = front_end.message_box(text, caption, style);
  else std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
  if (answer != MESSAGE_BOX_FAILED) return answer;
  // A Yes/No box closed unanswered thus gives YES_NO_BUTTONS' first, Yes.
  return message_box_buttons(style).front().result;
}

void show_alert(const std::string& text) { show_message_box(text, "Alert", MESSAGE_BOX_OK); }

void show_alert_number(int64_t n) { show_alert(std::to_string(n)); }
