// What the plain front end does at each wait of the game, without its I/O:
// the newest frame's new lines out (display/heard_turn.h, which every front
// end that says the page shares), the player's next line in (handed over
// at the command line, Enter at a key wait), and the lines plain mode
// answers itself.
// Plain functions on one record, which the plain thread owns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/front_end.h"
#include "display/heard_turn.h"
#include "plain/plain_input.h"

struct PlainTurn {
  HeardTurn heard;
  LineReader reader;
};

// Gives the wait the line: at the command line its keys (hand_over_line),
// noted as echoed (the player's terminal showed them); at a key wait the
// key Enter.
void answer_wait(PlainTurn& turn, InputWait wait, std::string_view line);

// The answer to "?": the time left, or that none runs. The transcript
// notes both.
std::string answer_time_asked();

// Said after the time limit at the first command line: the lines plain
// mode answers itself.
constexpr const char* PLAIN_KEYS_HINT =
    ". Type ? for the time left, /again to hear the last reply, /screen for the whole screen.";

// The time left, when a threshold was passed since the last look (noted in
// the transcript).
std::optional<std::string> passed_threshold_line(PlainTurn& turn);
