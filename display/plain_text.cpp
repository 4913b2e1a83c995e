#include "display/plain_text.h"

#include <algorithm>
#include <cctype>

#include "console/cp437.h"

namespace {

constexpr uint8_t NO_BREAK_SPACE = 0xFF;
constexpr int LONGEST_RULE = 3;  // a run of one mark longer than this is cut to it
constexpr std::u32string_view COUNTDOWN_CHARACTERS = U" 0123456789:.-%";

// A compass's letters and the exits they stand for, in the order said.
struct CompassWord {
  char letter;
  std::string_view word;
};
constexpr CompassWord COMPASS_WORDS[] = {{'N', "north"}, {'E', "east"}, {'S', "south"}, {'W', "west"}};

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

RowKind kind_of(const PlainPage& page, size_t row) {
  return page.row_kinds == nullptr ? ROW_TEXT : RowKind(page.row_kinds[row]);
}

// Brings text.rows_read, quiet_read and kinds_read up to the page, reading
// only the rows whose cells or kind changed.
void read_rows(PlainText& text, const PlainPage& page, size_t rows) {
  const size_t columns = size_t(std::max(page.columns, 0));
  if (text.columns_read != page.columns || text.rows_read.size() != rows) {
    text.cells_read.clear();
    text.columns_read = page.columns;
    text.rows_read.assign(rows, {});
    text.quiet_read.assign(rows, false);
    text.kinds_read.assign(rows, ROW_TEXT);
  }
  const bool known = text.cells_read.size() == rows * columns;
  for (size_t row = 0; row < rows; ++row) {
    const CellWord* cells = page.cells + row * columns;
    const RowKind kind = kind_of(page, row);
    if (known && kind == text.kinds_read[row] &&
        std::equal(cells, cells + columns, text.cells_read.data() + row * columns))
      continue;
    text.rows_read[row] = plain_text_row(cells, page.columns);
    text.quiet_read[row] = is_quiet_row(text, cells, int32_t(row), page.columns);
    text.kinds_read[row] = kind;
  }
  text.cells_read.assign(page.cells, page.cells + rows * columns);
}

bool is_word_byte(char byte) { return uint8_t(byte) >= 0x80 || std::isalnum(uint8_t(byte)); }

// Art as the words in it: the marks around them ("/Nightledger \") dropped.
std::string words_of(const std::string& row) {
  size_t start = 0, end = row.size();
  while (start < end && !is_word_byte(row[start])) ++start;
  while (end > start && !is_word_byte(row[end - 1])) --end;
  return row.substr(start, end - start);
}

// A compass (its rows first..end) as the exits its letters name.
std::string compass_line(const std::vector<std::string>& rows, size_t first, size_t end) {
  std::string exits;
  for (const CompassWord& point : COMPASS_WORDS) {
    bool open = false;
    for (size_t row = first; row < end; ++row) open |= rows[row].find(point.letter) != std::string::npos;
    if (!open) continue;
    if (!exits.empty()) exits += ", ";
    exits += point.word;
  }
  return "Exits: " + (exits.empty() ? std::string("none") : exits);
}

// text.rows_said from the rows read: each row as a reader hears it.
void say_rows(PlainText& text, size_t rows) {
  text.rows_said.assign(rows, {});
  for (size_t row = 0; row < rows; ++row) {
    switch (RowKind(text.kinds_read[row])) {
      case ROW_TEXT: text.rows_said[row] = text.rows_read[row]; break;
      case ROW_ART: text.rows_said[row] = words_of(text.rows_read[row]); break;
      case ROW_KEY_PROMPT: break;
      case ROW_COMPASS: {
        // Said whole on the compass's first row.
        if (row > 0 && text.kinds_read[row - 1] == ROW_COMPASS) break;
        size_t end = row;
        while (end < rows && text.kinds_read[end] == ROW_COMPASS) ++end;
        text.rows_said[row] = compass_line(text.rows_read, row, end);
        break;
      }
    }
  }
}

bool is_blank_row(const PlainText& text, size_t row) { return text.rows_said[row].empty() || text.quiet_read[row]; }

// A changed row brings the rows of its paragraph that changed between
// command lines before (a description read whole), never those that never
// change (the banner). The prompt brings none: it changes with every line.
void bring_paragraphs(const PlainText& text, int32_t prompt_row, std::vector<bool>& written) {
  const size_t rows = written.size();
  const std::vector<bool> changed = written;
  for (size_t row = 0; row < rows; ++row) {
    if (!changed[row] || int32_t(row) == prompt_row) continue;
    for (size_t up = row; up > 0 && !is_blank_row(text, up - 1) && text.changed_at_line_waits[up - 1]; --up)
      written[up - 1] = true;
    for (size_t down = row + 1; down < rows && !is_blank_row(text, down) && text.changed_at_line_waits[down]; ++down)
      written[down] = true;
  }
}

// Arriving in a room (anything but the prompt new at a command line) says
// its exits whole, whether or not the compass changed.
void bring_compass(const PlainText& text, int32_t prompt_row, std::vector<bool>& written) {
  bool arrived = false;
  for (size_t row = 0; row < written.size(); ++row)
    arrived |= written[row] && int32_t(row) != prompt_row && text.kinds_read[row] != ROW_COMPASS;
  if (!arrived) return;
  for (size_t row = 0; row < written.size(); ++row)
    if (text.kinds_read[row] == ROW_COMPASS && !is_blank_row(text, row)) written[row] = true;
}

// Which rows to write: those that changed since `before`, and the prompt.
std::vector<bool> rows_to_write(PlainText& text, const PlainPage& page, InputWait wait,
                                const std::vector<std::string>& before) {
  const size_t rows = text.rows_said.size();
  const std::vector<std::string>& now = text.rows_said;
  const bool at_command_line = wait == INPUT_WAIT_LINE;
  const bool comparable = before.size() == rows;
  std::vector<bool> written(rows, false);
  for (size_t row = 0; row < rows; ++row) {
    if (is_blank_row(text, row)) continue;
    // The prompt is written at every command line: it tells that a line is due.
    const bool prompt = at_command_line && int32_t(row) == page.cursor_row;
    written[row] = !comparable || before[row] != now[row] || prompt;
  }
  if (!at_command_line) return written;
  if (text.changed_at_line_waits.size() != rows) text.changed_at_line_waits.assign(rows, false);
  if (comparable && text.at_last_line_wait.size() == rows) {
    for (size_t row = 0; row < rows; ++row)
      if (before[row] != now[row]) text.changed_at_line_waits[row] = true;
    bring_paragraphs(text, page.cursor_row, written);
  }
  bring_compass(text, page.cursor_row, written);
  return written;
}

// The rows marked in `written`, in order, one empty line standing for the
// blank rows between two of them.
std::vector<PlainLine> lay_out(const PlainText& text, const std::vector<bool>& written) {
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
    lines.push_back({int32_t(row), text.rows_said[row]});
    last_written = int32_t(row);
    blank_since = false;
  }
  return lines;
}

// Every wait says it waits: a key wait ends with its line, and a command
// line after another that brought nothing new says so before the prompt.
void add_wait_words(const PlainText& text, InputWait wait, int32_t prompt_row, std::vector<PlainLine>& lines) {
  if (wait == INPUT_WAIT_KEY) {
    lines.push_back({-1, std::string(PLAIN_KEY_WAIT)});
    return;
  }
  if (!text.last_wait_was_line) return;
  const bool only_prompt =
      std::all_of(lines.begin(), lines.end(), [&](const PlainLine& line) { return line.row == prompt_row; });
  if (only_prompt) lines.insert(lines.begin(), {-1, std::string(PLAIN_NOTHING_NEW)});
}

// The page as seen at this wait, for the next one to compare with.
void remember_wait(PlainText& text, const PlainPage& page, InputWait wait) {
  text.at_last_wait = text.rows_said;
  text.last_wait_was_line = wait == INPUT_WAIT_LINE;
  if (wait != INPUT_WAIT_LINE) return;
  const size_t rows = text.rows_said.size();
  text.at_last_line_wait = text.rows_said;
  text.input_row = page.cursor_row;
  text.input_column = page.cursor_column;
  text.input_columns = page.columns;
  text.input_prefix.clear();
  if (page.cursor_row >= 0 && size_t(page.cursor_row) < rows && page.cursor_column > 0) {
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
  say_rows(text, rows);
  // At the command line, against the last command line: the turn screen is
  // not repeated after an information screen in between.
  const bool at_command_line = wait == INPUT_WAIT_LINE;
  const std::vector<std::string> before =
      at_command_line && !text.at_last_line_wait.empty() ? text.at_last_line_wait : text.at_last_wait;
  std::vector<PlainLine> lines = lay_out(text, rows_to_write(text, page, wait, before));
  add_wait_words(text, wait, page.cursor_row, lines);
  remember_wait(text, page, wait);
  return lines;
}

std::vector<std::string> plain_text_whole_page(PlainText& text, const PlainPage& page, InputWait wait) {
  const size_t rows = size_t(std::max(page.rows, 0));
  read_rows(text, page, rows);
  say_rows(text, rows);
  std::vector<std::string> lines;
  for (PlainLine& line : lay_out(text, std::vector<bool>(rows, true))) lines.push_back(std::move(line.text));
  if (wait == INPUT_WAIT_KEY) lines.emplace_back(PLAIN_KEY_WAIT);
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

std::vector<std::string> wrap_plain_line(std::string_view line, int width) {
  // Characters, not bytes: a braille cell shows one character.
  std::vector<size_t> starts;  // byte offset of each character
  for (size_t at = 0; at < line.size(); ++at)
    if ((uint8_t(line[at]) & 0xC0) != 0x80) starts.push_back(at);
  const size_t count = starts.size();
  if (width <= 0 || count <= size_t(width)) return {std::string(line)};
  starts.push_back(line.size());
  std::vector<std::string> parts;
  size_t first = 0;  // the next part's first character
  while (first < count) {
    while (first < count && line[starts[first]] == ' ') ++first;  // no part starts with a space
    if (first == count) break;
    size_t end = std::min(count, first + size_t(width));
    if (end < count && line[starts[end]] != ' ') {
      size_t space = end;
      while (space > first && line[starts[space]] != ' ') --space;
      if (space > first) end = space;
    }
    size_t last = end;
    while (last > first && line[starts[last - 1]] == ' ') --last;
    parts.emplace_back(line.substr(starts[first], starts[last] - starts[first]));
    first = end;
  }
  return parts;
}
