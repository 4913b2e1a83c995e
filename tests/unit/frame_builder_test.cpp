// Frames of cells: what a frame carries, when one is made, what it owes to
// the frame it was built over, and the ring between the builder and the
// front end. How a front end draws a frame is its own business and is tested
// with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "display/frame_builder_internal.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr CellWord BLANK = 0x0720;
constexpr CellWord BLINK_BIT = 0x8000;
constexpr int CELLS = SCREEN_COLUMNS * SCREEN_ROWS;
constexpr uint64_t BLINK_PERIOD_MS = 8 * FRAME_PASS_MS;  // the phase flips every 256 ms
constexpr int PATIENCE_MS = 10000;

// Colours no test can confuse: entry i is i * 0x111111, opaque.
uint32_t test_colour(int index) { return 0xFF000000u | uint32_t(index) * 0x111111u; }

// What a front end shows in a cell of a frame: the cell, its character
// hidden in the blink phase 1 when it blinks, and the cursor bar in phase 1.
struct CellLook {
  CellWord cell = 0;
  bool ink_hidden = false;
  bool bar = false;
  int32_t bar_start = 0, bar_stop = 0;
  bool operator==(const CellLook&) const = default;
};

CellLook look_of(const Frame& frame, int index) {
  CellLook look;
  look.cell = frame.cells[size_t(index)];
  look.ink_hidden = (look.cell & BLINK_BIT) && frame.blink_phase == 1;
  look.bar =
      frame.cursor_visible && frame.blink_phase == 1 && index == frame.cursor_row * frame.columns + frame.cursor_column;
  if (look.bar) {
    look.bar_start = frame.cursor_start;
    look.bar_stop = frame.cursor_stop;
  }
  return look;
}

std::vector<CellLook> looks_of(const Frame& frame) {
  std::vector<CellLook> looks;
  for (int i = 0; i < frame.columns * frame.rows; ++i) looks.push_back(look_of(frame, i));
  return looks;
}

// A front end that redraws only the changed rectangle of a frame built over
// the one it shows, and the whole frame otherwise. What it then shows must
// be the frame, whatever ran before.
struct ModelFrontEnd {
  std::vector<CellLook> shown;
  int64_t shown_order = 0;
  int shown_slot = -1;
  std::vector<CellWord> shown_cells;  // the shown slot's cells when it was taken
  int incremental = 0;                // frames taken by their rectangle

  // Takes the newest frame; false when there is none newer. Failures are
  // reported through `fault`.
  bool take(std::string* fault) {
    if (shown_slot >= 0 && frame_ring.slots[shown_slot].frame.cells != shown_cells) {
      *fault = "a shown frame was written";
      return false;
    }
    const int slot = show_newest_frame();
    if (slot < 0) return false;
    const Frame& frame = frame_ring.slots[slot].frame;
    const int64_t order = frame.order;
    if (order == shown_order) return false;
    if (order < shown_order) {
      *fault = "an older frame shown after a newer one";
      return false;
    }
    if (frame.changed.first < 0 || frame.changed.first > frame.changed.last || frame.changed.last >= frame.rows ||
        frame.changed.left < 0 || frame.changed.left > frame.changed.right || frame.changed.right >= frame.columns) {
      *fault = "frame " + std::to_string(order) + " has no rectangle inside it";
      return false;
    }
    if (frame.base_order != 0 && frame.base_order == shown_order &&
        shown.size() == size_t(frame.columns * frame.rows)) {
      ++incremental;
      for (int32_t row = frame.changed.first; row <= frame.changed.last; ++row)
        for (int32_t column = frame.changed.left; column <= frame.changed.right; ++column)
          shown[size_t(row * frame.columns + column)] = look_of(frame, row * frame.columns + column);
    } else {
      shown = looks_of(frame);
    }
    shown_order = order;
    shown_slot = slot;
    shown_cells = frame.cells;
    if (shown != looks_of(frame)) *fault = "frame " + std::to_string(order) + " left a cell outside its rectangle";
    return true;
  }
};

bool wait_until(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// One hand-made 80 x 25 page as the display page, independent of the
// console's own set-up, a fresh frame ring and the clock at 0.
class FrameBuilder : public testing::Test {
 protected:
  void SetUp() override {
    auto page = std::make_unique<TextScreen>();
    page->own_cells = std::make_unique<CellWord[]>(CELLS);
    page->own_palette = std::make_unique<std::atomic<uint32_t>[]>(PALETTE_SIZE);
    page->cells = page->own_cells.get();
    page->palette = page->own_palette.get();
    for (int i = 0; i < CELLS; ++i) page->cells[i] = BLANK;
    for (int i = 0; i < PALETTE_SIZE; ++i) page->palette[i] = i < 16 ? test_colour(i) : 0;
    screen = page.get();
    text_console.pages.clear();
    text_console.pages.push_back(std::move(page));
    text_console.display_page = 0;
    text_console.rebuild_state = 0;
    reset_frame_ring();
    auto_display = 1;
    fake_clock_use_real_time(false);
    fake_clock_set_ms(0);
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
    note_rows_written(*screen, row - 1, row - 1);
  }

  std::vector<CellWord> page_cells() const {
    std::vector<CellWord> cells;
    for (int i = 0; i < CELLS; ++i) cells.push_back(cell_load(screen->cells, i));
    return cells;
  }

  // The slot of the newest finished frame (no front end takes frames here,
  // so every finished frame stays ready).
  static int newest_slot() {
    int newest = -1;
    for (int i = 0; i < FRAME_SLOTS; ++i)
      if (frame_ring.slots[i].state == FRAME_READY &&
          (newest < 0 || frame_ring.slots[i].order > frame_ring.slots[newest].order))
        newest = i;
    return newest;
  }
  static const Frame& newest() { return frame_ring.slots[newest_slot()].frame; }
  static int64_t newest_order() { return newest_slot() < 0 ? 0 : newest().order; }

  static void expect_whole(const Frame& frame) {
    // Owing nothing, every cell is one the frame changed.
    EXPECT_EQ(frame.base_order, 0) << "owes nothing to an earlier frame";
    EXPECT_EQ(frame.changed.first, 0) << "the whole page changed";
    EXPECT_EQ(frame.changed.last, SCREEN_ROWS - 1) << "the whole page changed";
    EXPECT_EQ(frame.changed.left, 0) << "the whole page changed";
    EXPECT_EQ(frame.changed.right, SCREEN_COLUMNS - 1) << "the whole page changed";
  }

  // The changed rectangle, 1-based like put: rows first..last, columns
  // left..right.
  static void expect_changed(const Frame& frame, int first, int last, int left, int right) {
    EXPECT_EQ(frame.changed.first, first - 1);
    EXPECT_EQ(frame.changed.last, last - 1);
    EXPECT_EQ(frame.changed.left, left - 1);
    EXPECT_EQ(frame.changed.right, right - 1);
  }

  TextScreen* screen = nullptr;
  size_t boxes_before = 0;
};

TEST_F(FrameBuilder, TheFirstFrameCarriesThePageWholeAndIsAnnounced) {
  put(3, 5, 'A', 0x1E);
  const uint64_t announced = fake_frame_ready_count();
  build_frame();
  ASSERT_EQ(newest_slot(), 2) << "the last free slot is taken first";
  const Frame& frame = frame_ring.slots[2].frame;
  EXPECT_EQ(frame.order, 1);
  EXPECT_EQ(frame_ring.published_order, 1);
  EXPECT_EQ(fake_frame_ready_count(), announced + 1);
  EXPECT_EQ(frame.columns, 80);
  EXPECT_EQ(frame.rows, 25);
  EXPECT_EQ(frame.font, 16u);
  EXPECT_EQ(frame.cells, page_cells());
  EXPECT_EQ(frame.cells[2 * 80 + 4], cell_word({'A', 0x1E}));
  EXPECT_EQ(frame.cells[0], BLANK);
  for (int i = 0; i < FRAME_COLOURS; ++i) EXPECT_EQ(frame.text_colours[i], test_colour(i)) << i;
  EXPECT_EQ(frame.cursor_column, 0);
  EXPECT_EQ(frame.cursor_row, 0);
  EXPECT_FALSE(frame.cursor_visible);
  EXPECT_EQ(frame.cursor_start, 4);
  EXPECT_EQ(frame.cursor_stop, 4);
  EXPECT_EQ(frame.blink_phase, 0);
  expect_whole(frame);
}

TEST_F(FrameBuilder, AFrameCarriesTheCursorItsShapeTheFontAndTheTextColours) {
  screen->cursor_row = 10;
  screen->cursor_column = 30;
  screen->cursor_visible = 1;
  screen->cursor_start_line = 6;
  screen->cursor_stop_line = 7;
  screen->font = 8;
  screen->palette[3] = 0xFF123456;
  build_frame();
  const Frame& frame = newest();
  EXPECT_EQ(frame.cursor_column, 29);
  EXPECT_EQ(frame.cursor_row, 9);
  EXPECT_TRUE(frame.cursor_visible);
  EXPECT_EQ(frame.cursor_start, 6);
  EXPECT_EQ(frame.cursor_stop, 7);
  EXPECT_EQ(frame.font, 8u);
  EXPECT_EQ(frame.text_colours[3], 0xFF123456u);
  EXPECT_EQ(frame.text_colours[4], test_colour(4));
}

// After a held-back line break the cursor shows at the start of the next
// row, when there is one.
TEST_F(FrameBuilder, PendingBreakShowsTheCursorAtTheStartOfTheNextRow) {
  struct Case {
    int16_t row;
    uint8_t pending_break;
    int32_t shown_column, shown_row;  // 0-based
  };
  const Case cases[] = {{10, 2, 0, 10}, {25, 2, 29, 24}, {10, 1, 29, 9}, {10, 0, 29, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " pending " << int(c.pending_break));
    SetUp();
    screen->cursor_visible = 1;
    screen->cursor_column = 30;
    screen->cursor_row = c.row;
    screen->pending_break = c.pending_break;
    build_frame();
    EXPECT_EQ(newest().cursor_column, c.shown_column);
    EXPECT_EQ(newest().cursor_row, c.shown_row);
  }
}

TEST_F(FrameBuilder, TheBlinkPhaseIsBitThreeOfTheClocksPasses) {
  struct Case {
    uint64_t clock_ms;
    int32_t phase;
  };
  const Case cases[] = {{0, 0}, {255, 0}, {256, 1}, {300, 1}, {511, 1}, {512, 0}, {768, 1}, {100000, 0}, {100100, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock_ms);
    SetUp();
    fake_clock_set_ms(c.clock_ms);
    build_frame();
    EXPECT_EQ(frame_count.load(), int32_t(c.clock_ms / FRAME_PASS_MS));
    EXPECT_EQ(newest().blink_phase, c.phase);
  }
}

// The main loop sleeps until the next flip only when a flip shows.
TEST_F(FrameBuilder, BuildFrameTellsWhenTheBlinkPhaseNextChangesWhatIsShown) {
  struct Case {
    const char* name;
    bool cursor_shown, cell_blinks;
    uint64_t clock_ms, next_flip_ms;
  };
  const Case cases[] = {
      {"nothing blinks", false, false, 1000, 0},
      {"cursor shown", true, false, 1000, 1024},
      {"a blinking cell", false, true, 1000, 1024},
      {"on a flip", true, false, 1024, 1280},
      {"at start", true, true, 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    screen->cursor_visible = c.cursor_shown ? 1 : 0;
    if (c.cell_blinks) put(3, 3, 'B', 0x87);
    fake_clock_set_ms(c.clock_ms);
    EXPECT_EQ(build_frame(), c.next_flip_ms);
    EXPECT_EQ(build_frame(), c.next_flip_ms) << "also when nothing changed";
  }
  SetUp();
  put(3, 3, 'B', 0x87);
  EXPECT_EQ(build_frame(), 256u);
  put(3, 3, 'B', 0x07);
  EXPECT_EQ(build_frame(), 0u) << "the blinking cell is gone";
}

TEST_F(FrameBuilder, NothingChangedMakesNoFrameAndAnnouncesNoneButPublishesItsOrder) {
  const uint64_t announced = fake_frame_ready_count();
  build_frame();
  build_frame();
  build_frame();
  EXPECT_EQ(newest_order(), 1);
  EXPECT_EQ(frame_ring.published_order, 3);
  int ready = 0;
  for (const FrameSlot& slot : frame_ring.slots) ready += slot.state == FRAME_READY;
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(fake_frame_ready_count(), announced + 1) << "the front end sleeps through passes that changed nothing";
  put(5, 5, 'W', 0x0F);
  build_frame();
  EXPECT_EQ(newest_order(), 4);
  EXPECT_EQ(fake_frame_ready_count(), announced + 2) << "a changed cell";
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
      fake_clock_set_ms(uint64_t(pass) * FRAME_PASS_MS);
      const int64_t before = newest_order();
      build_frame();
      if (newest_order() == before) continue;
      passes_with_frame.push_back(pass);
      EXPECT_EQ(newest().base_order, before) << "a flip owes the rest to the frame before";
      EXPECT_EQ(newest().blink_phase, pass / 8 % 2);
    }
    EXPECT_EQ(passes_with_frame, c.passes_with_frame);
  }
}

TEST_F(FrameBuilder, ABlinkFlipChangesOnlyTheBlinkingAndTheCursorCells) {
  put(4, 10, 'X', 0x8F);  // blinking white on black
  put(2, 2, 'Y', 0x0F);
  put(20, 70, 'Z', 0x0F);
  screen->cursor_row = 4;
  screen->cursor_column = 14;
  screen->cursor_visible = 1;
  build_frame();
  const int64_t before = newest_order();
  fake_clock_set_ms(BLINK_PERIOD_MS);
  build_frame();
  const Frame& frame = newest();
  EXPECT_EQ(frame.blink_phase, 1);
  EXPECT_EQ(frame.base_order, before);
  expect_changed(frame, 4, 4, 10, 14);
}

TEST_F(FrameBuilder, AFrameNamesTheFrameItWasBuiltOverAndTheCellsItChanged) {
  build_frame();
  const std::vector<CellWord> before = newest().cells;
  const int64_t before_order = newest_order();

  put(2, 40, 'A', 0x0F);
  put(4, 10, 'B', 0x0F);
  build_frame();
  const Frame& next = newest();
  EXPECT_EQ(next.base_order, before_order);
  expect_changed(next, 2, 4, 10, 40);
  EXPECT_EQ(next.cells, page_cells());
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      if (row >= 1 && row <= 3 && column >= 9 && column <= 39) continue;
      ASSERT_EQ(next.cells[size_t(row * 80 + column)], before[size_t(row * 80 + column)])
          << "row " << row << " column " << column;
    }
  EXPECT_NE(next.cells, before);
}

// A cursor moved, hidden or reshaped needs its old and its new cell drawn.
TEST_F(FrameBuilder, TheCursorsOldAndNewCellsAreChanged) {
  struct Case {
    const char* name;
    int16_t row, column;
    uint8_t visible, start_line, pending_break;
    int first, last, left, right;  // the rectangle, 1-based
  };
  const Case cases[] = {
      {"moved", 9, 20, 1, 4, 0, 5, 9, 7, 20},
      {"moved back", 2, 3, 1, 4, 0, 2, 5, 3, 7},
      {"hidden", 5, 7, 0, 4, 0, 5, 5, 7, 7},
      {"reshaped", 5, 7, 1, 0, 0, 5, 5, 7, 7},
      {"to the next row by a pending break", 5, 7, 1, 4, 2, 5, 6, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    screen->cursor_row = 5;
    screen->cursor_column = 7;
    screen->cursor_visible = 1;
    build_frame();
    const int64_t before = newest_order();
    screen->cursor_row = c.row;
    screen->cursor_column = c.column;
    screen->cursor_visible = c.visible;
    screen->cursor_start_line = c.start_line;
    screen->pending_break = c.pending_break;
    build_frame();
    ASSERT_NE(newest_order(), before) << "no frame";
    EXPECT_EQ(newest().base_order, before);
    expect_changed(newest(), c.first, c.last, c.left, c.right);
  }
}

// A frame with other colours or another font owes nothing to the last one:
// every cell is drawn anew.
TEST_F(FrameBuilder, APaletteOrFontChangeMakesAWholeFrame) {
  struct Case {
    const char* name;
    void (*change)(TextScreen& screen);
  };
  const Case cases[] = {
      {"a text colour", [](TextScreen& page) { page.palette[3] = 0xFF654321; }},
      {"a palette entry no cell uses", [](TextScreen& page) { page.palette[200] = 0xFF123456; }},
      {"the font", [](TextScreen& page) { page.font = 14; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    build_frame();
    const int64_t before = newest_order();
    c.change(*screen);
    build_frame();
    ASSERT_NE(newest_order(), before);
    expect_whole(newest());
    EXPECT_EQ(newest().cells, page_cells());
  }
  EXPECT_EQ(newest().font, 14u);
}

// The incremental path must never leave a trace: after any run of changes,
// cursor moves and blink flips, a front end that redraws only each frame's
// rectangle shows what it would show drawing each frame whole.
TEST_F(FrameBuilder, RedrawingOnlyTheChangedRectanglesShowsEachFrameWhole) {
  std::mt19937 random(20261213);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  ModelFrontEnd model;
  std::string fault;
  screen->cursor_visible = 1;
  build_frame();
  int frames = 0;
  for (int step = 0; step < 2000; ++step) {
    for (int change = pick(0, 16); change > 0; --change)
      put(pick(1, 25), pick(1, 80), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)));
    if (pick(0, 2) == 0) {
      screen->cursor_row = int16_t(pick(1, 25));
      screen->cursor_column = int16_t(pick(1, 80));
      screen->pending_break = uint8_t(pick(0, 3) == 0 ? 2 : 0);
    }
    if (pick(0, 9) == 0) screen->cursor_visible = uint8_t(pick(0, 1));
    if (pick(0, 9) == 0) screen->cursor_start_line = uint8_t(pick(0, 8));
    fake_clock_advance_ms(uint64_t(pick(0, 9)) * FRAME_PASS_MS);
    build_frame();
    if (model.take(&fault)) ++frames;
    ASSERT_TRUE(fault.empty()) << fault << " at step " << step;
  }
  EXPECT_EQ(model.shown_cells, page_cells());
  EXPECT_GT(model.incremental, frames / 2) << "the rectangles were hardly used";
}

TEST_F(FrameBuilder, TakesTheLastFreeSlotElseTheOldestReady) {
  build_frame();  // slot 2
  put(1, 1, 'a', 7);
  build_frame();  // slot 1
  put(1, 1, 'b', 7);
  build_frame();  // slot 0
  EXPECT_EQ(frame_ring.slots[0].order, 3);
  EXPECT_EQ(frame_ring.slots[1].order, 2);
  put(1, 1, 'c', 7);
  build_frame();  // every slot ready: the oldest, slot 2, is taken again
  EXPECT_EQ(frame_ring.slots[2].order, 4);
  EXPECT_EQ(newest_slot(), 2);
  EXPECT_EQ(newest().cells[0], cell_word({'c', 7}));
  EXPECT_EQ(newest().base_order, 3);
}

TEST_F(FrameBuilder, NoSlotToTakeShowsAnAlertAndKeepsOneMoreFramePending) {
  for (FrameSlot& slot : frame_ring.slots) slot.state = FRAME_SHOWN;
  auto_display = -1;
  const uint64_t announced = fake_frame_ready_count();
  build_frame();
  const auto boxes = new_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Software frame buffer: Failed to find available frame");
  EXPECT_EQ(boxes[0].caption, "Alert");
  EXPECT_EQ(auto_display, -1);
  EXPECT_EQ(frame_ring.next_order, 1);
  EXPECT_EQ(fake_frame_ready_count(), announced);
}

TEST_F(FrameBuilder, MissingPreviousFrameShowsAnAlertAndMakesAWholeFrame) {
  build_frame();
  for (FrameSlot& slot : frame_ring.slots) slot.state = FRAME_FREE;
  put(1, 1, 'Z', 0x0E);
  build_frame();
  const auto boxes = new_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Text Screen Update: Failed to locate previous frame's data for comparison");
  EXPECT_EQ(boxes[0].caption, "Alert");
  expect_whole(newest());
  EXPECT_EQ(newest().cells, page_cells());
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
  // What changed while it was off is shown: the sleeping main loop is woken.
  runtime_state.main_loop_due = 0;
  enable_auto_display();
  EXPECT_EQ(auto_display, 1);
  EXPECT_EQ(runtime_state.main_loop_due.load(), 1u);
}

// A frame already under way when display_now asks may have read the page
// before the print it is to show: only one begun after the call ends it.
TEST_F(FrameBuilder, DisplayNowWhileOnWaitsForAFrameBegunAfterItsCall) {
  std::atomic<bool> stop{false}, running{false};
  std::thread main_loop([&] {
    while (!stop) {
      if (auto_display != 0) build_frame();
      running = true;
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(wait_until(running));
  put(1, 1, 'Q', 0x0F);
  display_now();
  EXPECT_EQ(auto_display, 0);
  EXPECT_EQ(newest().cells[0], cell_word({'Q', 0x0F}));
  const int64_t published = frame_ring.published_order;
  put(1, 2, 'R', 0x0F);
  display_now();  // now built on this thread; the main loop stays idle
  EXPECT_EQ(frame_ring.published_order, published + 1);
  stop = true;
  main_loop.join();
  EXPECT_EQ(frame_ring.published_order, published + 1);
  EXPECT_EQ(newest().cells, page_cells());
}

// The main loop sleeps until it has something to do: display_now must wake
// it, or the story would wait for ever.
TEST_F(FrameBuilder, DisplayNowWakesTheSleepingMainLoop) {
  runtime_state.main_loop_due = 0;
  std::atomic<bool> woken{false}, gave_up{false};
  std::thread main_loop([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    while (runtime_state.main_loop_due.load() == 0) {
      if (std::chrono::steady_clock::now() > until) {
        gave_up = true;
        break;
      }
      std::this_thread::yield();
    }
    woken = !gave_up;
    runtime_state.main_loop_due = 0;
    build_frame();  // also when it gave up: the story must not hang the test
  });
  put(1, 1, 'Q', 0x0F);
  display_now();
  main_loop.join();
  EXPECT_TRUE(woken) << "display_now left the main loop asleep";
  EXPECT_EQ(auto_display, 0);
  EXPECT_EQ(newest().cells[0], cell_word({'Q', 0x0F}));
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
// builder makes frames, the front end shows them, redrawing only what each
// frame says changed when it can. A shown frame is never written, and what
// the front end shows is always the whole frame. Run under TSan this also
// checks that a slot is never written and read at once.
TEST_F(FrameBuilder, RingHandOverBetweenBuilderAndFrontEnd) {
  std::atomic<bool> stop{false}, failed{false};
  std::atomic<int> frames_shown{0};
  std::string fault;  // the front end's, read once it ended
  ModelFrontEnd model;
  std::thread story([&] {
    std::mt19937 random(7);
    for (int round = 0; round < 4000 || (frames_shown < 20 && !failed); ++round) {
      const uint8_t attribute = round % 2 ? 0x0C : 0x0A;
      put(int(random() % 25) + 1, int(random() % 80) + 1, 219, attribute);
    }
  });
  std::thread builder([&] {
    while (!stop) build_frame();
  });
  std::thread front([&] {
    while (!stop) {
      if (model.take(&fault)) ++frames_shown;
      if (!fault.empty()) {
        failed = true;
        return;
      }
    }
  });
  story.join();
  stop = true;
  builder.join();
  front.join();
  ASSERT_TRUE(fault.empty()) << fault;
  EXPECT_GE(frames_shown.load(), 20);
  EXPECT_TRUE(new_boxes().empty()) << "the builder always found a slot and the frame it built over";

  // Once the writes are over, the next frame shows exactly the final page.
  build_frame();
  model.take(&fault);
  ASSERT_TRUE(fault.empty()) << fault;
  EXPECT_EQ(model.shown_cells, page_cells());
}

// A frame reads only the rows written since the last: whatever the console
// writes, by any of its ways, is in the next frame, cell for cell.
TEST(FramesOfTheConsole, EveryWriteOfTheConsoleIsInTheNextFrame) {
  init_text_console();
  reset_frame_ring();
  auto_display = 0;
  fake_clock_use_real_time(false);
  fake_clock_set_ms(0);
  const struct {
    const char* what;
    void (*write)();
  } steps[] = {
      {"a print", [] { print_text("a print on the first row", true); }},
      {"a print further down",
       [] {
         move_cursor(12, 30);
         print_text("in the middle", false);
       }},
      {"the page saved", [] { copy_page(0, 1); }},
      {"the countdown's row",
       [] {
         move_cursor(2, 60);
         print_text("29:59", false);
       }},
      {"the saved page copied back", [] { copy_page(1, 0); }},
      {"a scroll",
       [] {
         move_cursor(24, 1);
         print_text("the window's last row", true);
       }},
      {"a clear of the window", [] { clear_screen(2, 1); }},
      {"a clear of everything", [] { clear_screen(0, 4); }},
      {"another page shown",
       [] {
         text_console.write_page = 2;
         print_text("page two", true);
         text_console.display_page = 2;
       }},
      {"back to the first page",
       [] {
         text_console.write_page = 0;
         print_text("page zero again", true);
         text_console.display_page = 0;
       }},
      {"a blinking cell",
       [] {
         set_colors(16 + 14, 1);
         print_text("blinks", true);
       }},
      {"the screen enlarged",
       [] {
         move_cursor(40, 1);
         print_text("row forty", false);
       }},
  };
  build_frame();
  for (const auto& step : steps) {
    step.write();
    build_frame();
    const int slot = show_newest_frame();
    ASSERT_GE(slot, 0) << step.what;
    const Frame& frame = frame_ring.slots[slot].frame;
    const TextScreen& page = display_screen();
    ASSERT_EQ(frame.rows, page.rows) << step.what;
    for (int i = 0; i < page.columns * page.rows; ++i)
      ASSERT_EQ(frame.cells[size_t(i)], cell_load(page.cells, i)) << step.what << ": cell " << i;
  }
  EXPECT_EQ(display_screen().rows, 50) << "the screen was enlarged";
}

}  // namespace
