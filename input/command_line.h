// The timed command line: echo, editing and the countdown at row 2, thirty
// passes a second, until Enter or the deadline.
#pragma once

#include "display/plain_text.h"
#include "strings/string_value.h"

// What the command line does when the time is up. It is not expected to
// return (the game ends); should it return, the next pass calls it again.
using TimeUpHandler = void (*)();

constexpr double COMMAND_LINE_RATE = 30;
constexpr int COUNTDOWN_ROW = 2;
constexpr int COUNTDOWN_COLUMN = 32;
constexpr const char* COUNTDOWN_PICTURE = " ###:##.###";

// One pass's edit of the typed line (a variable) by the key event read in it:
// Backspace removes the last character, a letter or the space is added in
// upper case. Whether a key edits at all is told by edits_command_line; any
// other key leaves the line as it is.
bool edits_command_line(float key);
void edit_command_line(StringValue* line, float key);

// The typed line as a temporary. The countdown shows the time left until
// `deadline` (seconds on the clock of seconds_since_start_day); when none is left,
// on_time_up runs instead of the line being returned. Automatic display is
// off then: the handler shows what it prints with display_now.
// The front end is told of the wait (announce_input_wait) once the keys typed
// before the prompt are thrown away; the deadline is the one
// countdown_seconds_left (core/front_end.h) counts down to from then on.
StringValue* read_command_line(double deadline, TimeUpHandler on_time_up);

// The game has ended: no countdown runs any more.
void end_countdown();
