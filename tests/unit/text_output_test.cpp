/*
 * Tests how print_text and write_text put text on the 80×25 write page. The cases cover glyphs and
 * colours, the line break held back at column 80, scrolling confined to the print window, tabs,
 * the bell, form feed, control codes that move the cursor, and silence while an error is pending.
 * The fixture reinitialises the console before each test. Its helpers set the cursor by writing
 * the page's fields directly, and render the cursor as "row,column pending n", so one string
 * compare checks all three fields. The last test prints from one thread while another reads the
 * displayed cells, to show a reader never meets a cell that was not written.
 */
#include "console/text_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "console/text_screen.h"
#include "core/errors.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_text.h"

namespace {

class TextOutputTest : public testing::Test {
 protected:
  void SetUp() override { init_text_console(); }

  // page() is the write screen, the one both output calls draw on. at() bypasses move_cursor and
  // its argument checks.
  static TextScreen& page() { return write_screen(); }

  static void at(int row, int column) {
    page().cursor_row = int16_t(row);
    page().cursor_column = int16_t(column);
  }

  // print goes through print_text, which starts a new line when the text would not fit in the rest
  // of the row. write goes through write_text, which does not, as a test below shows.
  static void print(const std::string& text, bool line_end) { print_text(std::string_view(text), line_end); }

  static void write(const std::string& text, bool line_end) {
    StringValue value;
    // The StringValue points at the std::string's bytes, so text must stay alive until write_text
    // returns. The const_cast is only there because the field is a non-const pointer.
    value.bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    value.length = int32_t(text.size());
    value.is_borrowed = 1;
    write_text(&value, line_end);
  }

  // Labels every row of the print window and row 25 with its own number.
  static void label_rows() {
    // Cell index (row - 1) * 80 + i: for example, the "r" of row 3's label goes to cell 160,
    // stored with attribute 7.
    for (int row = 1; row <= 25; ++row) {
      std::string label = "row " + std::to_string(row);
      for (size_t i = 0; i < label.size(); ++i)
        cell_store(page().cells, (row - 1) * 80 + int(i), cell_word({uint8_t(label[i]), 7}));
    }
    // Rows are numbered from 0 here, so 0 to 24 marks all 25 rows as changed after the direct
    // cell_store calls.
    note_rows_written(page(), 0, 24);
  }

  // For example, "5,80 pending 1" is a full row 5 whose line break has not happened yet.
  static std::string cursor() {
    return std::to_string(page().cursor_row) + "," + std::to_string(page().cursor_column) + " pending " +
           std::to_string(page().pending_break);
  }
};

TEST_F(TextOutputTest, PrintsInTheCurrentColoursAndEndsTheLine) {
  // Foreground 14 on background 1 gives attribute 0x1E: background in the high nibble, foreground
  // in the low.
  set_colors(14, 1);
  print("ABC", true);
  EXPECT_EQ(screen_row_trimmed(page(), 1), "ABC");
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(screen_cell(page(), 1, column).attribute, 0x1E);
  // The cell after the text keeps the 0x07 it got from init_text_console.
  EXPECT_EQ(screen_cell(page(), 1, 4).attribute, 0x07);
  EXPECT_EQ(cursor(), "2,1 pending 0");

  // Every byte that is not a control code is a glyph, 0 and 255 included.
  print(std::string("\0\xFF\x01\x08\x1B", 5), false);
  // Bytes 0x01, 0x08 and 0x1B land as characters too. Only the codes tested in
  // ControlCodesMoveTheCursorWithinTheWindow move the cursor.
  EXPECT_EQ(screen_row(page(), 2).substr(0, 5), std::string("\0\xFF\x01\x08\x1B", 5));
  EXPECT_EQ(cursor(), "2,6 pending 0");
}

// Filling a row leaves the cursor on column 80 with a pending break instead of wrapping at once. A
// line end that follows then moves down one row, not two. Any later byte first takes the break, so
// "X" lands at 6,1 and leaves the cursor at 6,2.
TEST_F(TextOutputTest, AFullRowHoldsBackItsLineBreak) {
  const std::string full(80, '=');
  struct Case {
    const char* name;
    std::string follow;
    bool follow_line_end;
    bool has_follow;
    std::string expected_cursor;
    std::string row6;
  } cases[] = {
      {"nothing after", "", false, false, "5,80 pending 1", ""},
      {"empty without line end", "", false, true, "5,80 pending 1", ""},
      {"empty with line end", "", true, true, "6,1 pending 0", ""},
      {"one byte", "X", false, true, "6,2 pending 0", "X"},
      {"one byte with line end", "X", true, true, "7,1 pending 0", "X"},
  };
  for (const Case& c : cases) {
    init_text_console();
    at(5, 1);
    print(full, false);
    // current_row and current_column already report 6,1 while the page's own fields still hold
    // 5,80 with the pending break.
    EXPECT_EQ(current_row(), 6) << c.name;
    EXPECT_EQ(current_column(), 1) << c.name;
    if (c.has_follow) print(c.follow, c.follow_line_end);
    EXPECT_EQ(cursor(), c.expected_cursor) << c.name;
    EXPECT_EQ(screen_row(page(), 5), full) << c.name;
    EXPECT_EQ(screen_row_trimmed(page(), 6), c.row6) << c.name;
  }
}

TEST_F(TextOutputTest, LineEndsAfterFullAndOverfullRows) {
  struct Case {
    int length;
    bool line_end;
    std::string expected_cursor;
  } cases[] = {
      {80, true, "6,1 pending 0"},  // one row down, not two
      {81, true, "7,1 pending 0"},  // the 81st character on row 6
      {81, false, "6,2 pending 0"}, {160, false, "6,80 pending 1"}, {160, true, "7,1 pending 0"},
  };
  // Case walk-through. 80 characters plus a line end move down once. With 81, the 81st character
  // is on row 6 and the line end goes to 7. 160 characters without a line end fill row 6 and hold
  // its break at 6,80.
  for (const Case& c : cases) {
    init_text_console();
    at(5, 1);
    std::string text;
    // Repeating digits 0–9 make the split at column 80 visible in both row checks.
    for (int i = 0; i < c.length; ++i) text += char('0' + i % 10);
    print(text, c.line_end);
    EXPECT_EQ(cursor(), c.expected_cursor) << c.length << (c.line_end ? " with line end" : "");
    EXPECT_EQ(screen_row(page(), 5), text.substr(0, 80));
    // The remainder after 80 characters goes to row 6; it is empty for an 80-character text.
    EXPECT_EQ(screen_row_trimmed(page(), 6), text.substr(std::min<size_t>(80, text.size())));
  }
}

TEST_F(TextOutputTest, LineEndOnTheWindowBottomScrollsOnlyTheWindow) {
  // Row 24, the window bottom, and row 25, below the window, are both expected to end at 24,1
  // after the window scrolls by one row.
  for (int start_row : {24, 25}) {
    init_text_console();
    label_rows();
    // Foreground 20 is 4 with the blink bit 0x80, and background 2 gives 0x20, so the blank row
    // scrolled in carries 0xA4.
    set_colors(20, 2);  // blinking red on green
    at(start_row, 1);
    print("", true);
    EXPECT_EQ(cursor(), "24,1 pending 0") << start_row;
    // Every window row now shows the label of the row below it. Row 25 was never part of the
    // scroll.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen_row_trimmed(page(), row), "row " + std::to_string(row + 1));
    EXPECT_EQ(screen_row_trimmed(page(), 24), "");
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen_cell(page(), 24, column).attribute, 0xA4);
    EXPECT_EQ(screen_row_trimmed(page(), 25), "row 25") << "row 25 lies outside the window";
  }
}

TEST_F(TextOutputTest, ScrollStaysInsideANarrowWindow) {
  label_rows();
  // With the window set to rows 10–12, the cursor at 12,7 sits just after the six characters of
  // "row 12". "tail" therefore joins that label before the scroll moves it up to row 11.
  set_print_window(10, 12);
  at(12, 7);
  print("tail", true);
  EXPECT_EQ(screen_row_trimmed(page(), 9), "row 9");
  EXPECT_EQ(screen_row_trimmed(page(), 10), "row 11");
  EXPECT_EQ(screen_row_trimmed(page(), 11), "row 12tail");
  EXPECT_EQ(screen_row_trimmed(page(), 12), "");
  EXPECT_EQ(screen_row_trimmed(page(), 13), "row 13");
  EXPECT_EQ(cursor(), "12,1 pending 0");
}

// Tab stops lie at columns 1, 9, 17 and so on, every 8 columns. A tab at 73 would reach 81, so it
// fills columns 73–80 and holds a pending break. A tab at 80 writes one space and also holds one.
TEST_F(TextOutputTest, TabsPadToTheNextStop) {
  struct Case {
    int column;
    bool line_end;
    std::string expected_cursor;
    int spaces;
  } cases[] = {
      {1, false, "3,9 pending 0", 8},   {8, false, "3,9 pending 0", 1},   {9, false, "3,17 pending 0", 8},
      {16, false, "3,17 pending 0", 1}, {73, false, "3,80 pending 1", 8}, {73, true, "4,1 pending 0", 8},
      {80, false, "3,80 pending 1", 1},
  };
  for (const Case& c : cases) {
    init_text_console();
    const std::string marks(80, '.');
    at(3, 1);
    write(marks, false);
    at(3, c.column);
    page().pending_break = 0;
    print("\t", c.line_end);
    EXPECT_EQ(cursor(), c.expected_cursor) << "tab at " << c.column;
    std::string expected_row = marks;
    // Expected row: spaces over the columns from c for the case's count, dots everywhere else.
    expected_row.replace(size_t(c.column - 1), size_t(c.spaces), std::string(size_t(c.spaces), ' '));
    EXPECT_EQ(screen_row(page(), 3), expected_row) << "tab at " << c.column;
  }
  // A tab that reaches the last column in the middle of a text wraps.
  init_text_console();
  at(3, 73);
  // Here the tab fills 73–80, and X then takes the held-back break and lands at 4,1.
  write("\tX", false);
  EXPECT_EQ(screen_row_trimmed(page(), 4), "X");
  EXPECT_EQ(cursor(), "4,2 pending 0");
}

TEST_F(TextOutputTest, BellPausesWithoutTouchingTheScreen) {
  at(4, 7);
  std::string before = screen_text(page());
  uint64_t slept = fake_sleep_total_ms();
  print("\a", false);
  // The fake platform only totals the time asked to sleep, so the bell's 250 ms pause costs the
  // test nothing.
  EXPECT_EQ(fake_sleep_total_ms() - slept, 250u);
  EXPECT_EQ(screen_text(page()), before);
  EXPECT_EQ(cursor(), "4,7 pending 0");
}

// The print window here is rows 1–24. Line feed and carriage return both go to the next row's
// first column; 0x0B goes to 1,1. Codes 0x1C to 0x1F move right, left, up and down. Right at
// column 80 wraps to the next row and left at column 1 to the previous row's end, except at the
// window's first and last cells. On row 25, outside the window, up and down do nothing, and right
// and left stay within the row.
TEST_F(TextOutputTest, ControlCodesMoveTheCursorWithinTheWindow) {
  struct Case {
    int row, column;
    std::string code;
    std::string expected_cursor;
  } cases[] = {
      {5, 7, "\n", "6,1 pending 0"},
      {5, 7, "\r", "6,1 pending 0"},
      {5, 7, "\x0B", "1,1 pending 0"},
      {24, 80, "\x1C", "24,80 pending 0"},  // right: nothing past the window's last cell
      {10, 80, "\x1C", "11,1 pending 0"},
      {10, 5, "\x1C", "10,6 pending 0"},
      {25, 5, "\x1C", "25,6 pending 0"},
      {25, 80, "\x1C", "25,80 pending 0"},
      {1, 1, "\x1D", "1,1 pending 0"},  // left: nothing before the window's first cell
      {10, 1, "\x1D", "9,80 pending 0"},
      {10, 5, "\x1D", "10,4 pending 0"},
      {25, 1, "\x1D", "25,1 pending 0"},
      {1, 5, "\x1E", "1,5 pending 0"},  // up: not above the window
      {10, 5, "\x1E", "9,5 pending 0"},
      {25, 5, "\x1E", "25,5 pending 0"},
      {24, 5, "\x1F", "24,5 pending 0"},  // down: not below the window
      {10, 5, "\x1F", "11,5 pending 0"},
      {25, 5, "\x1F", "25,5 pending 0"},
  };
  for (const Case& c : cases) {
    init_text_console();
    at(c.row, c.column);
    std::string before = screen_text(page());
    write(c.code, false);
    EXPECT_EQ(cursor(), c.expected_cursor) << "code " << int(uint8_t(c.code[0])) << " at " << c.row << ',' << c.column;
    // None of these codes may change a cell.
    EXPECT_EQ(screen_text(page()), before);
  }
}

TEST_F(TextOutputTest, LineFeedInsideATextWithALineEndBreaksTwice) {
  at(3, 1);
  // The line feed in the text breaks once and the line end breaks again, so row 3 becomes row 5.
  print("A\n", true);
  EXPECT_EQ(cursor(), "5,1 pending 0");
  // Carriage return also moves to a new line, so C lands on row 6.
  print("B\rC", false);
  EXPECT_EQ(screen_row_trimmed(page(), 5), "B");
  EXPECT_EQ(screen_row_trimmed(page(), 6), "C");
}

TEST_F(TextOutputTest, FormFeedClearsInTheCurrentColours) {
  label_rows();
  set_colors(14, 1);
  at(12, 30);
  // Form feed blanks all 25 rows, the one outside the window included, in the current attribute
  // 0x1E. It homes the cursor, and "HI" then leaves it at 1,3.
  print("\fHI", false);
  EXPECT_EQ(screen_row_trimmed(page(), 1), "HI");
  EXPECT_EQ(screen_row_trimmed(page(), 25), "");
  EXPECT_EQ(screen_cell(page(), 25, 80).attribute, 0x1E);
  EXPECT_EQ(cursor(), "1,3 pending 0");
}

TEST_F(TextOutputTest, PrintStartsANewLineWhenTheTextWouldNotFit) {
  struct Case {
    int column;
    std::string expected_cursor;
  } cases[] = {{77, "6,6 pending 0"}, {76, "5,80 pending 1"}, {1, "5,6 pending 0"}};
  for (const Case& c : cases) {
    init_text_console();
    at(5, c.column);
    print("HELLO", false);
    EXPECT_EQ(cursor(), c.expected_cursor) << c.column;
  }
  // write_text makes no such check: the text wraps where it stands.
  init_text_console();
  at(5, 77);
  write("HELLO", false);
  // Columns 77–80 take "HELL", and the "O" goes to row 6.
  EXPECT_EQ(screen_row(page(), 5).substr(76), "HELL");
  EXPECT_EQ(cursor(), "6,2 pending 0");
  // An empty text never breaks.
  at(5, 80);
  print("", false);
  // The pending value stays 0 because at() moved the cursor without touching pending_break.
  EXPECT_EQ(cursor(), "5,80 pending 0");
}

TEST_F(TextOutputTest, NothingIsPrintedWhileAnErrorIsPending) {
  at(5, 80);
  page().pending_break = 1;
  // With error 5 pending, both output calls must leave cells, cursor and pending break as they
  // were.
  raise_error(5);
  std::string before = screen_text(page());
  print("TEXT", true);
  write("\n\n", true);
  EXPECT_EQ(screen_text(page()), before);
  EXPECT_EQ(cursor(), "5,80 pending 1");
}

// The frame builder reads the cells from another thread while the story
// prints and scrolls. Every cell it sees must be one that was written.
TEST_F(TextOutputTest, AConcurrentReaderSeesOnlyWrittenCells) {
  std::atomic<bool> done{false};
  std::atomic<int> bad_cells{0};
  std::atomic<int> frames{0};
  // The reader accepts two kinds of cell: a lowercase letter with 0x1E, or a space with 0x07 from
  // init or 0x1E from a scrolled-in blank row. Anything else counts as bad.
  std::thread reader([&] {
    while (!done.load()) {
      const TextScreen& shown = display_screen();
      const int count = shown.columns * shown.rows;
      for (int i = 0; i < count; ++i) {
        ScreenCell cell = cell_from_word(cell_load(shown.cells, i));
        bool printed = cell.character >= 'a' && cell.character <= 'z' && cell.attribute == 0x1E;
        bool blank = cell.character == 32 && (cell.attribute == 0x07 || cell.attribute == 0x1E);
        if (!printed && !blank) bad_cells.fetch_add(1);
      }
      (void)shown.cursor_row.load();
      (void)shown.pending_break.load();
      frames.fetch_add(1);
    }
  });
  set_colors(14, 1);
  std::string line;
  for (int i = 0; i < 2000; ++i) {
    // Lengths cycle from 1 to 97, so some lines wrap past column 80 and some fill it exactly.
    // Every third print has no line end.
    line.assign(size_t(1 + i % 97), char('a' + i % 26));
    print(line, i % 3 != 0);
    // At i = 0, 500, 1000 and 1500 the writer waits until the reader has finished i / 500 + 1
    // frames. This makes the reading overlap the printing instead of running only after it.
    if (i % 500 == 0)
      while (frames.load() < i / 500 + 1) std::this_thread::yield();
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(bad_cells.load(), 0);
  EXPECT_GT(frames.load(), 0);
}

}  // namespace
