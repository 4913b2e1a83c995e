/*
 * Turns the display page into plain lines for front ends that say it rather than show it, either
 * from the newest frame on the front end's thread or from the live text screen on the story
 * thread. Both paths build a PlainPage and pass it through the turn's PlainText, so one record
 * remembers what was already said from wait to wait. The time-left helpers read the countdown, and
 * the turn's flag keeps the time limit from being said twice.
 */
#include "display/heard_turn.h"

#include <cmath>

#include "console/text_screen.h"
#include "platform/platform.h"

namespace {

// The page of a frame, or nothing when there is none or its size does not
// fit its cells.
std::optional<PlainPage> page_of(const Frame* frame) {
  // A frame whose cells are fewer than rows times columns is refused, so the page is never read
  // past its cells; row kinds shorter than the rows are dropped, and the page is then read as all
  // text.
  if (frame == nullptr || size_t(frame->rows) * size_t(frame->columns) > frame->cells.size()) return std::nullopt;
  const uint8_t* kinds = frame->row_kinds.size() >= size_t(frame->rows) ? frame->row_kinds.data() : nullptr;
  return PlainPage{frame->cells.data(), frame->columns, frame->rows, frame->cursor_row, frame->cursor_column, kinds};
}

}  // namespace

const Frame* take_page_lines(HeardTurn& turn, InputWait wait, std::vector<std::string>& lines) {
  const Frame* frame = take_newest_frame();
  if (const std::optional<PlainPage> page = page_of(frame))
    for (PlainLine& line : plain_text_new_lines(turn.text, *page, wait)) lines.push_back(std::move(line.text));
  return frame;
}

std::vector<std::string> whole_page_lines(HeardTurn& turn, InputWait wait) {
  const std::optional<PlainPage> page = page_of(take_newest_frame());
  return page ? plain_text_whole_page(turn.text, *page, wait) : std::vector<std::string>{};
}

// The returned page points into `cells` and `kinds`, so both must outlive it and must not be
// resized while it is in use.
PlainPage read_display_page(std::vector<CellWord>& cells, std::vector<uint8_t>& kinds) {
  const TextScreen& screen = display_screen();
  PlainPage page;
  page.columns = screen.columns.load();
  page.rows = screen.rows.load();
  cells.resize(size_t(page.columns) * size_t(page.rows));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = cell_load(screen.cells, int(i));
  page.cells = cells.data();
  kinds.resize(size_t(page.rows));
  for (size_t row = 0; row < kinds.size(); ++row) kinds[row] = screen.row_kinds[row];
  page.row_kinds = kinds.data();
  // The screen's cursor is taken down by one for the page's 0-based cursor, so a screen cursor of
  // 1 becomes column 0.
  page.cursor_row = screen.cursor_row.load() - 1;
  page.cursor_column = screen.cursor_column.load() - 1;
  // A line end held back shows the cursor at the start of the next row.
  if (screen.pending_break.load() == 2 && page.cursor_row < page.rows - 1) {
    page.cursor_row += 1;
    page.cursor_column = 0;
  }
  return page;
}

std::vector<std::string> display_page_lines(HeardTurn& turn, InputWait wait) {
  std::vector<CellWord> cells;
  std::vector<uint8_t> kinds;
  const PlainPage page = read_display_page(cells, kinds);
  std::vector<std::string> lines;
  for (PlainLine& line : plain_text_new_lines(turn.text, page, wait)) lines.push_back(std::move(line.text));
  return lines;
}

std::string time_asked_line() {
  const double left = countdown_seconds_left();
  return left < 0 ? "No time limit runs now." : time_left_line(left);
}

std::optional<std::string> add_time_limit_line(HeardTurn& turn, InputWait wait, std::vector<std::string>& lines,
                                               std::string_view keys_hint) {
  const double left = countdown_seconds_left();
  // The empty check keeps `lines.end() - 1` below from pointing before the first line.
  if (wait != INPUT_WAIT_LINE || left < 0 || turn.time_limit_told || lines.empty()) return std::nullopt;
  turn.time_limit_told = true;
  // Example: 1790 s left gives 1790 / 60 = 29.8, rounded to 30, so 1800 s are told; under a
  // minute, the seconds are told as they are.
  const double told = left >= 60 ? 60 * std::round(left / 60) : left;
  const std::string line = time_left_line(told) + std::string(keys_hint);
  lines.insert(lines.end() - 1, line);
  return line;
}

std::optional<std::string> passed_threshold_line(ThresholdWatch& watch) {
  const int passed = threshold_passed(watch, countdown_seconds_left());
  if (passed < 0) return std::nullopt;
  return threshold_line(passed);
}

uint32_t wait_ms_to_next_threshold() {
  // A negative wait means no threshold lies ahead; a real wait is capped one below
  // WAIT_UNTIL_WOKEN so it is never taken for that.
  const int64_t ms = ms_to_next_threshold(countdown_seconds_left());
  // A millisecond past it, so the look after the wait finds it passed.
  return ms < 0 ? WAIT_UNTIL_WOKEN : uint32_t(std::min<int64_t>(ms + 1, WAIT_UNTIL_WOKEN - 1));
}
