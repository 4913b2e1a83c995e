// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "runtime/message_box.h"
std::atomic<MessageBoxHandler> message_box_handler{nullptr};
MessageBoxResult show_message_box(const std::string&, const std::string&, MessageBoxStyle) { NOT_BUILT; }
void show_alert(const std::string&) { NOT_BUILT; }
void show_alert_number(int64_t) { NOT_BUILT; }
