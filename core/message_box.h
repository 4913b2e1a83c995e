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

// A box that could not be shown (its caption and text then went to standard
// error) or was closed unanswered gives its default answer: OK for an OK box,
// Yes for a Yes/No box (the Return button: a run-time error nobody could see
// does not end the game, which goes on with its next statement).
MessageBoxResult show_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style);

// show_message_box(text, "Alert", OK).
void show_alert(const std::string& text);

// show_alert with the signed decimal form of n.
void show_alert_number(int64_t n);
