// Printing byte strings onto the write page at its cursor: control codes,
// wrapping, the held-back line break and the scroll of the print window.
#pragma once

#include <string_view>

#include "strings/string_value.h"

constexpr int TAB_WIDTH = 8;
constexpr int BELL_PAUSE_MS = 250;

void print_text(StringValue* text, bool line_end);
void write_text(StringValue* text, bool line_end);
void line_break();
void break_if_no_room(StringValue* text);

// print_text over constant text (the story's tables).
void print_text(std::string_view text, bool line_end);
