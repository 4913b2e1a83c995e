// The timed command line: echo, editing and the countdown at row 2, thirty
// passes a second, until Enter or the deadline.
#pragma once

#include "strings/string_value.h"

constexpr double COMMAND_LINE_RATE = 30;
constexpr int COUNTDOWN_ROW = 2;
constexpr int COUNTDOWN_COLUMN = 32;
constexpr const char* COUNTDOWN_PICTURE = " ###:##.###";

// The typed line as a temporary. Runs the time-out ending instead of
// returning when the time runs out.
StringValue* read_command_line();
