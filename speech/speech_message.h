// What speech says, made from the lines plain mode writes: one message a
// paragraph (a run of non-empty lines), its lines joined into one line.
// A message of several lines may reach the speech module with the server's
// own settings spliced in between, heard aloud; one line never does.
// Pure functions.
#pragma once

#include <string>
#include <vector>

#include "core/message_box.h"

// The paragraphs of `lines` as messages, in order; none for no words.
std::vector<std::string> speech_messages(const std::vector<std::string>& lines);

// A message box as one message: its caption, its text and its buttons.
std::string box_message(const std::string& text, const std::string& caption, MessageBoxStyle style);
