#include "core/message_box.h"

std::atomic<MessageBoxHandler> message_box_handler{nullptr};

MessageBoxResult show_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  MessageBoxHandler handler = message_box_handler.load();
  const MessageBoxResult answer = handler ? handler(text, caption, style) : platform_message_box(text, caption, style);
  if (answer != MESSAGE_BOX_FAILED) return answer;
  return style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL ? MESSAGE_BOX_RESULT_YES : MESSAGE_BOX_RESULT_OK;
}

void show_alert(const std::string& text) { show_message_box(text, "Alert", MESSAGE_BOX_OK); }

void show_alert_number(int64_t n) { show_alert(std::to_string(n)); }
