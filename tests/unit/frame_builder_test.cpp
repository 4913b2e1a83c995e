#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "console/text_screen.h"
#include "display/frame_builder.h"
#include "runtime/lifecycle.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr uint32_t POISON = 0x12345678;

// Colours no glyph test can confuse: entry i is i * 0x111111, opaque.
uint32_t test_colour(int index) { return 0xFF000000u | uint32_t(index) * 0x111111u; }

// One hand-made 80 x 25 page as the display page, independent of the
// console's own set-up, and a fresh frame ring.
class FrameBuilder : public testing::Test {
 protected:
  void SetUp() override {
    auto page = std::make_unique<TextScreen>();
    page->own_cells = std::make_unique<CellWord[]>(SCREEN_COLUMNS * SCREEN_ROWS);
    page->own_palette = std::make_unique<std::atomic<uint32_t>[]>(PALETTE_SIZE);
    page->cells = page->own_cells.get();
    page->palette = page->own_palette.get();
    for (int i = 0; i < SCREEN_COLUMNS * SCREEN_ROWS; ++i) page->cells[i] = 0x0720;
    for (int i = 0; i < PALETTE_SIZE; ++i) page->palette[i] = i < 16 ? test_colour(i) : 0;
    screen = page.get();
    text_console.pages.clear();
    text_console.pages.push_back(std::move(page));
    text_console.display_page = 0;
    reset_frame_ring();
    auto_display = 1;
    frame_count = 0;
    runtime_state.exit_requested = 0;
    boxes_before = fake_message_boxes().size();
  }

  // Message boxes shown since the test began.
  std::vector<RecordedBox> new_boxes() const {
    const std::vector<RecordedBox> boxes = fake_message_boxes();
    return {boxes.begin() + std::ptrdiff_t(boxes_before), boxes.end()};
  }

  void put(int row, int column, uint8_t character, uint8_t attribute) {
    cell_store(screen->cells, (row - 1) * screen->columns + (column - 1), cell_word({character, attribute}));
  }

  // The slot of the newest finished frame (no presentation runs here, so
  // every finished frame stays ready).
  static int newest_slot() {
    int newest = -1;
    for (int i = 0; i < FRAME_SLOTS; ++i)
      if (frame_ring.slots[i].state == FRAME_READY &&
          (newest < 0 || frame_ring.slots[i].order > frame_ring.slots[newest].order))
        newest = i;
    return newest;
  }
  // A slot's pixel block may be larger than its frame (kept from a bigger
  // font); only width x height of it is the frame.
  static std::vector<uint32_t> frame_pixels(const FrameSlot& slot) {
    return {slot.pixels.begin(), slot.pixels.begin() + slot.width * slot.height};
  }
  static std::vector<uint32_t> newest_frame() { return frame_pixels(frame_ring.slots[newest_slot()]); }
  static uint32_t* newest_pixels() { return frame_ring.slots[newest_slot()].pixels.data(); }
  static int64_t newest_order() { return frame_ring.slots[newest_slot()].order; }

  // The same screen drawn from scratch, for comparison with what was built.
  static std::vector<uint32_t> full_frame() {
    invalidate_previous_frame();
    build_frame();
    return newest_frame();
  }

  static uint32_t pixel(int x, int y) {
    const FrameSlot& slot = frame_ring.slots[newest_slot()];
    return slot.pixels[size_t(y) * size_t(slot.width) + size_t(x)];
  }

  // Overwrites the newest frame's cell (row, column) in font 16 with POISON,
  // so a later frame shows whether that cell was drawn again or copied.
  static void poison_cell(int row, int column) {
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 8; ++i)
        newest_pixels()[size_t((row - 1) * 16 + j) * 640 + size_t((column - 1) * 8 + i)] = POISON;
  }
  static bool cell_poisoned(int row, int column) { return pixel((column - 1) * 8, (row - 1) * 16) == POISON; }

  TextScreen* screen = nullptr;
  size_t boxes_before = 0;
};

TEST_F(FrameBuilder, FirstFrameDrawsEveryCellBlack) {
  build_frame();
  ASSERT_EQ(newest_slot(), 2);  // the last free slot is taken first
  const FrameSlot& slot = frame_ring.slots[2];
  EXPECT_EQ(slot.width, 640);
  EXPECT_EQ(slot.height, 400);
  EXPECT_EQ(slot.order, 1);
  EXPECT_EQ(frame_ring.published_order, 1);
  for (uint32_t value : frame_pixels(slot)) ASSERT_EQ(value, test_colour(0));
}

TEST_F(FrameBuilder, YellowOnBlueCapitalA) {
  put(3, 5, 'A', 0x1E);
  build_frame();
  const uint8_t* glyph = GLYPHS_8X16 + 'A' * 128;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(pixel(4 * 8 + i, 2 * 16 + j), glyph[j * 8 + i] ? test_colour(14) : test_colour(1)) << i << "," << j;
  EXPECT_EQ(pixel(5 * 8, 2 * 16), test_colour(0));  // the neighbour is untouched
}

TEST_F(FrameBuilder, EachFontCutsAndDoublesItsGlyphs) {
  struct Case {
    uint32_t font;
    int cell_width, cell_height;
    const uint8_t* glyphs;
    int glyph_height, first_row;
  };
  const Case cases[] = {
      {8, 8, 8, GLYPHS_8X8, 8, 0},      {9, 16, 8, GLYPHS_8X8, 8, 0},    {14, 8, 14, GLYPHS_8X16, 16, 1},
      {15, 16, 14, GLYPHS_8X16, 16, 1}, {16, 8, 16, GLYPHS_8X16, 16, 0}, {17, 16, 16, GLYPHS_8X16, 16, 0},
  };
  put(2, 3, 1, 0x0F);  // the smiling face, white on black
  for (const Case& font : cases) {
    SCOPED_TRACE(font.font);
    screen->font = font.font;
    build_frame();
    const FrameSlot& slot = frame_ring.slots[newest_slot()];
    ASSERT_EQ(slot.width, 80 * font.cell_width);
    ASSERT_EQ(slot.height, 25 * font.cell_height);
    const uint8_t* glyph = font.glyphs + (1 * font.glyph_height + font.first_row) * 8;
    for (int j = 0; j < font.cell_height; ++j) {
      for (int i = 0; i < font.cell_width; ++i) {
        const bool ink = glyph[j * 8 + i * 8 / font.cell_width] != 0;
        ASSERT_EQ(pixel(2 * font.cell_width + i, 1 * font.cell_height + j), ink ? test_colour(15) : test_colour(0))
            << i << "," << j;
      }
    }
  }
}

TEST_F(FrameBuilder, NothingChangedMakesNoFrameButPublishesItsOrder) {
  build_frame();
  build_frame();
  EXPECT_EQ(newest_order(), 1);
  EXPECT_EQ(frame_ring.published_order, 2);
  int ready = 0;
  for (const FrameSlot& slot : frame_ring.slots) ready += slot.state == FRAME_READY;
  EXPECT_EQ(ready, 1);
}

// A blink phase flip makes a frame only when it shows: a cursor is shown or a
// cell blinks. Otherwise the picture is the one already on screen.
TEST_F(FrameBuilder, StillScreenGivesAFrameAtEachBlinkFlipOnlyWhenSomethingBlinks) {
  struct Case {
    const char* name;
    bool cursor_shown;
    bool cell_blinks;
    std::vector<int> passes_with_frame;
  };
  const Case cases[] = {
      {"nothing blinks", false, false, {}},
      {"cursor shown", true, false, {8, 16, 24, 32, 40}},
      {"a blinking cell", false, true, {8, 16, 24, 32, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    screen->cursor_visible = c.cursor_shown ? 1 : 0;
    if (c.cell_blinks) put(3, 3, 'B', 0x87);
    build_frame();
    std::vector<int> passes_with_frame;
    for (int pass = 1; pass <= 40; ++pass) {
      frame_count = pass;
      const int64_t before = newest_order();
      build_frame();
      if (newest_order() != before) passes_with_frame.push_back(pass);
    }
    EXPECT_EQ(passes_with_frame, c.passes_with_frame);
  }
}

TEST_F(FrameBuilder, BlinkFlipRedrawsOnlyBlinkingAndCursorCells) {
  put(1, 1, 'X', 0x8F);  // blinking white on black
  put(1, 2, 'Y', 0x0F);
  screen->cursor_row = 5;
  screen->cursor_column = 7;
  screen->cursor_visible = 1;
  build_frame();
  poison_cell(1, 1);
  poison_cell(1, 2);
  poison_cell(5, 7);

  frame_count = 8;  // blink phase 1
  build_frame();
  EXPECT_FALSE(cell_poisoned(1, 1));
  EXPECT_TRUE(cell_poisoned(1, 2));
  EXPECT_FALSE(cell_poisoned(5, 7));
  // In phase 1 the blinking character vanishes into its paper and the
  // cursor bar shows on row 14 of its cell, in the cell's ink colour.
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 8; ++i) ASSERT_EQ(pixel(i, j), test_colour(0));
  EXPECT_EQ(pixel(6 * 8, 4 * 16 + 13), test_colour(0));
  EXPECT_EQ(pixel(6 * 8, 4 * 16 + 14), test_colour(7));
  EXPECT_EQ(pixel(6 * 8 + 7, 4 * 16 + 14), test_colour(7));
  EXPECT_EQ(pixel(6 * 8, 4 * 16 + 15), test_colour(0));
}

TEST_F(FrameBuilder, CursorBarIgnoresTheBlinkBitAndShowsOnlyInPhaseOne) {
  put(1, 1, ' ', 0x9C);  // blinking light red on blue
  screen->cursor_visible = 1;
  build_frame();
  EXPECT_EQ(pixel(0, 14), test_colour(1));
  frame_count = 8;
  build_frame();
  EXPECT_EQ(pixel(0, 14), test_colour(12));
  EXPECT_EQ(pixel(0, 13), test_colour(1));
}

TEST_F(FrameBuilder, PendingBreakShowsTheCursorAtTheStartOfTheNextRow) {
  screen->cursor_visible = 1;
  screen->cursor_column = 30;
  screen->pending_break = 2;
  frame_count = 8;

  screen->cursor_row = 10;
  build_frame();
  EXPECT_EQ(pixel(0, 10 * 16 + 14), test_colour(7));
  EXPECT_EQ(pixel(29 * 8, 9 * 16 + 14), test_colour(0));

  screen->cursor_row = 25;  // no row below: it stays where it is
  build_frame();
  EXPECT_EQ(pixel(29 * 8, 24 * 16 + 14), test_colour(7));
  EXPECT_EQ(pixel(0, 10 * 16 + 14), test_colour(0));  // the old place is cleared

  screen->pending_break = 1;  // only 2 moves the cursor
  screen->cursor_row = 10;
  build_frame();
  EXPECT_EQ(pixel(29 * 8, 9 * 16 + 14), test_colour(7));
}

TEST_F(FrameBuilder, PaletteChangeRedrawsEveryCell) {
  build_frame();
  std::fill_n(newest_pixels(), 640 * 400, POISON);
  screen->palette[200] = 0xFF123456;  // an entry no cell uses
  build_frame();
  for (uint32_t value : newest_frame()) ASSERT_EQ(value, test_colour(0));
}

// The incremental path must never leave a trace: after any run of changes,
// cursor moves and blink flips, the frame equals the one drawn from scratch.
TEST_F(FrameBuilder, IncrementalFramesEqualTheFullFrame) {
  std::mt19937 random(20261213);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  screen->cursor_visible = 1;
  build_frame();
  for (int chain = 0; chain < 40; ++chain) {
    for (int step = pick(1, 12); step > 0; --step) {
      for (int change = pick(0, 16); change > 0; --change)
        put(pick(1, 25), pick(1, 80), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)));
      if (pick(0, 2) == 0) {
        screen->cursor_row = int16_t(pick(1, 25));
        screen->cursor_column = int16_t(pick(1, 80));
        screen->pending_break = uint8_t(pick(0, 3) == 0 ? 2 : 0);
      }
      if (pick(0, 9) == 0) screen->cursor_visible = uint8_t(pick(0, 1));
      if (pick(0, 9) == 0) screen->cursor_start_line = uint8_t(pick(0, 8));
      frame_count += pick(0, 9);
      build_frame();
    }
    const std::vector<uint32_t> incremental = newest_frame();
    ASSERT_TRUE(incremental == full_frame()) << "chain " << chain;
  }
}

TEST_F(FrameBuilder, CursorRowTable) {
  struct Case {
    int start, stop, height;
    CursorRows rows;
  };
  const Case cases[] = {
      {4, 4, 16, {14, 1}},  // the start-up cursor
      {0, 7, 16, {0, 16}}, {6, 7, 16, {13, 2}}, {4, 4, 8, {7, 1}},   {0, 0, 16, {0, 1}},  {3, 0, 16, {0, 0}},
      {5, 3, 16, {3, 13}}, {20, 10, 8, {0, 0}}, {2, 2, 16, {2, 1}},  {0, 3, 16, {0, 4}},  {1, 9, 8, {1, 7}},
      {2, 3, 16, {2, 2}},  {2, 4, 16, {12, 3}}, {2, 4, 14, {11, 3}}, {2, 9, 14, {2, 12}}, {7, 9, 16, {12, 3}},
      {3, 9, 16, {8, 8}},  {3, 9, 14, {7, 7}},  {6, 7, 8, {6, 2}},
  };
  for (const Case& c : cases) {
    const CursorRows rows = cursor_rows(c.start, c.stop, c.height);
    EXPECT_EQ(rows.count, c.rows.count) << c.start << "," << c.stop << "," << c.height;
    if (c.rows.count) {
      EXPECT_EQ(rows.first, c.rows.first) << c.start << "," << c.stop << "," << c.height;
    }
  }
}

TEST_F(FrameBuilder, TakesTheLastFreeSlotElseTheOldestReady) {
  build_frame();  // slot 2
  put(1, 1, 'a', 7);
  build_frame();  // slot 1
  put(1, 1, 'b', 7);
  build_frame();  // slot 0
  EXPECT_EQ(frame_ring.slots[0].order, 3);
  put(1, 1, 'c', 7);
  build_frame();  // every slot ready: the oldest, slot 2, is taken again
  EXPECT_EQ(frame_ring.slots[2].order, 4);
  EXPECT_EQ(newest_slot(), 2);
  EXPECT_EQ(pixel(0, 8), full_frame()[8 * 640]);
}

TEST_F(FrameBuilder, NoSlotToTakeShowsAnAlertAndKeepsOneMoreFramePending) {
  for (FrameSlot& slot : frame_ring.slots) slot.state = FRAME_SHOWN;
  auto_display = -1;
  build_frame();
  const auto boxes = new_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Software frame buffer: Failed to find available frame");
  EXPECT_EQ(boxes[0].caption, "Alert");
  EXPECT_EQ(auto_display, -1);
  EXPECT_EQ(frame_ring.next_order, 1);
}

TEST_F(FrameBuilder, MissingPreviousFrameShowsAnAlertAndDrawsInFull) {
  build_frame();
  for (FrameSlot& slot : frame_ring.slots) slot.state = FRAME_FREE;
  put(1, 1, 'Z', 0x0E);
  build_frame();
  const auto boxes = new_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Text Screen Update: Failed to locate previous frame's data for comparison");
  EXPECT_EQ(boxes[0].caption, "Alert");
  EXPECT_TRUE(newest_frame() == full_frame());
}

TEST_F(FrameBuilder, RebuildRequestParksTheBuilderAndBuildsNothing) {
  text_console.rebuild_state = 1;
  auto_display = -1;
  build_frame();
  EXPECT_EQ(text_console.rebuild_state, 2);
  EXPECT_EQ(frame_ring.published_order, 0);
  EXPECT_EQ(auto_display, 0);
  text_console.rebuild_state = 0;
  build_frame();
  EXPECT_EQ(frame_ring.published_order, 1);
}

TEST_F(FrameBuilder, DisplayNowWhileOffBuildsOnTheCallingThread) {
  auto_display = 0;
  display_now();
  EXPECT_EQ(frame_ring.published_order, 1);
  EXPECT_EQ(auto_display, 0);
  enable_auto_display();
  EXPECT_EQ(auto_display, 1);
}

TEST_F(FrameBuilder, DisplayNowWhileOnWaitsForAFrameOfTheMainLoop) {
  std::atomic<bool> stop{false};
  std::thread main_loop([&] {
    while (!stop) {
      if (auto_display != 0) build_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  while (frame_ring.published_order < 3) std::this_thread::yield();
  put(1, 1, 'Q', 0x0F);
  display_now();
  EXPECT_EQ(auto_display, 0);
  // The frame it waited for was begun after the call, so it shows the Q.
  EXPECT_EQ(pixel(1, 5), test_colour(15));
  const int64_t published = frame_ring.published_order;
  put(1, 2, 'R', 0x0F);
  display_now();  // now built on this thread; the main loop stays idle
  EXPECT_EQ(frame_ring.published_order, published + 1);
  stop = true;
  main_loop.join();
  EXPECT_EQ(frame_ring.published_order, published + 1);
  EXPECT_TRUE(newest_frame() == full_frame());
}

TEST_F(FrameBuilder, DisplayNowStopsWaitingOnceTheShutdownBegan) {
  runtime_state.exit_requested = 1;
  display_now();  // no main loop builds: it must not wait for ever
  EXPECT_EQ(auto_display, -1);
}

TEST(FrameHandOver, ShowsTheNewestReadyFrameAndFreesOlderOnes) {
  reset_frame_ring();
  EXPECT_EQ(show_newest_frame(), -1);
  frame_ring.slots[0].state = FRAME_READY;
  frame_ring.slots[0].order = 4;
  frame_ring.slots[1].state = FRAME_SHOWN;
  frame_ring.slots[1].order = 2;
  frame_ring.slots[2].state = FRAME_READY;
  frame_ring.slots[2].order = 3;
  EXPECT_EQ(show_newest_frame(), 0);
  EXPECT_EQ(frame_ring.slots[0].state, FRAME_SHOWN);
  EXPECT_EQ(frame_ring.slots[1].state, FRAME_FREE);
  EXPECT_EQ(frame_ring.slots[2].state, FRAME_FREE);
  EXPECT_EQ(show_newest_frame(), 0);  // nothing newer: the shown one stays
  frame_ring.slots[1].state = FRAME_BUILDING;
  frame_ring.slots[1].order = 5;
  EXPECT_EQ(show_newest_frame(), 0);  // a frame being built is never taken
  EXPECT_EQ(frame_ring.slots[1].state, FRAME_BUILDING);
}

// Three threads as in the running program: the story writes the page, the
// builder makes frames, the presentation shows them. Every cell is a solid
// block in one of two colours, so a frame read while it was being written
// shows a cell of mixed colours. Run under TSan this also checks that pixels
// are never written and read at once.
TEST_F(FrameBuilder, RingHandOverBetweenBuilderAndPresentation) {
  std::atomic<bool> stop{false};
  std::atomic<int> torn_cells{0}, frames_shown{0};
  std::thread story([&] {
    std::mt19937 random(7);
    for (int round = 0; round < 4000 || frames_shown < 20; ++round) {
      const uint8_t attribute = round % 2 ? 0x0C : 0x0A;
      put(int(random() % 25) + 1, int(random() % 80) + 1, 219, attribute);
    }
  });
  std::thread builder([&] {
    while (!stop) build_frame();
  });
  std::thread presentation([&] {
    int64_t last_order = 0;
    while (!stop) {
      const int shown = show_newest_frame();
      if (shown < 0) continue;
      const FrameSlot& slot = frame_ring.slots[shown];
      if (slot.order <= last_order) continue;
      last_order = slot.order;
      ++frames_shown;
      for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
          const uint32_t* cell = slot.pixels.data() + size_t(row) * 16 * 640 + size_t(column) * 8;
          for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 8; ++i)
              if (cell[size_t(j) * 640 + size_t(i)] != cell[0]) {
                ++torn_cells;
                j = 16;
                break;
              }
        }
    }
  });
  story.join();
  stop = true;
  builder.join();
  presentation.join();
  EXPECT_EQ(torn_cells, 0);

  // Once the writes are over, the next frame shows exactly the final page.
  build_frame();
  const int shown = show_newest_frame();
  ASSERT_GE(shown, 0);
  const std::vector<uint32_t> presented = frame_pixels(frame_ring.slots[shown]);
  EXPECT_TRUE(presented == full_frame());
}

}  // namespace

// The presentation updates its texture and the window from what a frame owes
// to the one it was built over: that frame's order and the pixel rectangle
// drawn anew, which must cover every pixel that differs.
TEST_F(FrameBuilder, AFrameNamesTheFrameItWasBuiltOverAndTheRectangleItRedrew) {
  build_frame();
  const FrameSlot& first = frame_ring.slots[newest_slot()];
  EXPECT_EQ(first.base_order.load(), 0) << "the first frame is drawn whole";
  EXPECT_EQ(first.changed_first.load(), 0);
  EXPECT_EQ(first.changed_last.load(), 399);
  EXPECT_EQ(first.changed_left.load(), 0);
  EXPECT_EQ(first.changed_right.load(), 639);
  const std::vector<uint32_t> before = newest_frame();
  const int64_t before_order = newest_order();

  put(2, 40, 'A', 0x0F);
  put(4, 10, 'B', 0x0F);
  build_frame();
  const FrameSlot& next = frame_ring.slots[newest_slot()];
  EXPECT_EQ(next.base_order.load(), before_order);
  EXPECT_EQ(next.changed_first.load(), 16);   // cell row 2
  EXPECT_EQ(next.changed_last.load(), 63);    // through cell row 4
  EXPECT_EQ(next.changed_left.load(), 72);    // cell column 10
  EXPECT_EQ(next.changed_right.load(), 319);  // through cell column 40
  const std::vector<uint32_t> after = frame_pixels(next);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (y >= 16 && y <= 63 && x >= 72 && x <= 319) continue;
      ASSERT_EQ(after[size_t(y) * 640 + size_t(x)], before[size_t(y) * 640 + size_t(x)])
          << "row " << y << " column " << x;
    }
  }
  EXPECT_NE(after, before);
}

// The window thread sleeps until it is woken: a new frame wakes it, a pass
// that found nothing changed must not (thirty needless wake-ups a second).
TEST_F(FrameBuilder, APublishedFrameWakesTheWindowAndAnUnchangedPassDoesNot) {
  const uint64_t before = fake_window_wake_count();
  build_frame();
  EXPECT_EQ(fake_window_wake_count(), before + 1) << "the first frame";
  build_frame();
  build_frame();
  EXPECT_EQ(fake_window_wake_count(), before + 1) << "nothing changed";
  put(5, 5, 'W', 0x0F);
  build_frame();
  EXPECT_EQ(fake_window_wake_count(), before + 2) << "a changed cell";
}
