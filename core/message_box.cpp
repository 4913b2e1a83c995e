#include "core/message_box.h"

std::atomic<MessageBoxHandler> message_box_handler{nullptr};

MessageBoxResult show_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  if (MessageBoxHandler handler = message_box_handler.load()) return handler(text, caption, style);
  return platform_message_box(text, caption, style);
}

void show_alert(const std::string& text) { show_message_box(text, "Alert", MESSAGE_BOX_OK); }

void show_alert_number(int64_t n) { show_alert(std::to_string(n)); }
