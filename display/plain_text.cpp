#include "display/plain_text.h"

#include <algorithm>
#include <cctype>

#include "console/cp437.h"

namespace {

constexpr uint8_t NO_BREAK_SPACE = 0xFF;
constexpr int LONGEST_RULE = 3;  // a run of one mark longer than this is cut to it
constexpr std::u32string_view COUNTDOWN_CHARACTERS = U" 0123456789:.-%";

bool is_space(char32_t point) { return point == U' '; }

bool is_mark(char32_t point) { return point < 0x80 && point > U' ' && !std::isalnum(int(point)); }

std::u32string row_characters(const CellWord* cells, int32_t columns) {
  std::u32string row;
  row.reserve(size_t(columns));
  for (int32_t column = 0; column < columns; ++column)
    row.push_back(plain_character(cell_from_word(cells[column]).character));
  return row;
}

// Spaces at the ends dropped, runs of spaces made one, long rules cut.
std::string tidy(std::u32string_view row) {
  std::string out;
  size_t start = 0, end = row.size();
  while (start < end && is_space(row[start])) ++start;
  while (end > start && is_space(row[end - 1])) --end;
  char32_t previous = 0;
  int run = 0;
  for (size_t i = start; i < end; ++i) {
    const char32_t point = row[i];
    run = point == previous ? run + 1 : 1;
    previous = point;
    if (is_space(point) && run > 1) continue;
    if (is_mark(point) && run > LONGEST_RULE) continue;
    append_utf8(out, point);
  }
  return out;
}

// A row that holds nothing but a number in the quiet cells: the countdown.
bool is_quiet_row(const PlainText& text, const CellWord* cells, int32_t row, int32_t columns) {
  const QuietCells& quiet = text.quiet;
  if (quiet.width <= 0 || row != quiet.row) return false;
  bool digit = false;
  for (int32_t column = 0; column < columns; ++column) {
    const char32_t point = plain_character(cell_from_word(cells[column]).character);
    const bool inside = column >= quiet.column && column < quiet.column + quiet.width;
    if (!inside && point != U' ') return false;
    if (inside && COUNTDOWN_CHARACTERS.find(point) == std::u32string_view::npos) return false;
    digit |= point >= U'0' && point <= U'9';
  }
  return digit;
}

// Brings text.rows_read and text.quiet_read up to the page, reading only
// the rows whose cells changed.
void read_rows(PlainText& text, const PlainPage& page, size_t rows) {
  const size_t columns = size_t(std::max(page.columns, 0));
  if (text.columns_read != page.columns || text.rows_read.size() != rows) {
    text.cells_read.clear();
    text.columns_read = page.columns;
    text.rows_read.assign(rows, {});
    text.quiet_read.assign(rows, false);
  }
  const bool known = text.cells_read.size() == rows * columns;
  for (size_t row = 0; row < rows; ++row) {
    const CellWord* cells = page.cells + row * columns;
    if (known && std::equal(cells, cells + columns, text.cells_read.data() + row * columns)) continue;
    text.rows_read[row] = plain_text_row(cells, page.columns);
    text.quiet_read[row] = is_quiet_row(text, cells, int32_t(row), page.columns);
  }
  text.cells_read.assign(page.cells, page.cells + rows * columns);
}

bool is_blank_row(const PlainText& text, size_t row) { return text.rows_read[row].empty() || text.quiet_read[row]; }

// The rows read that are not blank and differ from `before` (all of them
// when `before` is another size), and the prompt's row: it tells that a
// line is due.
std::vector<bool> rows_changed(const PlainText& text, const std::vector<std::string>& before, int32_t prompt_row) {
  const size_t rows = text.rows_read.size();
  const bool comparable = before.size() == rows;
  std::vector<bool> changed(rows, false);
  for (size_t row = 0; row < rows; ++row) {
    if (is_blank_row(text, row)) continue;
    changed[row] = !comparable || before[row] != text.rows_read[row] || int32_t(row) == prompt_row;
  }
  return changed;
}

// At a command line: notes the rows that changed since the last one; a
// changed row brings the rows of its paragraph that changed before (the
// compass read whole), never those that never change (the banner). The
// prompt brings none: it changes with every line typed.
void add_changed_paragraphs(PlainText& text, const std::vector<std::string>& before, int32_t prompt_row,
                            std::vector<bool>& written) {
  const size_t rows = text.rows_read.size();
  for (size_t row = 0; row < rows; ++row)
    if (before[row] != text.rows_read[row]) text.changed_at_line_waits[row] = true;
  const std::vector<bool> changed = written;
  const auto brought = [&](size_t row) { return !is_blank_row(text, row) && text.changed_at_line_waits[row]; };
  for (size_t row = 0; row < rows; ++row) {
    if (!changed[row] || int32_t(row) == prompt_row) continue;
    for (size_t up = row; up > 0 && brought(up - 1); --up) written[up - 1] = true;
    for (size_t down = row + 1; down < rows && brought(down); ++down) written[down] = true;
  }
}

// The rows to write in reading order, one empty line standing for the blank
// rows between two of them.
std::vector<PlainLine> lines_of_rows(const PlainText& text, const std::vector<bool>& written) {
  std::vector<PlainLine> lines;
  int32_t last_written = -1;
  bool blank_since = false;
  for (size_t row = 0; row < written.size(); ++row) {
    if (is_blank_row(text, row)) {
      blank_since = last_written >= 0;
      continue;
    }
    if (!written[row]) continue;
    if (blank_since) lines.push_back({-1, ""});
    lines.push_back({int32_t(row), text.rows_read[row]});
    last_written = int32_t(row);
    blank_since = false;
  }
  return lines;
}

// The page as this wait showed it; at a command line also where the player
// types and what stands before it on the row, for the echo.
void remember_wait(PlainText& text, const PlainPage& page, bool at_command_line) {
  text.at_last_wait = text.rows_read;
  if (!at_command_line) return;
  text.at_last_line_wait = text.rows_read;
  text.input_row = page.cursor_row;
  text.input_column = page.cursor_column;
  text.input_columns = page.columns;
  text.input_prefix.clear();
  if (page.cursor_row >= 0 && size_t(page.cursor_row) < text.rows_read.size() && page.cursor_column > 0) {
    const CellWord* cells = page.cells + size_t(page.cursor_row) * size_t(page.columns);
    text.input_prefix = row_characters(cells, std::min(page.cursor_column, page.columns));
  }
}

}  // namespace

char32_t plain_character(uint8_t character) {
  if (character == 0 || character == NO_BREAK_SPACE) return U' ';
  if (character == 0xB3 || character == 0xBA) return U'|';
  if (character == 0xC4 || character == 0xCD) return U'-';
  if ((character >= 0xB0 && character <= 0xB2) || (character >= 0xDB && character <= 0xDF)) return U'#';
  if (character >= 0xB4 && character <= 0xDA) return U'+';
  return CP437_TO_UNICODE[character];
}

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(char(point));
  } else if (point < 0x800) {
    out.push_back(char(0xC0 | (point >> 6)));
    out.push_back(char(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(char(0xE0 | (point >> 12)));
    out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(char(0x80 | (point & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (point >> 18)));
    out.push_back(char(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(char(0x80 | (point & 0x3F)));
  }
}

std::string plain_text_row(const CellWord* cells, int32_t columns) { return tidy(row_characters(cells, columns)); }

void set_plain_text_quiet_cells(PlainText& text, QuietCells cells) {
  text.quiet = cells;
  text.cells_read.clear();  // which rows are quiet is read again
}

std::vector<PlainLine> plain_text_new_lines(PlainText& text, const PlainPage& page, InputWait wait) {
  const size_t rows = size_t(std::max(page.rows, 0));
  read_rows(text, page, rows);
  if (text.changed_at_line_waits.size() != rows) text.changed_at_line_waits.assign(rows, false);
  const bool at_command_line = wait == INPUT_WAIT_LINE;
  const int32_t prompt_row = at_command_line ? page.cursor_row : -1;
  const std::vector<std::string>& before =
      at_command_line && !text.at_last_line_wait.empty() ? text.at_last_line_wait : text.at_last_wait;
  std::vector<bool> written = rows_changed(text, before, prompt_row);
  if (at_command_line && before.size() == rows && text.at_last_line_wait.size() == rows)
    add_changed_paragraphs(text, before, prompt_row, written);
  std::vector<PlainLine> lines = lines_of_rows(text, written);
  remember_wait(text, page, at_command_line);
  return lines;
}

std::string plain_text_note_typed(PlainText& text, std::string_view typed) {
  std::u32string echo = text.input_prefix;
  for (char byte : typed) echo.push_back(char32_t(uint8_t(byte)));
  const std::string line = tidy(echo);
  const size_t rows = text.at_last_wait.size();
  if (text.input_row < 0 || size_t(text.input_row) >= rows || text.at_last_line_wait.size() != rows) return line;
  // A line longer than the row goes on on the rows below, as the echo does.
  const size_t width = size_t(std::max(text.input_columns, 1));
  for (size_t start = 0, row = size_t(text.input_row); start < echo.size() && row < rows; start += width, ++row) {
    const std::string shown = tidy(std::u32string_view(echo).substr(start, width));
    text.at_last_wait[row] = shown;
    text.at_last_line_wait[row] = shown;
  }
  return line;
}
