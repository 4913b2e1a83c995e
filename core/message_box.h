// Modal message boxes for run-time errors and the runtime's own diagnostics.
// A box blocks only the thread that shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// Test seam: when set, boxes go here instead of to the platform. Tests answer
// boxes through it without a display.
using MessageBoxHandler = MessageBoxResult (*)(const std::string& text, const std::string& caption,
                                              MessageBoxStyle style);
extern std::atomic<MessageBoxHandler> message_box_handler;

MessageBoxResult show_message_box(const std::string& text, const std::string& caption,
                                  MessageBoxStyle style);

// show_message_box(text, "Alert", OK).
void show_alert(const std::string& text);

// show_alert with the signed decimal form of n.
void show_alert_number(int64_t n);
