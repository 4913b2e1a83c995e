// What the plain front end does at each wait of the game, without its I/O:
// the newest frame's new lines out, the player's next line in (handed over
// at the command line, Enter at a key wait).
// Plain functions on one record, which the plain thread owns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame.h"
#include "core/front_end.h"
#include "display/plain_text.h"
#include "display/time_left.h"
#include "plain/plain_input.h"

struct PlainTurn {
  PlainText text;
  LineReader reader;
  ThresholdWatch watch;
};

// Shows the newest frame and appends its lines new for `wait` to `lines`.
// Returns the frame, or null when there is none yet. A frame whose size
// does not fit its cells gives no lines.
const Frame* take_page_lines(PlainTurn& turn, InputWait wait, std::vector<std::string>& lines);

// Gives the wait the line: at the command line its keys (hand_over_line),
// noted as echoed (the player's terminal showed them); at a key wait the
// key Enter.
void answer_wait(PlainTurn& turn, InputWait wait, std::string_view line);

// The whole page of the frame shown, as said (plain_text_whole_page).
std::vector<std::string> whole_page_lines(PlainTurn& turn, InputWait wait);

// The answer to "?": the time left, or that none runs. The transcript
// notes both.
std::string answer_time_asked();

// Said once, at the first command line: the time limit, and the lines
// plain mode answers itself.
std::string first_time_left_line(double seconds_left);

// The time left, when a threshold was passed since the last look (noted in
// the transcript).
std::optional<std::string> passed_threshold_line(PlainTurn& turn);
