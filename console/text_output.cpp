// Printing onto the write page.
//
// A print that ends exactly in the last column does not move to the next
// row at once: the line break is held back (pending_break) and happens only
// when more text follows, so a full-width line with a line end moves down one
// row, not two.
#include "console/text_output.h"

#include "console/text_screen.h"
#include "core/errors.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t BELL = 7;
constexpr uint8_t TAB = 9;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t HOME = 11;
constexpr uint8_t FORM_FEED = 12;
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t CURSOR_RIGHT = 28;
constexpr uint8_t CURSOR_LEFT = 29;
constexpr uint8_t CURSOR_UP = 30;
constexpr uint8_t CURSOR_DOWN = 31;

// The print window moves up one row; its bottom row becomes blank.
void scroll_print_window(TextScreen& page) {
  const int columns = page.columns;
  const int first = (page.window_top - 1) * columns;
  const int last = page.window_bottom * columns;  // one past the window
  for (int i = first; i < last - columns; ++i) cell_store(page.cells, i, cell_load(page.cells, i + columns));
  const CellWord blank = cell_word(blank_cell(page.foreground, page.background));
  for (int i = last - columns; i < last; ++i) cell_store(page.cells, i, blank);
  // The kinds move up with their rows; the new bottom row takes the print kind.
  const int top = page.window_top - 1, bottom = page.window_bottom - 1;
  uint8_t kinds[MAX_SCREEN_ROWS] = {};
  for (int row = top; row < bottom; ++row) kinds[row] = page.row_kinds[size_t(row) + 1];
  note_rows_written(page, top, bottom);
  for (int row = top; row < bottom; ++row) page.row_kinds[size_t(row)] = kinds[row];
}

void cursor_right(TextScreen& page) {
  if (!(page.cursor_row < page.window_bottom || page.cursor_column < page.columns)) return;
  if (page.cursor_column < page.columns) {
    page.cursor_column = int16_t(page.cursor_column + 1);
  } else {
    page.cursor_row = int16_t(page.cursor_row + 1);
    page.cursor_column = 1;
  }
}

void cursor_left(TextScreen& page) {
  const int row = page.cursor_row;
  if (!((row != page.window_top && row <= page.window_bottom) || page.cursor_column != 1)) return;
  if (page.cursor_column > 1) {
    page.cursor_column = int16_t(page.cursor_column - 1);
  } else {
    page.cursor_row = int16_t(row - 1);
    page.cursor_column = int16_t(page.columns.load());
  }
}

}  // namespace

void line_break() {
  TextScreen& page = write_screen();
  page.cursor_row = int16_t(page.cursor_row + 1);
  page.cursor_column = 1;
  if (page.cursor_row <= page.window_bottom) return;
  scroll_print_window(page);
  page.cursor_row = page.window_bottom.load();
  note_page_changed();
}

void break_if_no_room(StringValue* text) {
  const TextScreen& page = write_screen();
  if (page.pending_break != 0 || page.cursor_column == 1) return;
  if (int64_t(page.columns) >= int64_t(page.cursor_column) + text->length - 1) return;
  line_break();
}

namespace {

// The bytes obey_control acts on.
bool is_control(uint8_t byte) {
  return byte == BELL || (byte >= LINE_FEED && byte <= CARRIAGE_RETURN) ||
         (byte >= CURSOR_RIGHT && byte <= CURSOR_DOWN);
}

// A control code moves the cursor, clears or rings instead of printing;
// false for any other byte.
bool obey_control(TextScreen& page, uint8_t byte) {
  switch (byte) {
    case BELL:
      note_page_changed();  // what came before the bell shows during its pause
      platform_sleep_ms(BELL_PAUSE_MS);
      return true;
    case LINE_FEED:
    case CARRIAGE_RETURN: line_break(); return true;
    case HOME:
      page.cursor_row = page.window_top.load();
      page.cursor_column = 1;
      return true;
    case FORM_FEED: clear_screen(); return true;
    case CURSOR_RIGHT: cursor_right(page); return true;
    case CURSOR_LEFT: cursor_left(page); return true;
    case CURSOR_UP:
      if (page.window_top < page.cursor_row && page.cursor_row <= page.window_bottom)
        page.cursor_row = int16_t(page.cursor_row - 1);
      return true;
    case CURSOR_DOWN:
      if (page.window_top <= page.cursor_row && page.cursor_row < page.window_bottom)
        page.cursor_row = int16_t(page.cursor_row + 1);
      return true;
    default: return false;
  }
}

// The cursor steps past the cell just printed. At the end of the row it
// wraps when more is to come, and otherwise holds the line break back.
// Whether it wrapped.
bool step_past_cell(TextScreen& page, bool more_to_come) {
  page.cursor_column = int16_t(page.cursor_column + 1);
  if (page.cursor_column <= page.columns) return false;
  if (more_to_come) {
    line_break();
    return true;
  }
  page.cursor_column = int16_t(page.columns.load());
  page.pending_break = 1;
  return false;
}

}  // namespace

void write_text(StringValue* text, bool line_end) {
  if (error_pending()) return;
  TextScreen& page = write_screen();
  if (page.pending_break != 0) {
    if (text->length != 0) {
      page.pending_break = 0;
      line_break();
    } else if (line_end) {
      page.pending_break = 0;
    }
  }

  bool just_wrapped = false;
  for (int32_t i = 0; i < text->length; ++i) {
    // Characters that end before the row's last column go in at once: the
    // command line echoes its whole line thirty times a second.
    int32_t run = 0;
    const int32_t room = page.columns - page.cursor_column;
    while (run < room && i + run < text->length && text->bytes[i + run] != TAB && !is_control(text->bytes[i + run]))
      ++run;
    if (run > 0) {
      put_characters(text->bytes + i, run);
      page.cursor_column = int16_t(page.cursor_column + run);
      just_wrapped = false;
      i += run - 1;
      continue;
    }
    const uint8_t byte = text->bytes[i];
    const bool more_after_this = line_end || i + 1 < text->length;
    just_wrapped = false;
    if (obey_control(page, byte)) continue;
    if (byte != TAB) {
      put_character(byte);
      just_wrapped = step_past_cell(page, more_after_this);
      continue;
    }
    // A tab prints spaces up to the next stop of eight.
    bool again = false;
    do {
      again = (page.cursor_column & 7) != 0;
      put_character(' ');
      just_wrapped = step_past_cell(page, more_after_this || again);
    } while (again);
  }
  if (line_end && !just_wrapped) line_break();
  note_page_changed();
}

void print_text(StringValue* text, bool line_end) {
  if (error_pending()) return;
  break_if_no_room(text);
  write_text(text, line_end);
}

void print_text(std::string_view text, bool line_end) {
  // Constant text needs no record of its own: a borrowed value on the stack.
  StringValue value;
  value.bytes = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(text.data()));
  value.length = int32_t(text.size());
  value.is_borrowed = 1;
  print_text(&value, line_end);
}
