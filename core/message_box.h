// Modal message boxes for run-time errors and the runtime's own diagnostics.
// A box blocks only the thread that shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum MessageBoxStyle : int {
  MESSAGE_BOX_OK = 0,                  // application-modal, OK
  MESSAGE_BOX_OK_SYSTEM_MODAL = 1,     // system-modal, OK
  MESSAGE_BOX_YES_NO_SYSTEM_MODAL = 2  // system-modal, Yes and No
};

enum MessageBoxResult : int {
  MESSAGE_BOX_FAILED = -1,  // the box could not be shown, or was closed
  MESSAGE_BOX_RESULT_OK = 1,
  MESSAGE_BOX_RESULT_YES = 6,
  MESSAGE_BOX_RESULT_NO = 7
};

// A box's buttons, left to right: the first is the default (Return, and
// the answer of a box nobody could see), the last Escape's. One table for
// every front end that draws or names them.
struct MessageBoxButton {
  std::string_view label;
  MessageBoxResult result;
};
std::span<const MessageBoxButton> message_box_buttons(MessageBoxStyle style);

// The front end shows the box (FrontEnd::message_box). With no front end to
// show it, the caption and the text go to standard error.
// A box that could not be shown (its caption and text then went to standard
// error) or was closed unanswered gives its default answer: OK for an OK box,
// Yes for a Yes/No box (the Return button: a run-time error nobody could see
// does not end the game, which goes on with its next statement).
MessageBoxResult show_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style);

// show_message_box(text, "Alert", OK).
void show_alert(const std::string& text);

// show_alert with the signed decimal form of n.
void show_alert_number(int64_t n);
