// Printing: arbitrary bytes, all 256 codes, printed with and without line
// ends onto screens of 25 or 50 rows, on any of the eight pages, with random
// print windows, cursor positions and colours. After every print: the cursor
// is in the window (or still on the row it started on outside it, when no
// line break happened), no row outside the window changed but the one the
// cursor started on (and the last row, which a form feed clears), no other
// page changed, the held-back line break is consistent, the last glyph
// printed sits where the cursor says, and no error was raised. Positioning
// and windows raise error 5 exactly when their arguments are out of range.
// At the end every row of the page, read as plain text (as plain mode and
// the transcript write it), is UTF-8 without a control byte. Between
// prints: clearing of every kind, the cursor's shape and copies between
// pages, each checked for what it must and must not change.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "core/errors_internal.h"
#include "core/runtime_state.h"
#include "display/plain_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t FORM_FEED = 12;

// The video area as the last print left it: the other pages in it must stay
// as they were at the input's start, print after print.
CellWord area[std::size(video_area)];

bool is_control(uint8_t b) { return b == 7 || b == 10 || b == 11 || b == 12 || b == 13 || (b >= 28 && b <= 31); }

std::string position(const TextScreen& page) {
  return "cursor (" + std::to_string(page.cursor_row.load()) + ", " + std::to_string(page.cursor_column.load()) +
         ") window " + std::to_string(page.window_top.load()) + "-" + std::to_string(page.window_bottom.load()) +
         " pending " + std::to_string(page.pending_break.load());
}

// Error 5 raised or not, as expected; the error is cleared afterwards.
void expect_error(bool expected, const char* operation) {
  const uint32_t code = error_state.pending_error.load();
  FUZZ_CHECK(code == (expected ? 5u : 0u), std::string(operation) + " left error " + std::to_string(code));
  error_state.pending_error.store(0);
  runtime_state.event_pending.store(0);
}

void place_window(FuzzedDataProvider& in) {
  TextScreen& page = write_screen();
  const int rows = page.rows;
  const bool whole = in.ConsumeIntegralInRange<int>(0, 7) == 0;
  if (whole) {
    set_print_window();
    expect_error(false, "set_print_window()");
    FUZZ_CHECK(page.window_top == 1 && page.window_bottom == rows, "full window");
    return;
  }
  const int64_t top = in.ConsumeIntegralInRange<int64_t>(-1, rows + 1);
  const int64_t bottom = in.ConsumeIntegralInRange<int64_t>(-1, rows + 1);
  const bool valid = top >= 1 && top <= bottom && bottom <= rows;
  const int16_t old_top = page.window_top, old_bottom = page.window_bottom;
  set_print_window(top, bottom);
  expect_error(!valid, "set_print_window");
  if (valid) {
    FUZZ_CHECK(page.window_top == top && page.window_bottom == bottom && page.cursor_row == top &&
                   page.cursor_column == 1 && page.pending_break == 0,
               "window set: " + position(page));
  } else {
    FUZZ_CHECK(page.window_top == old_top && page.window_bottom == old_bottom, "a refused window changed");
  }
}

void place_cursor(FuzzedDataProvider& in) {
  TextScreen& page = write_screen();
  const int rows = page.rows, columns = page.columns;
  const int64_t row = in.ConsumeIntegralInRange<int64_t>(-1, rows + 2);
  const int64_t column = in.ConsumeIntegralInRange<int64_t>(-1, columns + 2);
  // The enlargement is spent before the first print, so a row below the
  // window other than the last is simply refused.
  const bool valid =
      row >= page.window_top && (row == rows || row <= page.window_bottom) && column >= 1 && column <= columns;
  move_cursor(row, column);
  expect_error(!valid, "move_cursor");
  if (valid) FUZZ_CHECK(page.cursor_row == row && page.cursor_column == column, "cursor placed: " + position(page));
}

void choose_colours(FuzzedDataProvider& in) {
  const int64_t foreground = in.ConsumeIntegralInRange<int64_t>(-1, 33);
  const int64_t background = in.ConsumeIntegralInRange<int64_t>(-1, 17);
  set_colors(foreground, background);
  expect_error(foreground < 0 || foreground > 31 || background < 0 || background > 15, "set_colors");
}

// Every cell of the page, into a buffer the caller keeps between calls: a
// fresh vector per operation is fresh pages under the sanitizer's
// quarantine, and page faults were a quarter of a replay of the grown corpus.
void read_cells(const TextScreen& page, std::vector<CellWord>& cells) {
  cells.resize(size_t(page.rows * page.columns));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = cell_load(page.cells, int(i));
}

// Clearing, of any kind and fill: the cursor goes to the window's top, and
// the rows the kind names (the window and the last row; all; nothing; the
// window) become blanks in the fill colour, the others stay.
void clear(FuzzedDataProvider& in) {
  TextScreen& page = write_screen();
  const std::optional<int64_t> kind =
      in.ConsumeBool() ? std::optional<int64_t>(in.ConsumeIntegralInRange<int64_t>(-1, 3)) : std::nullopt;
  const std::optional<int64_t> fill =
      in.ConsumeBool() ? std::optional<int64_t>(in.ConsumeIntegralInRange<int64_t>(-1, 65536)) : std::nullopt;
  const bool valid = (!kind || (*kind >= 0 && *kind <= 2)) && (!fill || (*fill >= 0 && *fill <= 65535));
  static std::vector<CellWord> before, after;
  read_cells(page, before);
  const int top = page.window_top, bottom = page.window_bottom, rows = page.rows, columns = page.columns;
  const CellWord blank = cell_word(blank_cell(page.foreground, fill ? uint32_t(*fill) : page.background.load()));
  clear_screen(kind, fill);
  expect_error(!valid, "clear_screen");
  read_cells(page, after);
  if (!valid) {
    FUZZ_CHECK(after == before, "a refused clear changed the page");
    return;
  }
  FUZZ_CHECK(page.cursor_row == top && page.cursor_column == 1, "clear left the cursor at " + position(page));
  for (int row = 1; row <= rows; ++row) {
    const bool in_window = row >= top && row <= bottom;
    const bool blanked = !kind ? in_window || row == rows : *kind == 0 ? true : *kind == 2 && in_window;
    for (int column = 0; column < columns; ++column) {
      const size_t i = size_t((row - 1) * columns + column);
      FUZZ_CHECK(after[i] == (blanked ? blank : before[i]), "clear kind " + std::to_string(kind.value_or(-9)) +
                                                                " row " + std::to_string(row) +
                                                                " is not as it should be");
    }
  }
  std::memcpy(area, video_area, sizeof area);
}

// The cursor's visibility and shape, set on the write page, are every page's.
void shape_cursor(FuzzedDataProvider& in) {
  const int64_t visible = in.ConsumeIntegralInRange<int64_t>(-1, 2);
  const int64_t start = in.ConsumeIntegralInRange<int64_t>(-1, 32);
  const int64_t stop = in.ConsumeIntegralInRange<int64_t>(-1, 32);
  const bool valid = visible >= 0 && visible <= 1 && start >= 0 && start <= 31 && stop >= 0 && stop <= 31;
  const TextScreen& page = write_screen();
  const int16_t row = page.cursor_row, column = page.cursor_column;
  move_cursor(std::nullopt, std::nullopt, visible, start, stop);
  expect_error(!valid, "move_cursor's shape");
  FUZZ_CHECK(page.cursor_row == row && page.cursor_column == column, "shaping moved the cursor");
  if (!valid) return;
  for (const auto& each : text_console.pages)
    FUZZ_CHECK(!each || (each->cursor_visible == visible && each->cursor_start_line == start &&
                         each->cursor_stop_line == stop),
               "a page's cursor shape differs from the one set");
}

// A page copied onto another (made when missing): the copy equals the
// source, and no third page changes.
void copy(FuzzedDataProvider& in) {
  const int32_t source = in.ConsumeIntegralInRange<int32_t>(-1, PAGE_COUNT + 1);
  const int32_t destination = in.ConsumeIntegralInRange<int32_t>(-1, PAGE_COUNT + 1);
  copy_page(source, destination);
  expect_error(source < 0 || destination < 0, "copy_page");
  if (source >= 0 && destination >= 0) {
    static std::vector<CellWord> source_cells, destination_cells;
    read_cells(*text_console.pages[size_t(source)], source_cells);
    read_cells(*text_console.pages[size_t(destination)], destination_cells);
    FUZZ_CHECK(source_cells == destination_cells,
               "page " + std::to_string(destination) + " is not a copy of page " + std::to_string(source));
    FUZZ_CHECK(screen_width() == write_screen().columns && screen_height() == write_screen().rows,
               "the screen's size as told");
  }
  std::memcpy(area, video_area, sizeof area);
}

void print_bytes(FuzzedDataProvider& in) {
  TextScreen& page = write_screen();
  const bool checked = in.ConsumeBool();  // print_text (room check) or write_text
  const bool line_end = in.ConsumeBool();
  const std::string text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 400));
  const int rows = page.rows, columns = page.columns;
  const int top = page.window_top, bottom = page.window_bottom;
  const int start_row = page.cursor_row;
  const bool start_inside = start_row >= top && start_row <= bottom;
  // The page as it was (it may have cells of its own, outside the video
  // area); kept between prints so that a print costs no allocation.
  static std::vector<CellWord> before;
  read_cells(page, before);
  const int write_page = text_console.write_page;

  StringValue value;
  value.bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
  value.length = int32_t(text.size());
  value.is_borrowed = 1;
  if (checked) print_text(&value, line_end);
  else write_text(&value, line_end);

  const std::string where = position(page) + " after " + fuzz_quote(text) + (line_end ? " with" : " without") +
                            " a line end from row " + std::to_string(start_row);
  FUZZ_CHECK(!error_pending(), "printing raised an error: " + where);
  FUZZ_CHECK(page.cursor_column >= 1 && page.cursor_column <= columns, "cursor column outside the page: " + where);
  const bool inside = page.cursor_row >= top && page.cursor_row <= bottom;
  FUZZ_CHECK(inside || (!start_inside && page.cursor_row == start_row), "cursor left the window: " + where);
  FUZZ_CHECK(page.pending_break <= 2, "pending break value: " + where);
  if (line_end) FUZZ_CHECK(page.pending_break == 0 && page.cursor_column == 1, "a line end left the line: " + where);
  // A clear keeps a held-back break with the cursor at column 1; an empty
  // print without a line end leaves that as it is.
  if (page.pending_break == 1 && !text.empty())
    FUZZ_CHECK(page.cursor_column == columns, "held-back break off the last column");

  const bool form_feed = text.find(char(FORM_FEED)) != std::string::npos;
  for (int row = 1; row <= rows; ++row) {
    if ((row >= top && row <= bottom) || row == start_row || (form_feed && row == rows)) continue;
    for (int column = 1; column <= columns; ++column) {
      const int i = (row - 1) * columns + column - 1;
      FUZZ_CHECK(cell_load(page.cells, i) == before[size_t(i)],
                 "row " + std::to_string(row) + " outside the window changed: " + where);
    }
  }
  // Other pages lie in the same video area; none of their cells may move.
  const bool in_area = page.cells >= video_area && page.cells < std::end(video_area);
  const size_t page_start = in_area ? size_t(page.cells - video_area) : std::size(video_area);
  const size_t page_end = in_area ? page_start + size_t(rows * columns) : std::size(video_area);
  FUZZ_CHECK(std::memcmp(video_area, area, page_start * sizeof(CellWord)) == 0 &&
                 std::memcmp(video_area + page_end, area + page_end,
                             (std::size(video_area) - page_end) * sizeof(CellWord)) == 0,
             "page " + std::to_string(write_page) + "'s print wrote elsewhere");
  std::memcpy(area + page_start, video_area + page_start, (page_end - page_start) * sizeof(CellWord));

  // The last byte, a glyph, stands just before the cursor (or under it,
  // when the break is held back), in the current colours.
  if (!text.empty() && !line_end && !is_control(uint8_t(text.back()))) {
    const uint8_t expected = text.back() == 9 ? 32 : uint8_t(text.back());
    const int column = page.pending_break == 1 ? columns : page.cursor_column - 1;
    if (column >= 1) {
      const ScreenCell cell = screen_cell(page, page.cursor_row, column);
      FUZZ_CHECK(cell.character == expected && cell.attribute == make_attribute(page.foreground, page.background),
                 "the last glyph is not before the cursor: " + where);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  error_state.pending_error.store(0);
  init_text_console();
  // An 80 x 50 screen, or the 80 x 25 one with its one enlargement spent.
  if (in.ConsumeBool()) {
    move_cursor(30, 1);
    expect_error(false, "enlarging move_cursor");
    FUZZ_CHECK(write_screen().rows == 50, "the screen did not enlarge");
  }
  text_console.enlarge_allowed = false;
  text_console.write_page = in.ConsumeIntegralInRange<int32_t>(0, PAGE_COUNT - 1);
  std::memcpy(area, video_area, sizeof area);

  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: place_window(in); break;
      case 1: place_cursor(in); break;
      case 2: choose_colours(in); break;
      case 3: clear(in); break;
      case 4: shape_cursor(in); break;
      case 5: copy(in); break;
      default: print_bytes(in); break;
    }
  }
  const TextScreen& page = write_screen();
  for (int row = 0; row < page.rows; ++row) {
    const std::string text = plain_text_row(page.cells + row * page.columns, page.columns);
    FUZZ_CHECK(is_utf8_text(text), "row " + std::to_string(row + 1) + " as plain text: " + fuzz_quote(text));
  }
  return 0;
}
