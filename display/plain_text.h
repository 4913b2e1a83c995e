// The page as lines of plain text, written only where it is new: for a
// reader that takes the game a line at a time (a screen reader, a braille
// display, a script) and for the transcript of a session.
//
// Whenever the game waits for the player the caller hands over the page
// (a frame's cells, or the display page read on the story thread) and gets
// back the rows that are new since the last wait, in reading order:
//   - a row's characters in UTF-8; box drawing as + - |, shades and blocks
//     as #; spaces at either end dropped and runs of spaces inside made one;
//     a run of four or more of one punctuation mark (the banner's rules, the
//     compass's arms) cut to three;
//   - only rows that changed, against the page at the last wait; at the
//     command line, against the page at the last command line, so the turn
//     screen is not repeated after an information screen in between; there
//     a changed row brings along the rows of its paragraph (no blank row
//     between) that have changed from one command line to another before,
//     so a compass is read whole when it changes, and never the rows that
//     have not (a banner); the prompt's row is written every time;
//   - blank rows never on their own: one empty line stands for the blank
//     rows between two rows that are written;
//   - the quiet cells (the countdown) are remembered but never written,
//     nor is the player's own line (plain_text_note_typed), which their
//     terminal echoed already;
//   - rows the game marked (RowKind): of art only its words, a compass as
//     one line of words ("Exits: north, east"), written whole with every
//     room the player arrives in; key prompts never, since every key wait
//     ends with the same line of its own (PLAIN_KEY_WAIT);
//   - a command line that follows another with nothing new on the page
//     says so (PLAIN_NOTHING_NEW) before its prompt.
//
// One record per reader; its owner calls it from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame.h"
#include "core/front_end.h"

// What ends every key wait, and what a command line that brought nothing
// new says: the same words whatever the game printed.
constexpr std::string_view PLAIN_KEY_WAIT = "[Press Enter]";
constexpr std::string_view PLAIN_NOTHING_NEW = "Nothing happens.";

// The cells of a page, where its cursor stands (0-based, -1 for none) and
// each row's RowKind (none: all text).
struct PlainPage {
  const CellWord* cells = nullptr;  // rows x columns, row-major
  int32_t columns = 0, rows = 0;
  int32_t cursor_row = -1, cursor_column = -1;
  const uint8_t* row_kinds = nullptr;
};

// A line to write, and the row it came from (-1 for a line no row holds:
// the empty line that stands for blank rows, and the renderer's own words).
struct PlainLine {
  int32_t row = -1;
  std::string text;
  bool operator==(const PlainLine&) const = default;
};

struct PlainText {
  // Each row as written (or remembered unwritten) at the last wait, and at
  // the last command line; empty vectors before the first.
  std::vector<std::string> at_last_wait;
  std::vector<std::string> at_last_line_wait;
  // Rows that differed between two command lines.
  std::vector<bool> changed_at_line_waits;
  QuietCells quiet;
  // Where the player types at the last command line, and the row's
  // characters before that column as shown (for the echo).
  int32_t input_row = -1, input_column = -1, input_columns = 0;
  std::u32string input_prefix;
  // The last page handed over and its rows as text (and whether each was
  // quiet): a row whose cells are the same is not read again.
  std::vector<CellWord> cells_read;
  int32_t columns_read = 0;
  std::vector<std::string> rows_read;
  std::vector<bool> quiet_read;
  std::vector<uint8_t> kinds_read;
  // The rows as said: rows_read with the kinds applied (art as its words,
  // a compass as one line on its first row).
  std::vector<std::string> rows_said;
  bool last_wait_was_line = false;
};

// The cells a countdown is drawn in, which are never written.
void set_plain_text_quiet_cells(PlainText& text, QuietCells cells);

// The lines new since the last wait, `wait` being the wait the page is shown
// for. Remembers the page.
std::vector<PlainLine> plain_text_new_lines(PlainText& text, const PlainPage& page, InputWait wait);

// Every row of the page that holds words, as said (no quiet cells), with
// the empty line for blank rows between, and a key wait's own line: the
// whole screen, on demand.
std::vector<std::string> plain_text_whole_page(PlainText& text, const PlainPage& page, InputWait wait);

// The player typed `typed` at the last command line and the game echoed it
// after the prompt: remembered as shown, so it is not written back. Returns
// the prompt row with the typed line, as one line (for a transcript).
std::string plain_text_note_typed(PlainText& text, std::string_view typed);

// One row of cells as text, with the rules above (no quiet cells applied).
std::string plain_text_row(const CellWord* cells, int32_t columns);

// A character of the code page as written in plain text (box drawing as
// ASCII, code 0 and the no-break space as a space).
char32_t plain_character(uint8_t character);

// A line as lines of at most `width` characters, broken at spaces (a word
// longer than a line is cut); the line itself when width is 0 or it fits.
std::vector<std::string> wrap_plain_line(std::string_view line, int width);

// UTF-8 of a code point (appended).
void append_utf8(std::string& out, char32_t point);
