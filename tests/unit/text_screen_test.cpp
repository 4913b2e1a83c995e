/*
 * Tests the text console's pages and the calls that set colours, clear, move the cursor, set the
 * print window and copy pages. Invalid arguments raise error 5 before anything changes, and every
 * call does nothing while an error is pending. Other tests cover the initial eight pages in
 * video_area, the attribute byte, how a held-back line break shifts the reported position, and the
 * one-time enlargement to 80×50. They also cover copy_page's copying of only the rows marked
 * written, and the park-and-release handshake with the frame builder when the page list changes.
 * The fixture reinitialises the console before every test.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "console/text_output.h"
#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "core/errors_internal.h"
#include "display/frame_builder.h"
#include "runtime/lifecycle.h"
#include "tests/support/screen_text.h"

namespace {

class TextScreenTest : public testing::Test {
 protected:
  void SetUp() override { init_text_console(); }

  static TextScreen& page() { return write_screen(); }
  static uint32_t error() { return error_state.pending_error.load(); }
  // Each case clears the error first, because a pending error makes the calls under test do
  // nothing.
  static void clear_error() { error_state.pending_error.store(0); }

  // Writes a distinct character into every cell of a page.
  static void paint(TextScreen& screen, uint8_t seed) {
    for (int i = 0; i < screen.columns * screen.rows; ++i)
      cell_store(screen.cells, i, cell_word({uint8_t(seed + i), uint8_t(i * 7)}));
    note_rows_written(screen, 0, screen.rows - 1);
  }

  // Counts cells in 1-based rows first_row to last_row that match cell. A blank 80×25 page gives
  // 2000 for {32, 7}.
  static int cells_equal_to(const TextScreen& screen, ScreenCell cell, int first_row, int last_row) {
    int count = 0;
    for (int row = first_row; row <= last_row; ++row)
      for (int column = 1; column <= screen.columns; ++column) {
        ScreenCell each = screen_cell(screen, row, column);
        count += each.character == cell.character && each.attribute == cell.attribute;
      }
    return count;
  }
};

TEST_F(TextScreenTest, StartsBlankWithEightPagesOfTheVideoArea) {
  EXPECT_EQ(current_row(), 1);
  EXPECT_EQ(current_column(), 1);
  EXPECT_EQ(screen_width(), 80);
  EXPECT_EQ(screen_height(), 25);
  ASSERT_EQ(text_console.pages.size(), 8u);
  for (int n = 0; n < 8; ++n) {
    const TextScreen& screen = *text_console.pages[size_t(n)];
    // Page n starts at offset n * 2048 in video_area, room for the 2000 cells of an 80×25 page.
    EXPECT_EQ(screen.cells, video_area + n * 2048) << "page " << n;
    EXPECT_EQ(cells_equal_to(screen, {32, 7}, 1, 25), 2000) << "page " << n;
    EXPECT_EQ(screen.cursor_visible, 0);
    EXPECT_EQ(screen.window_top, 1);
    EXPECT_EQ(screen.window_bottom, 24);
    EXPECT_EQ(screen.font, 16u);
    EXPECT_EQ(screen.palette[7].load(), 0xFFAAAAAAu);
    EXPECT_EQ(screen.palette[14].load(), 0xFFFFFF55u);
    EXPECT_EQ(screen.palette[16].load(), 0u);
  }
  EXPECT_NE(text_console.pages[0]->palette, text_console.pages[1]->palette) << "each page owns its palette";
  EXPECT_EQ(text_console.write_page, 0);
  EXPECT_EQ(text_console.display_page, 0);
}

TEST_F(TextScreenTest, AttributesCarryColoursAndTheBlinkBit) {
  struct Case {
    uint32_t fg, bg;
    uint8_t attribute;
  } cases[] = {{7, 0, 0x07}, {14, 1, 0x1E}, {31, 7, 0xFF}, {16, 0, 0x80}, {15, 9, 0x1F}, {8, 15, 0x78}};
  for (const Case& c : cases) {
    EXPECT_EQ(make_attribute(c.fg, c.bg), c.attribute) << c.fg << ',' << c.bg;
    EXPECT_EQ(blank_cell(c.fg, c.bg).character, 32);
  }
}

TEST_F(TextScreenTest, SetColorsChecksBeforeItChangesAnything) {
  struct Case {
    std::optional<int64_t> fg, bg, border;
    uint32_t foreground, background;
    bool fails;
  } cases[] = {
      {14, 1, {}, 14, 1, false},  {31, 7, {}, 31, 7, false}, {14, 9, {}, 14, 1, false},  // background 8-15 becomes 0-7
      {{}, 15, {}, 3, 7, false},                                                         // foreground kept
      {12, {}, 99, 12, 2, false},  // border ignored, background kept
      {{}, {}, {}, 3, 2, false},  {32, {}, {}, 3, 2, true},  {-1, {}, {}, 3, 2, true},
      {14, 16, {}, 3, 2, true},  // nothing changes, not even the valid foreground
      {4, -1, {}, 3, 2, true},
  };
  // Each case starts from foreground 3 and background 2. An omitted argument keeps its value, and
  // the border value, even 99, changes nothing. A foreground outside 0–31 or a background outside
  // 0–15 raises error 5 and changes neither colour.
  for (const Case& c : cases) {
    clear_error();
    page().foreground = 3;
    page().background = 2;
    set_colors(c.fg, c.bg, c.border);
    EXPECT_EQ(page().foreground, c.foreground);
    EXPECT_EQ(page().background, c.background);
    EXPECT_EQ(error(), c.fails ? 5u : 0u);
  }
  clear_error();
  set_colors(14, 1);
  page().cursor_row = 3;
  page().cursor_column = 4;
  // Only 'A' lands in the cell, with the current attribute 0x1E.
  put_character('A' | 0x100);
  EXPECT_EQ(screen_cell(page(), 3, 4).character, 'A');
  EXPECT_EQ(screen_cell(page(), 3, 4).attribute, 0x1E);
  EXPECT_EQ(page().cursor_column, 4) << "put_character moves nothing";
}

TEST_F(TextScreenTest, ClearScreenBlanksTheRowsItsKindNames) {
  struct Case {
    std::optional<int64_t> kind;
    int blank_rows[3][2];  // blanked ranges, 0 0 = none
  } cases[] = {
      {{}, {{5, 10}, {25, 25}, {0, 0}}},
      {0, {{1, 25}, {0, 0}, {0, 0}}},
      {1, {{0, 0}, {0, 0}, {0, 0}}},
      {2, {{5, 10}, {0, 0}, {0, 0}}},
  };
  // Blanking depends on the kind. No kind blanks the window 5–10 plus row 25; 0 blanks all rows; 1
  // blanks none; 2 blanks only the window. In every case the cursor goes to the window top, row 5,
  // column 1. Foreground 30 on background 1 gives blank cells 0x80 | 0x10 | 14 = 0x9E.
  for (const Case& c : cases) {
    init_text_console();
    // paint(…, 1) puts character 32 only where i ≡ 31 mod 256, and there the attribute is 217. So
    // no painted cell can pass for a 0x9E blank.
    paint(page(), 1);
    set_print_window(5, 10);
    set_colors(30, 1);  // blinking yellow on blue
    page().cursor_row = 8;
    page().cursor_column = 20;
    page().pending_break = 1;
    clear_screen(c.kind);
    EXPECT_EQ(page().cursor_row, 5);
    EXPECT_EQ(page().cursor_column, 1);
    EXPECT_EQ(page().pending_break, 1) << "clearing keeps a held-back line break";
    for (int row = 1; row <= 25; ++row) {
      bool blank = false;
      for (auto& range : c.blank_rows) blank = blank || (row >= range[0] && row <= range[1]);
      EXPECT_EQ(cells_equal_to(page(), {32, 0x9E}, row, row), blank ? 80 : 0)
          << "kind " << (c.kind ? int(*c.kind) : -1) << " row " << row;
    }
  }
}

TEST_F(TextScreenTest, ClearScreenAfterColoursFillsTheWholeStartUpScreen) {
  set_colors(14, 1);
  page().cursor_row = 12;
  clear_screen();
  // With the start-up window 1–24, no kind blanks the window plus row 25, which is all 2000 cells.
  EXPECT_EQ(cells_equal_to(page(), {32, 0x1E}, 1, 25), 2000);
  EXPECT_EQ(current_row(), 1);
  EXPECT_EQ(current_column(), 1);

  clear_screen({}, 9);  // fill colour 9 -> background 1
  EXPECT_EQ(cells_equal_to(page(), {32, 0x1E}, 1, 25), 2000);
  // Kind 3 or −1, and fill 65536 or −1, are each rejected with error 5.
  for (auto [kind, fill] :
       {std::pair<std::optional<int64_t>, std::optional<int64_t>>{3, {}}, {-1, {}}, {{}, 65536}, {{}, -1}}) {
    clear_error();
    page().cursor_row = 7;
    clear_screen(kind, fill);
    EXPECT_EQ(error(), 5u);
    EXPECT_EQ(page().cursor_row, 7) << "a rejected clear does not move the cursor";
  }
}

TEST_F(TextScreenTest, MoveCursorChecksItsArguments) {
  struct Case {
    std::optional<int64_t> row, column, visible, start, stop;
    bool fails;
  } cases[] = {
      {25, 1, {}, {}, {}, false},  // the last row lies outside the window but is allowed
      {24, 80, {}, {}, {}, false}, {24, 81, {}, {}, {}, true}, {0, 1, {}, {}, {}, true},   {1, 0, {}, {}, {}, true},
      {{}, {}, 1, 0, 31, false},   {{}, {}, 2, {}, {}, true},  {{}, {}, {}, 32, {}, true}, {{}, {}, {}, {}, -1, true},
  };
  for (const Case& c : cases) {
    init_text_console();
    clear_error();
    move_cursor(c.row, c.column, c.visible, c.start, c.stop);
    EXPECT_EQ(error(), c.fails ? 5u : 0u) << (c.row ? int(*c.row) : -1) << ',' << (c.column ? int(*c.column) : -1);
    if (c.fails) {
      EXPECT_EQ(page().cursor_row, 1);
      EXPECT_EQ(page().cursor_column, 1);
    }
    EXPECT_EQ(page().rows, 25);
  }
  clear_error();
  init_text_console();
  set_print_window(5, 10);
  // A row above the window top is rejected.
  move_cursor(4, 1);
  EXPECT_EQ(error(), 5u) << "a row above the print window";
}

TEST_F(TextScreenTest, CursorShapeAndVisibilityReachEveryPage) {
  // Visibility and cursor lines are written to every page, not only the write page.
  move_cursor({}, {}, 1, 0, 7);
  for (auto& screen : text_console.pages) {
    EXPECT_EQ(screen->cursor_visible, 1);
    EXPECT_EQ(screen->cursor_start_line, 0);
    EXPECT_EQ(screen->cursor_stop_line, 7);
  }
  text_console.pages[3]->cursor_start_line = 9;
  move_cursor({}, {}, {}, {}, 12);  // only the stop line given: both lines copied
  EXPECT_EQ(text_console.pages[3]->cursor_start_line, 0);
  EXPECT_EQ(text_console.pages[3]->cursor_stop_line, 12);
}

TEST_F(TextScreenTest, HeldBackLineBreakShiftsTheReportedPosition) {
  struct Case {
    int row, column, pending;
    int32_t reported_row, reported_column;
  } cases[] = {{24, 80, 1, 24, 1}, {10, 80, 1, 11, 1}, {10, 80, 2, 11, 1}, {25, 80, 1, 24, 1}, {10, 40, 0, 10, 40}};
  // A pending break at 10,80 reports 11,1. At the window bottom, 24,80, and on row 25 it reports
  // 24,1. A value of 2 reports like 1.
  for (const Case& c : cases) {
    page().cursor_row = int16_t(c.row);
    page().cursor_column = int16_t(c.column);
    page().pending_break = uint8_t(c.pending);
    EXPECT_EQ(current_row(), c.reported_row) << c.row;
    EXPECT_EQ(current_column(), c.reported_column) << c.row;
  }
  // Positioning clears it; a call without row or column turns it into 2.
  page().pending_break = 1;
  // A call with neither row nor column turns the pending 1 into 2; giving a column clears it.
  move_cursor({}, {}, 1);
  EXPECT_EQ(page().pending_break, 2);
  move_cursor({}, 5);
  EXPECT_EQ(page().pending_break, 0);
}

TEST_F(TextScreenTest, FirstRowBelowTheWindowEnlargesTheScreenTo80By50) {
  paint(page(), 'a');
  std::string before_rows[26];
  for (int row = 1; row <= 25; ++row) before_rows[row] = screen_row(page(), row);
  set_colors(30, 3);

  // Row 30 lies below the 25 rows, so the screen grows to 80×50 with font 8 and window bottom 49.
  // Cursor, colours and the first 25 rows are kept, and rows 26–50 come in blank with {32, 7}.
  move_cursor(30, 12);
  ASSERT_EQ(error(), 0u);
  EXPECT_EQ(screen_height(), 50);
  EXPECT_EQ(screen_width(), 80);
  EXPECT_EQ(page().font, 8u);
  EXPECT_EQ(page().window_bottom, 49);
  EXPECT_EQ(page().cursor_row, 30);
  EXPECT_EQ(page().cursor_column, 12);
  EXPECT_EQ(page().foreground, 30u);
  EXPECT_EQ(page().background, 3u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_row(page(), row), before_rows[row]) << row;
  EXPECT_EQ(cells_equal_to(page(), {32, 7}, 26, 50), 25 * 80);
  ASSERT_EQ(text_console.pages.size(), 8u);
  // After growing, pages sit 4000 cells apart, 80 × 50.
  EXPECT_EQ(text_console.pages[7]->cells, video_area + 7 * 4000);
  EXPECT_EQ(text_console.pages[7]->rows, 50);

  move_cursor(49, 1);  // now an ordinary position
  EXPECT_EQ(error(), 0u);
  move_cursor(50, 1);  // the last row
  EXPECT_EQ(error(), 0u);
}

TEST_F(TextScreenTest, EnlargementIsAllowedOnlyOnce) {
  // Row 51 is beyond even 50 rows. The call fails yet still uses up the one enlargement, so row 30
  // fails afterwards too.
  move_cursor(51, 1);
  EXPECT_EQ(error(), 5u);
  EXPECT_EQ(page().rows, 25) << "still 25 rows";
  EXPECT_FALSE(text_console.enlarge_allowed);
  clear_error();
  move_cursor(30, 1);
  EXPECT_EQ(error(), 5u);
  clear_error();
  EXPECT_EQ(screen_height(), 25);
  // The column is checked before the screen is rebuilt.
  init_text_console();
  // A bad column fails before any rebuild, so the height stays 25.
  move_cursor(30, 81);
  EXPECT_EQ(error(), 5u);
  clear_error();
  EXPECT_EQ(screen_height(), 25);
}

TEST_F(TextScreenTest, CopyPageSavesAndRestoresCellsOnly) {
  paint(page(), 3);
  set_colors(14, 1);
  move_cursor(7, 9);
  std::string saved = screen_text(page());
  // Only cells are copied. Page 1 keeps its own foreground 7 and cursor row 1, and page 0 keeps
  // foreground 14.
  copy_page(0, 1);
  EXPECT_EQ(screen_text(*text_console.pages[1]), saved);
  clear_screen();
  copy_page(1, 0);
  EXPECT_EQ(screen_text(page()), saved);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(cell_load(page().cells, i), cell_load(text_console.pages[1]->cells, i));
  EXPECT_EQ(page().cursor_row, 1);  // where clear_screen put it
  EXPECT_EQ(page().foreground, 14u);
  EXPECT_EQ(text_console.pages[1]->foreground, 7u);
  EXPECT_EQ(text_console.pages[1]->cursor_row, 1);

  // Copying to 9, past the eight pages, creates the missing pages. The new page shares page 0's
  // palette and gets cells of its own.
  copy_page(0, 9);
  ASSERT_EQ(error(), 0u);
  ASSERT_GE(text_console.pages.size(), 10u);
  const TextScreen& made = *text_console.pages[9];
  EXPECT_EQ(screen_text(made), saved);
  EXPECT_EQ(made.palette, page().palette) << "pages made on demand share page 0's palette";
  EXPECT_NE(made.cells, nullptr);
  EXPECT_EQ(made.rows, 25);

  copy_page(2, 2);
  EXPECT_EQ(error(), 0u);
  // Copying a page to itself is accepted; a negative source page is rejected with error 5.
  copy_page(-1, 0);
  EXPECT_EQ(error(), 5u);
}

// Copying again copies only the rows either page wrote since (the frame
// builder is told of those alone), and the copy always equals its source.
TEST_F(TextScreenTest, CopyingAgainCopiesOnlyTheRowsWrittenSince) {
  TextScreen& source = page();
  TextScreen& copy = *text_console.pages[1];
  // write_at switches write_page so that move_cursor and print_text act on the given page, then
  // switches back to page 0.
  const auto write_at = [](int32_t page_number, int64_t row, const char* text) {
    text_console.write_page = page_number;
    move_cursor(row, 1);
    print_text(text, false);
    text_console.write_page = 0;
  };
  // copy_again first clears the copy's marks, then copies and checks all 2000 cells against the
  // source. It returns the 1-based rows whose bits the copy got set, with bit r standing for
  // zero-based row r.
  const auto copy_again = [&]() {
    copy.rows_written.store(0);
    copy_page(0, 1);
    for (int i = 0; i < 2000; ++i)
      if (cell_load(copy.cells, i) != cell_load(source.cells, i))
        return std::string("differs at cell ") + std::to_string(i);
    std::string rows;
    for (int row = 0; row < 25; ++row)
      if (copy.rows_written.load() >> row & 1) rows += std::to_string(row + 1) + " ";
    return rows;
  };
  paint(source, 5);
  std::string every_row;
  for (int row = 1; row <= 25; ++row) every_row += std::to_string(row) + " ";
  // The first copy after paint carries all 25 rows.
  EXPECT_EQ(copy_again(), every_row);
  EXPECT_EQ(copy_again(), "") << "nothing written since";
  write_at(0, 3, "on the source");
  EXPECT_EQ(copy_again(), "3 ");
  write_at(1, 20, "on the copy");
  // Row 20, written only on the copy, is copied back over and listed.
  EXPECT_EQ(copy_again(), "20 ") << "the copy's own writes are undone";
  write_at(0, 7, "source");
  write_at(1, 7, "copy");
  // Row 7, written on both pages, is listed once.
  EXPECT_EQ(copy_again(), "7 ");
  clear_screen(2);  // the print window, rows 1-24
  std::string window_rows;
  for (int row = 1; row <= 24; ++row) window_rows += std::to_string(row) + " ";
  EXPECT_EQ(copy_again(), window_rows);
  write_at(0, 24, "the last row of the window");
  print_text("", true);  // scrolls the window
  // The scroll rewrote every window row, so rows 1–24 are listed again.
  EXPECT_EQ(copy_again(), window_rows);
  // A page made afresh holds none of the source's rows.
  copy_page(0, 9);
  text_console.pages[9]->rows_written.store(0);
  write_at(0, 2, "once more");
  copy_page(0, 9);
  // Bit 1 stands for row 2, the only row written since the marks were cleared.
  EXPECT_EQ(text_console.pages[9]->rows_written.load(), uint64_t(1) << 1);
  EXPECT_EQ(screen_text(*text_console.pages[9]), screen_text(source));
}

TEST_F(TextScreenTest, PrintWindowTakesBothBoundsOrNeither) {
  page().pending_break = 1;
  // A one-row window on row 25 moves the cursor to 25,1 and drops the pending break.
  set_print_window(25, 25);
  EXPECT_EQ(page().window_top, 25);
  EXPECT_EQ(page().window_bottom, 25);
  EXPECT_EQ(page().cursor_row, 25);
  EXPECT_EQ(page().cursor_column, 1);
  EXPECT_EQ(page().pending_break, 0);

  // With no bounds the window becomes rows 1–25, not the 1–24 set at start-up.
  set_print_window();
  EXPECT_EQ(page().window_top, 1);
  EXPECT_EQ(page().window_bottom, 25);
  EXPECT_EQ(page().cursor_row, 1);

  // Top 0, top above bottom, and bottom 26 are each rejected with error 5, and the window stays
  // 1–25.
  for (auto [top, bottom] : {std::pair<int64_t, int64_t>{0, 5}, {6, 5}, {1, 26}}) {
    clear_error();
    set_print_window(top, bottom);
    EXPECT_EQ(error(), 5u) << top << '-' << bottom;
    EXPECT_EQ(page().window_bottom, 25);
  }
}

TEST_F(TextScreenTest, NothingChangesWhileAnErrorIsPending) {
  // Error 9 pending: none of the six calls below may change a page or the page list, and the error
  // stays 9.
  raise_error(9);
  set_colors(14, 1);
  clear_screen();
  move_cursor(5, 5);
  put_character('X');
  copy_page(0, 9);
  set_print_window(3, 4);
  EXPECT_EQ(page().foreground, 7u);
  EXPECT_EQ(page().cursor_row, 1);
  EXPECT_EQ(page().window_bottom, 24);
  EXPECT_EQ(screen_cell(page(), 1, 1).character, 32);
  EXPECT_EQ(text_console.pages.size(), 8u);
  EXPECT_EQ(error(), 9u);
}

// With the threads running and automatic display on, a change of the page
// list waits until the frame builder has parked, and releases it after.
TEST_F(TextScreenTest, PageListChangesWaitForTheFrameBuilderToPark) {
  // With threads started and automatic display on, page-list changes go through the handshake.
  runtime_state.threads_started.store(1);
  auto_display.store(1);
  std::atomic<bool> stop{false};
  std::atomic<int> parked_frames{0};
  std::atomic<int> frames_read{0};
  std::thread builder([&] {
    // What the frame builder does at the start of each frame.
    while (!stop.load()) {
      int32_t requested = 1;
      if (text_console.rebuild_state.compare_exchange_strong(requested, 2)) parked_frames.fetch_add(1);
      if (text_console.rebuild_state.load() == 0) {
        const TextScreen& shown = display_screen();
        int count = shown.columns * shown.rows;
        int blank = 0;
        for (int i = 0; i < count; ++i) blank += cell_load(shown.cells, i) == (32 | 7 << 8);
        if (blank == count) frames_read.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });
  while (frames_read.load() == 0) std::this_thread::yield();
  // Copying to page 12 grows the page list, which takes one park. The state is back at 0
  // afterwards, releasing the builder.
  copy_page(0, 12);
  EXPECT_EQ(parked_frames.load(), 1);
  EXPECT_EQ(text_console.rebuild_state.load(), 0);
  // Growing the screen to 50 rows is a page-list change too, so it takes the second park.
  move_cursor(40, 1);
  EXPECT_EQ(parked_frames.load(), 2);
  EXPECT_EQ(text_console.rebuild_state.load(), 0);
  EXPECT_EQ(screen_height(), 50);
  // The builder reads the rebuilt page (all blank, 80 x 50) afterwards.
  int before = frames_read.load();
  while (frames_read.load() == before) std::this_thread::yield();
  stop.store(true);
  builder.join();
  // threads_started goes back to 0 so later tests change pages without the handshake.
  runtime_state.threads_started.store(0);
}

// At shutdown no frame builder answers the handshake: the story thread
// parks instead of waiting for ever, so the process can end.
TEST_F(TextScreenTest, PageListChangeDuringShutdownParksTheStoryThread) {
  runtime_state.threads_started.store(1);
  auto_display.store(1);
  // With an exit requested, nothing answers the handshake in this test.
  runtime_state.exit_requested.store(1);
  std::atomic<bool> returned{false};
  // The thread is detached because copy_page is expected never to return, and join would hang.
  std::thread story([&] {
    copy_page(0, 12);
    returned.store(true);
  });
  story.detach();
  // Polls bit 0 of parked_threads every millisecond, for at most 5000 tries.
  for (int i = 0; i < 5000 && (runtime_state.parked_threads.load() & 1) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(runtime_state.parked_threads.load() & 1, 1);
  // The copy never returned; the thread stays parked.
  EXPECT_FALSE(returned.load());
}

}  // namespace
