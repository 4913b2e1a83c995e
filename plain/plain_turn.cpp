#include "plain/plain_turn.h"

#include <cmath>

#include "core/frame.h"
#include "display/transcript.h"

namespace {

constexpr int32_t ENTER = 13;

}  // namespace

namespace {

// The page of a frame, or nothing when there is none or its size does not
// fit its cells.
std::optional<PlainPage> page_of(const Frame* frame) {
  if (frame == nullptr || size_t(frame->rows) * size_t(frame->columns) > frame->cells.size()) return std::nullopt;
  const uint8_t* kinds = frame->row_kinds.size() >= size_t(frame->rows) ? frame->row_kinds.data() : nullptr;
  return PlainPage{frame->cells.data(), frame->columns, frame->rows, frame->cursor_row, frame->cursor_column, kinds};
}

}  // namespace

const Frame* take_page_lines(PlainTurn& turn, InputWait wait, std::vector<std::string>& lines) {
  const Frame* frame = take_newest_frame();
  if (const std::optional<PlainPage> page = page_of(frame))
    for (PlainLine& line : plain_text_new_lines(turn.text, *page, wait)) lines.push_back(std::move(line.text));
  return frame;
}

std::vector<std::string> whole_page_lines(PlainTurn& turn, InputWait wait) {
  const std::optional<PlainPage> page = page_of(take_newest_frame());
  return page ? plain_text_whole_page(turn.text, *page, wait) : std::vector<std::string>{};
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
  const std::string line = threshold_line(passed);
  transcript_note_shown(line);
  return line;
}

std::string first_time_left_line(double seconds_left) {
  // In whole minutes: the limit, though some time ran before the prompt.
  const double told = seconds_left >= 60 ? 60 * std::round(seconds_left / 60) : seconds_left;
  return time_left_line(told) +
         ". Type ? for the time left, /again to hear the last reply, /screen for the whole screen.";
}
