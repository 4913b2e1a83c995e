// The emulated 80 x 25 colour text screen: cells, pages, colours, cursor,
// print window and palette.
//
// The story thread is the only writer. The frame builder reads the display
// page concurrently and without a lock: every cell and every field it reads is
// a relaxed atomic word (SharedWord, cell_load/cell_store), so it always sees
// values that were written at some moment.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/frame.h"
#include "core/shared_word.h"

constexpr int MAX_SCREEN_ROWS = 50;  // the enlarged screen
constexpr int PAGE_COUNT = 8;
constexpr int VIDEO_AREA_SIZE = 65536;  // bytes
constexpr int PALETTE_SIZE = 256;

using Palette = std::atomic<uint32_t>[PALETTE_SIZE];  // 0xAARRGGBB

struct TextScreen {
  SharedWord<uint16_t> columns{SCREEN_COLUMNS};
  SharedWord<uint16_t> rows{SCREEN_ROWS};
  SharedWord<uint32_t> foreground{7};
  SharedWord<uint32_t> background{0};
  SharedWord<uint32_t> font{16};
  SharedWord<int16_t> window_top{1};
  SharedWord<int16_t> window_bottom{24};
  SharedWord<int16_t> cursor_column{1};
  SharedWord<int16_t> cursor_row{1};
  SharedWord<uint8_t> cursor_visible{0};
  SharedWord<uint8_t> cursor_start_line{4};
  SharedWord<uint8_t> cursor_stop_line{4};
  CellWord* cells = nullptr;                 // rows x columns, row-major
  std::atomic<uint32_t>* palette = nullptr;  // 256 entries
  SharedWord<uint8_t> pending_break{0};

  // Rows written since the frame builder last read this page (bit r: row r
  // from 0), so a frame reads only those. The story thread sets them after
  // writing the cells; the builder takes them before reading.
  std::atomic<uint64_t> rows_written{~uint64_t(0)};
  // Story thread only: a stamp per row for what it holds. A write gives the
  // row a stamp of its own, a copy gives the copied row the source row's, so
  // two rows with the same stamp (0: none yet) hold the same cells and
  // copying a page again copies only the rows written since.
  std::array<uint64_t, MAX_SCREEN_ROWS> row_stamps{};
  // Each row's RowKind: the story thread writes it with the row's cells,
  // the frame builder reads it.
  std::array<SharedWord<uint8_t>, MAX_SCREEN_ROWS> row_kinds{};

  // Storage owned by pages that are not slices of the video area, and the
  // palette copy each set-up page owns.
  std::unique_ptr<CellWord[]> own_cells;
  std::unique_ptr<std::atomic<uint32_t>[]> own_palette;
};

// The page list changes only while the frame builder is parked (rebuild_state
// REBUILD_PARKED) or before the threads run: a rebuild of the screen, and a
// page made on demand by copy_page. The story thread asks (REBUILD_REQUESTED)
// and waits; the builder parks between frames and the story thread sets it
// back to REBUILD_IDLE when the list is changed.
constexpr int32_t REBUILD_IDLE = 0;
constexpr int32_t REBUILD_REQUESTED = 1;
constexpr int32_t REBUILD_PARKED = 2;

struct TextConsole {
  std::vector<std::unique_ptr<TextScreen>> pages;
  SharedWord<int32_t> write_page{0};
  SharedWord<int32_t> display_page{0};
  bool enlarge_allowed = true;    // story thread only
  uint64_t last_row_stamp = 0;    // story thread only
  RowKind print_kind = ROW_TEXT;  // story thread only: the kind of the rows it writes now
  std::atomic<int32_t> rebuild_state{REBUILD_IDLE};
  // Whether the frame builder's memory of the last frame still fits the
  // pages, so a frame may be patched from it: a screen set-up clears it
  // (story thread), the builder sets it after every frame it draws.
  std::atomic<int32_t> frame_memory_valid{0};
  // While the command line runs, the cell just past the typed line (row and
  // column from 1; 0 when none): where the player's attention is, for a
  // front end's own cursor. The text cursor is then away at the countdown.
  SharedWord<int32_t> typing_row{0};
  SharedWord<int32_t> typing_column{0};
};

extern TextConsole text_console;

// Automatic display: 1 the main-loop thread builds frames of the display page
// on its own; 0 off, the story shows the page with display_now; -1 one more
// frame is asked for (display_now waits for it). Any thread.
int32_t auto_display_mode();
void set_auto_display_mode(int32_t mode);
// The frame builder made the one more frame asked for: automatic display
// goes from -1 to 0 (and stays as it is otherwise).
void end_one_more_frame();

// Relaxed single-cell access: the frame builder reads while the story writes.
// The compiler's atomic builtins, which std::atomic_ref is made of: every
// C++ library we build with has them, not every one has atomic_ref.
inline CellWord cell_load(const CellWord* cells, int index) { return __atomic_load_n(&cells[index], __ATOMIC_RELAXED); }
inline void cell_store(CellWord* cells, int index, CellWord word) {
  __atomic_store_n(&cells[index], word, __ATOMIC_RELAXED);
}

TextScreen& write_screen();    // pages[write_page]
TextScreen& display_screen();  // pages[display_page]

void init_text_console();
// Forces the next frame to be drawn in full (screen set-up, font change).
void invalidate_previous_frame();
// Story thread, after any change to a page: with automatic display on, the
// main loop wakes to build a frame of it.
void note_page_changed();
// Story thread, once cells of rows first_row..last_row (from 0) of a page
// are written: the rows get new stamps and the print kind, and the next
// frame reads them again.
void note_rows_written(TextScreen& page, int first_row, int last_row);
// Story thread: the rows written from now on are of this kind (ROW_TEXT
// until said otherwise).
void set_print_kind(RowKind kind);

uint8_t make_attribute(uint32_t fg, uint32_t bg);
ScreenCell blank_cell(uint32_t fg, uint32_t bg);
void put_character(uint32_t code);
// The characters in the cells from the cursor on, on the cursor's row (the
// caller keeps them within it); the cursor does not move.
void put_characters(const uint8_t* codes, int32_t count);
void set_colors(std::optional<int64_t> foreground, std::optional<int64_t> background = std::nullopt,
                std::optional<int64_t> border = std::nullopt);
void clear_screen(std::optional<int64_t> kind = std::nullopt, std::optional<int64_t> fill = std::nullopt);
void move_cursor(std::optional<int64_t> row, std::optional<int64_t> column = std::nullopt,
                 std::optional<int64_t> visible = std::nullopt, std::optional<int64_t> start_line = std::nullopt,
                 std::optional<int64_t> stop_line = std::nullopt);
int32_t current_row();
int32_t current_column();
int32_t screen_width();
int32_t screen_height();
void use_display_page();
void copy_page(int32_t source, int32_t destination);
void set_print_window(std::optional<int64_t> top = std::nullopt, std::optional<int64_t> bottom = std::nullopt);

// Cell at 1-based (row, column) of a page, for tests and the frame builder.
ScreenCell screen_cell(const TextScreen& screen, int row, int column);
