#include "plain/plain_turn.h"

#include "core/frame.h"
#include "display/transcript.h"

namespace {

constexpr int32_t ENTER = 13;

}  // namespace

const Frame* take_page_lines(PlainTurn& turn, InputWait wait, std::vector<std::string>& lines) {
  const Frame* frame = take_newest_frame();
  if (frame == nullptr) return nullptr;
  if (size_t(frame->rows) * size_t(frame->columns) > frame->cells.size()) return frame;
  const PlainPage page{frame->cells.data(), frame->columns, frame->rows, frame->cursor_row, frame->cursor_column};
  for (PlainLine& line : plain_text_new_lines(turn.text, page, wait)) lines.push_back(std::move(line.text));
  return frame;
}

void answer_wait(PlainTurn& turn, InputWait wait, std::string_view line) {
  if (wait != INPUT_WAIT_LINE) {
    key_stroke(ENTER, 0);
    return;
  }
  plain_text_note_typed(turn.text, echo_of_line(line));
  hand_over_line(line);
}

std::string answer_time_asked() {
  const double left = countdown_seconds_left();
  const std::string line = left < 0 ? "No time limit runs now." : time_left_line(left);
  transcript_note_aside("?");
  transcript_note_shown(line);
  return line;
}

std::optional<std::string> passed_threshold_line(PlainTurn& turn) {
  const int passed = threshold_passed(turn.watch, countdown_seconds_left());
  if (passed < 0) return std::nullopt;
  const std::string line = time_left_line(passed);
  transcript_note_shown(line);
  return line;
}
