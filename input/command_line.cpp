// The timed command line: the player types here, thirty passes a second.
//
// Each pass starts from the screen saved at entry (page 1), echoes the line,
// takes one key event (a backlog no typist makes at once), edits, draws the
// countdown and only then shows the screen with display_now, so the window
// never sees a pass half drawn.
// The routine is written as story statements: errors raised by the
// operations it calls are reported after the statement like any other.
#include "input/command_line.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

#include "console/picture_format.h"
#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "core/front_end.h"
#include "display/frame_builder.h"
#include "display/transcript.h"
#include "input/command_line_internal.h"
#include "input/polling.h"
#include "input/polling_internal.h"
#include "input/typed_line.h"
#include "platform/platform.h"
#include "strings/statement.h"

std::atomic<double> countdown_deadline{-1};

namespace {

constexpr float KEY_BACKSPACE = 8;
constexpr float KEY_ENTER = 13;

// More events waiting than half a second of passes takes is no one typing:
// a person at fifteen taps a second (two events each) keeps the queue at a
// few, a held key's repeats come as presses alone. Such a backlog (a paste,
// a tool typing) is taken in one pass, so Enter after it is answered at once.
constexpr uint32_t STORM_BACKLOG_EVENTS = uint32_t(COMMAND_LINE_RATE) / 2;

bool typeable(float key) { return (key >= 65 && key <= 90) || (key >= 97 && key <= 122) || key == 32; }

// Where the echo of a line `length` long starts, printed at the cell (row,
// column) as print_text places it: on the next row when it does not fit on
// the rest of this one.
struct EchoStart {
  int32_t row, column;
};
EchoStart echo_start(int32_t row, int32_t column, int32_t length, int32_t columns) {
  if (column != 1 && column - 1 + length > columns) return {row + 1, 1};
  return {row, column};
}

// The row the cursor ends on once the echo and its line end are printed;
// below the print window's bottom row the page scrolls.
int32_t echo_end_row(int32_t row, int32_t column, int32_t length, int32_t columns) {
  const EchoStart start = echo_start(row, column, length, columns);
  const int32_t cells = start.column - 1 + length;
  return start.row + 1 + (cells > 0 ? divide_checked(cells - 1, columns) : 0);
}

// A letter more is taken only while its echo leaves the page where it is: a
// line long enough to reach the window's last row would scroll the banner
// and the countdown's row away. (A prompt so low that even an empty echo
// scrolls keeps that one scroll and no more.)
bool echo_has_room(int32_t row, int32_t column, int32_t new_length) {
  const TextScreen& page = write_screen();
  const int32_t columns = page.columns, bottom = page.window_bottom;
  const int32_t lowest = std::max(bottom, echo_end_row(row, column, 0, columns));
  return echo_end_row(row, column, new_length, columns) <= lowest;
}

// The cell just past the echoed line: where the player's next letter goes
// (on the last row when a prompt too low has the echo scroll).
void mark_typing_cell(int32_t row, int32_t column, int32_t length) {
  const TextScreen& page = write_screen();
  const int32_t columns = page.columns;
  const EchoStart start = echo_start(row, column, length, columns);
  const int32_t cells = start.column - 1 + length;
  text_console.typing_row.store(std::min(start.row + divide_checked(cells, columns), int32_t(page.rows)));
  text_console.typing_column.store(remainder_checked(cells, columns) + 1);
}

void clear_typing_cell() {
  text_console.typing_row.store(0);
  text_console.typing_column.store(0);
}

// Minutes and seconds through the picture, as one line at the cursor.
void write_countdown(StringValue* countdown, float minutes, float seconds) {
  assign_string(countdown, string_literal(""));
  StringValue* picture = string_literal(COUNTDOWN_PICTURE);
  int32_t position = format_with_picture(picture, 0, minutes, countdown);
  if (!error_pending()) format_with_picture(picture, position, seconds, countdown);
  // After a formatting error the text so far goes out without a line end.
  write_text(countdown, !error_pending());
}

}  // namespace

double countdown_seconds_left() {
  const double deadline = countdown_deadline.load();
  if (deadline < 0) return -1;
  // seconds_since_start_day without its error check: any thread may ask.
  const uint64_t ms = platform_clock_ms() - uint64_t(base_clock) + uint64_t(base_day_ms);
  return std::max(0.0, deadline - double(ms) / 1000.0);
}

void end_countdown() { countdown_deadline.store(-1); }

QuietCells countdown_cells() {
  return {COUNTDOWN_ROW - 1, COUNTDOWN_COLUMN - 1, int32_t(std::string_view(COUNTDOWN_PICTURE).size())};
}

bool edits_command_line(float key) { return key == KEY_BACKSPACE || typeable(key); }

void edit_command_line(StringValue* line, float key) {
  if (key == KEY_BACKSPACE) {
    assign_string(line, left_part(line, line->length - 1));
  } else if (typeable(key)) {
    assign_string(line, to_upper(concat_strings(line, char_to_string(int32_t(key)))));
  }
}

namespace {

// The key's edit, a letter only while the line has room for its echo.
void take_into_line(StringValue* line, float key, float start_row, float start_column) {
  if (edits_command_line(key) &&
      (!typeable(key) || echo_has_room(int32_t(start_row), int32_t(start_column), line->length + 1)))
    edit_command_line(line, key);
}

// Up to Enter, and no further than what waits now: a flood still coming in
// does not hold the pass. Returns the last key taken.
float take_waiting_keys(StringValue* line, float key, float start_row, float start_column) {
  ROUTINE_START();
  for (uint32_t left = key_events_waiting(); left > 0 && key != KEY_ENTER; --left) {
    STATEMENT(key = float(read_key_event()));
    STATEMENT(take_into_line(line, key, start_row, start_column));
  }
  // The page shows the line as taken, Enter or not: it was echoed before
  // the keys of this pass.
  STATEMENT(copy_page(1, 0));
  STATEMENT(move_cursor(int64_t(start_row), int64_t(start_column)));
  STATEMENT(print_text(line, true));
  mark_typing_cell(int32_t(start_row), int32_t(start_column), line->length);
  return key;
}

}  // namespace

StringValue* read_command_line(double deadline, TimeUpHandler on_time_up) {
  ROUTINE_START();
  StringValue* line = new_string(0, false);
  StringValue* countdown = new_string(0, false);
  float start_row = 0, start_column = 0, key = 0, minutes = 0, seconds = 0;
  long double time_left = 0;
  bool buffer_empty = false;

  countdown_deadline.store(deadline);
  STATEMENT(start_column = float(current_column()));
  STATEMENT(start_row = float(current_row()));
  STATEMENT(copy_page(0, 1));
  // Keys typed before the prompt are thrown away. A poll that finds keys
  // waiting only yields, so a full queue drains at once.
  do {
    STATEMENT(key = float(read_key_event()));
    STATEMENT(read_key());
    STATEMENT(buffer_empty = read_key()->length == 0);
  } while (!(key == 0 && buffer_empty));
  STATEMENT(announce_input_wait(INPUT_WAIT_LINE));

  for (;;) {
    STATEMENT(limit_rate(COMMAND_LINE_RATE));
    STATEMENT(copy_page(1, 0));
    STATEMENT(move_cursor(int64_t(start_row), int64_t(start_column)));
    STATEMENT(print_text(line, true));
    mark_typing_cell(int32_t(start_row), int32_t(start_column), line->length);
    STATEMENT(key = float(read_key_event()));
    STATEMENT(take_into_line(line, key, start_row, start_column));
    // A backlog no typist makes, or a line a front end handed over whole
    // (plain mode's), is no typing: taken in this pass.
    if (key != KEY_ENTER && (key_events_waiting() > STORM_BACKLOG_EVENTS || handed_line_waiting()))
      STATEMENT(key = take_waiting_keys(line, key, start_row, start_column));
    // The deadline's own clock: the time left does not jump at midnight.
    STATEMENT(time_left = (long double)(deadline - seconds_since_start_day()));
    STATEMENT(minutes = float(std::trunc(time_left / 60)));
    STATEMENT(seconds = float(time_left - 60 * (long double)minutes));
    STATEMENT(move_cursor(COUNTDOWN_ROW, COUNTDOWN_COLUMN));
    STATEMENT(write_countdown(countdown, minutes, seconds));
    if (time_left <= 0) {
      clear_typing_cell();
      STATEMENT(on_time_up());
    }
    STATEMENT(display_now());
    if (key == KEY_ENTER) {
      handed_line_taken();
      const std::string_view typed(reinterpret_cast<const char*>(line->bytes), size_t(line->length));
      transcript_note_command(typed);
      if (front_end.line_taken != nullptr) front_end.line_taken(typed);
      clear_typing_cell();
      STATEMENT(enable_auto_display());
      release_string(countdown);
      return mark_temporary(line);
    }
  }
}
