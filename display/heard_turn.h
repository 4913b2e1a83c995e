// What a front end that says the page rather than shows it (plain lines,
// speech, a page's live region) says at each wait of the game, without its
// own I/O: the lines new on the page, the whole page on demand, and the
// time left in words at its thresholds and when asked. One piece, so that
// every such front end says the same lines.
// Plain functions on one record, which its owner calls from one thread at a
// time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame.h"
#include "core/front_end.h"
#include "display/plain_text.h"
#include "display/time_left.h"

struct HeardTurn {
  PlainText text;
  ThresholdWatch watch;
  bool time_limit_told = false;  // the time limit was said at a command line
};

// Shows the newest frame and appends its lines new for `wait` to `lines`.
// Returns the frame, or null when there is none yet. A frame whose size
// does not fit its cells gives no lines. The front end's own thread.
const Frame* take_page_lines(HeardTurn& turn, InputWait wait, std::vector<std::string>& lines);

// The whole page of the frame shown, as said (plain_text_whole_page).
std::vector<std::string> whole_page_lines(HeardTurn& turn, InputWait wait);

// The story thread, at a wait (input_wanted): the display page's lines new
// for `wait`, read from the page itself, for a front end that has no thread
// taking frames for it.
std::vector<std::string> display_page_lines(HeardTurn& turn, InputWait wait);

// The display page as the story thread has it now; `cells` and `kinds` hold
// what the page points at.
PlainPage read_display_page(std::vector<CellWord>& cells, std::vector<uint8_t>& kinds);

// The time left when asked, or that no time limit runs.
std::string time_asked_line();

// At the first command line that says anything while a countdown runs, the
// time limit goes in before its prompt (the last line), followed by
// `keys_hint`: in whole minutes, though some time ran before the prompt
// ("Time left: 30 minutes"). Returns the line put in, once a game.
std::optional<std::string> add_time_limit_line(HeardTurn& turn, InputWait wait, std::vector<std::string>& lines,
                                               std::string_view keys_hint);

// Said after the time limit by the front ends that take F2 and F4 for
// themselves (speech, the browser page): the keys that say the time left
// and the last reply again.
constexpr const char* HEARD_KEYS_HINT = ". Press F2 for the time left, F4 to hear the last reply again.";

// The time left, when a threshold was passed since the watch's last look.
std::optional<std::string> passed_threshold_line(ThresholdWatch& watch);
// How long a thread that says the thresholds sleeps (platform_wait_while_equal)
// until the next one: WAIT_UNTIL_WOKEN when none lies ahead.
uint32_t wait_ms_to_next_threshold();
