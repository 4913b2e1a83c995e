#include "plain/plain_turn.h"

#include <cmath>

#include "display/frame_builder.h"
#include "display/transcript.h"
#include "input/key_intake.h"

namespace {

constexpr int32_t ENTER = 13;
// The most events one key stroke makes (Shift down, key down and up, Shift up).
constexpr uint32_t EVENTS_PER_KEY = 4;

uint32_t key_event_room() {
  const uint32_t waiting = key_event_queue.write_index.load() - key_event_queue.read_index.load();
  return waiting >= uint32_t(KEY_EVENT_QUEUE_SIZE - 1) ? 0 : uint32_t(KEY_EVENT_QUEUE_SIZE - 1) - waiting;
}

}  // namespace

namespace {

// The page of a frame slot, or nothing when its size does not fit its cells.
std::optional<PlainPage> page_of(int slot_index) {
  if (slot_index < 0) return std::nullopt;
  const FrameSlot& slot = frame_ring.slots[slot_index];
  if (size_t(slot.rows) * size_t(slot.columns) > slot.cells.size()) return std::nullopt;
  return PlainPage{slot.cells.data(), slot.columns, slot.rows, slot.cursor_row, slot.cursor_column, slot.row_kinds};
}

}  // namespace

int take_page_lines(PlainTurn& turn, InputWait wait, std::vector<std::string>& lines) {
  const int slot_index = show_newest_frame();
  if (const std::optional<PlainPage> page = page_of(slot_index))
    for (PlainLine& line : plain_text_new_lines(turn.text, *page, wait)) lines.push_back(std::move(line.text));
  return slot_index;
}

std::vector<std::string> whole_page_lines(PlainTurn& turn, InputWait wait) {
  const std::optional<PlainPage> page = page_of(show_newest_frame());
  return page ? plain_text_whole_page(turn.text, *page, wait) : std::vector<std::string>{};
}

void hand_over_line(PlainTurn& turn, InputWait wait, std::string_view line) {
  if (wait != INPUT_WAIT_LINE) {
    key_stroke(ENTER, 0);
    return;
  }
  turn.typing = keys_for_line(line);
  turn.typed = 0;
  plain_text_note_typed(turn.text, echo_of_line(line));
  type_more(turn);
}

void type_more(PlainTurn& turn) {
  while (turn.typed < turn.typing.size() && key_event_room() >= EVENTS_PER_KEY) {
    const TypedKey& key = turn.typing[turn.typed++];
    key_stroke(key.code, key.modifiers);
  }
}

bool typing(const PlainTurn& turn) { return turn.typed < turn.typing.size(); }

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
