/*
 * Carries a plain-mode line into the game as keys and notes asides in the transcript.
 */
#include "plain/plain_turn.h"

#include "display/transcript.h"

namespace {

constexpr int32_t ENTER = 13;

}  // namespace

// Any line answers a key wait with a single Enter. At the command line, the echo is noted in the
// heard text before the keys go in.
void answer_wait(PlainTurn& turn, InputWait wait, std::string_view line) {
  if (wait != INPUT_WAIT_LINE) {
    key_stroke(ENTER, 0);
    return;
  }
  plain_text_note_typed(turn.heard.text, echo_of_line(line));
  hand_over_line(line);
}

std::string answer_time_asked() {
  const std::string line = time_asked_line();
  transcript_note_aside("?");
  transcript_note_shown(line);
  return line;
}

std::optional<std::string> passed_threshold_line(PlainTurn& turn) {
  std::optional<std::string> line = passed_threshold_line(turn.heard.watch);
  if (line) transcript_note_shown(*line);
  return line;
}
