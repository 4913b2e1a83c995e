// The text screen: pages of cells in the video area, colours, cursor, print
// window and palette.
//
// The story thread writes; the frame builder reads the display page from
// another thread with relaxed loads. Changes to the page list itself (the
// 80 x 50 enlargement, pages made on demand) wait until the frame builder is
// parked through the rebuild_state handshake, because the list is a plain
// vector the builder walks.
#include "console/text_screen.h"

#include <algorithm>
#include <new>

#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "core/runtime_state.h"
#include "platform/platform.h"

TextConsole text_console;
std::atomic<int32_t> auto_display{1};
CellWord video_area[VIDEO_AREA_SIZE / 2];

int32_t auto_display_mode() { return auto_display.load(); }

void set_auto_display_mode(int32_t mode) { auto_display.store(mode); }

void end_one_more_frame() {
  int32_t one_more = -1;
  auto_display.compare_exchange_strong(one_more, 0);
}

const uint32_t TEXT_PALETTE[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

namespace {

constexpr int32_t ILLEGAL_FUNCTION_CALL = 5;
constexpr int32_t OUT_OF_MEMORY = 257;

constexpr int TEXT_FONT = 16;
constexpr int ENLARGED_ROWS = 50;
constexpr int ENLARGED_FONT = 8;
constexpr int KEPT_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;  // the first 4000 bytes of the video area
constexpr uint16_t BLANK_WORD = 32 | (7 << 8);
static_assert(MAX_SCREEN_ROWS <= 64, "a page's written rows are the bits of one word");

constexpr FontCell FONT_CELLS[] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
constexpr int DEFAULT_FONT_CELL = 4;  // font 16

bool out_of(int64_t value, int64_t low, int64_t high) { return value < low || value > high; }

void fail() { raise_error(ILLEGAL_FUNCTION_CALL); }

int page_size_bytes(int columns, int rows) {
  if (columns == 80 && rows == 25) return 4096;
  if (columns == 40 && rows == 25) return 2048;
  return columns * rows * 2;
}

// Holds the frame builder off the page list while it changes. Needed only
// when another thread builds frames: threads running and automatic display on.
// Once the program is shutting down no frame builder will answer, so the
// story thread parks instead of waiting for ever.
struct PageListChange {
  bool handshake;
  PageListChange() : handshake(runtime_state.threads_started.load() != 0 && auto_display.load() != 0) {
    if (!handshake) return;
    text_console.rebuild_state.store(REBUILD_REQUESTED);
    while (text_console.rebuild_state.load() != REBUILD_PARKED) {
      if (runtime_state.exit_requested.load()) park_story_thread();
      platform_sleep_ms(0);
    }
  }
  ~PageListChange() {
    if (handshake) text_console.rebuild_state.store(REBUILD_IDLE);
  }
  PageListChange(const PageListChange&) = delete;
  PageListChange& operator=(const PageListChange&) = delete;
};

// The creation values of a page.
void reset_page(TextScreen& page, int columns, int rows, uint32_t font) {
  page.columns = uint16_t(columns);
  page.rows = uint16_t(rows);
  page.foreground = 7;
  page.background = 0;
  page.font = font;
  page.window_top = 1;
  page.window_bottom = int16_t(std::max(rows - 1, 1));
  page.cursor_column = 1;
  page.cursor_row = 1;
  page.cursor_visible = 0;
  page.cursor_start_line = 4;
  page.cursor_stop_line = 4;
  page.pending_break = 0;
}

void fill_blank(CellWord* cells, int count) {
  for (int i = 0; i < count; ++i) cell_store(cells, i, BLANK_WORD);
}

// Text-mode set-up for a screen of the given size. The page list must be
// safe to change (see PageListChange).
void set_up_text_mode(int columns, int rows, uint32_t font) {
  invalidate_previous_frame();
  const int page_bytes = page_size_bytes(columns, rows);
  const int pages_in_area = std::min(divide_checked(VIDEO_AREA_SIZE, page_bytes), PAGE_COUNT);
  const int cells_per_page = columns * rows;

  text_console.pages.resize(PAGE_COUNT);
  for (int n = 0; n < PAGE_COUNT; ++n) {
    std::unique_ptr<TextScreen>& slot = text_console.pages[size_t(n)];
    if (!slot) slot = std::make_unique<TextScreen>();
    TextScreen& page = *slot;
    reset_page(page, columns, rows, font);
    if (n < pages_in_area) {
      page.own_cells.reset();
      page.cells = video_area + n * page_bytes / 2;
    } else {
      page.own_cells = std::make_unique<CellWord[]>(size_t(cells_per_page));
      page.cells = page.own_cells.get();
      fill_blank(page.cells, cells_per_page);
    }
    if (!page.own_palette) page.own_palette = std::make_unique<std::atomic<uint32_t>[]>(PALETTE_SIZE);
    for (int i = 0; i < PALETTE_SIZE; ++i)
      page.own_palette[size_t(i)].store(i < 16 ? TEXT_PALETTE[i] : 0, std::memory_order_relaxed);
    page.palette = page.own_palette.get();
  }
  fill_blank(video_area, VIDEO_AREA_SIZE / 2);
  for (const auto& page : text_console.pages) note_rows_written(*page, 0, rows - 1);
  text_console.write_page = 0;
  text_console.display_page = 0;
  text_console.rebuild_state.store(REBUILD_IDLE);
  note_page_changed();
}

// A page made on demand: blank, page 0's size, font and palette.
bool make_page(int32_t number) {
  try {
    PageListChange change;
    if (text_console.pages.size() <= size_t(number)) text_console.pages.resize(size_t(number) + 1);
    const TextScreen& first = *text_console.pages[0];
    auto page = std::make_unique<TextScreen>();
    reset_page(*page, first.columns, first.rows, first.font);
    const int cells = first.columns * first.rows;
    page->own_cells = std::make_unique<CellWord[]>(size_t(cells));
    page->cells = page->own_cells.get();
    fill_blank(page->cells, cells);
    note_rows_written(*page, 0, first.rows - 1);
    page->palette = first.palette;
    text_console.pages[size_t(number)] = std::move(page);
  } catch (const std::bad_alloc&) {
    raise_error(OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool page_exists(int32_t number) {
  return size_t(number) < text_console.pages.size() && text_console.pages[size_t(number)] != nullptr;
}

// 80 x 25 becomes 80 x 50: rows 1-25 of page 0 and the write page's colours
// survive.
void enlarge_screen() {
  CellWord kept[KEPT_CELLS];
  for (int i = 0; i < KEPT_CELLS; ++i) kept[i] = cell_load(video_area, i);
  const uint32_t foreground = write_screen().foreground;
  const uint32_t background = write_screen().background;
  {
    PageListChange change;
    set_up_text_mode(SCREEN_COLUMNS, ENLARGED_ROWS, ENLARGED_FONT);
  }
  for (int i = 0; i < KEPT_CELLS; ++i) cell_store(video_area, i, kept[i]);
  note_rows_written(*text_console.pages[0], 0, KEPT_CELLS / SCREEN_COLUMNS - 1);
  write_screen().foreground = foreground;
  write_screen().background = background;
  note_page_changed();
}

}  // namespace

FontCell font_cell_size(uint32_t font) {
  for (const FontCell& cell : FONT_CELLS)
    if (cell.font == font) return cell;
  return FONT_CELLS[DEFAULT_FONT_CELL];
}

void invalidate_previous_frame() { text_console.frame_memory_valid.store(0); }

void note_page_changed() {
  if (auto_display.load(std::memory_order_relaxed) != 0) wake_main_loop();
}

void note_rows_written(TextScreen& page, int first_row, int last_row) {
  uint64_t rows = 0;
  for (int row = first_row; row <= last_row; ++row) {
    page.row_stamps[size_t(row)] = ++text_console.last_row_stamp;
    page.row_kinds[size_t(row)] = text_console.print_kind;
    rows |= uint64_t(1) << row;
  }
  // Release: a builder that takes the bits reads the cells written before.
  page.rows_written.fetch_or(rows, std::memory_order_release);
}

void set_print_kind(RowKind kind) { text_console.print_kind = kind; }

TextScreen& write_screen() { return *text_console.pages[size_t(text_console.write_page.load())]; }
TextScreen& display_screen() { return *text_console.pages[size_t(text_console.display_page.load())]; }

void init_text_console() {
  {
    PageListChange change;
    set_up_text_mode(SCREEN_COLUMNS, SCREEN_ROWS, TEXT_FONT);
  }
  text_console.enlarge_allowed = true;
}

uint8_t make_attribute(uint32_t fg, uint32_t bg) {
  return uint8_t(((bg & 7) << 4) | (fg & 15) | ((fg & 16) ? 128 : 0));
}

ScreenCell blank_cell(uint32_t fg, uint32_t bg) { return {32, make_attribute(fg, bg)}; }

void put_character(uint32_t code) {
  const uint8_t character = uint8_t(code);
  put_characters(&character, 1);
}

void put_characters(const uint8_t* codes, int32_t count) {
  if (error_pending() || count <= 0) return;
  TextScreen& page = write_screen();
  const int row = page.cursor_row - 1;
  const int first = row * page.columns + (page.cursor_column - 1);
  const uint8_t attribute = make_attribute(page.foreground, page.background);
  for (int32_t i = 0; i < count; ++i) cell_store(page.cells, first + i, cell_word({codes[i], attribute}));
  note_rows_written(page, row, row);
  note_page_changed();
}

void set_colors(std::optional<int64_t> foreground, std::optional<int64_t> background,
                std::optional<int64_t> /*border: accepted, no border in text mode*/) {
  if (error_pending()) return;
  if ((foreground && out_of(*foreground, 0, 31)) || (background && out_of(*background, 0, 15))) return fail();
  TextScreen& page = write_screen();
  if (foreground) page.foreground = uint32_t(*foreground);
  if (background) page.background = uint32_t(*background) & 7;
}

void clear_screen(std::optional<int64_t> kind, std::optional<int64_t> fill) {
  if (error_pending()) return;
  TextScreen& page = write_screen();
  if (fill && out_of(*fill, 0, 65535)) return fail();
  if (kind && out_of(*kind, 0, 2)) return fail();
  const uint32_t fill_colour = fill ? uint32_t(*fill) : page.background.load();

  page.cursor_row = page.window_top.load();
  page.cursor_column = 1;

  const CellWord blank = cell_word(blank_cell(page.foreground, fill_colour));
  const int columns = page.columns;
  auto blank_rows = [&](int first, int last) {
    for (int i = (first - 1) * columns; i < last * columns; ++i) cell_store(page.cells, i, blank);
    note_rows_written(page, first - 1, last - 1);
  };
  if (!kind) {
    blank_rows(page.window_top, page.window_bottom);
    blank_rows(page.rows, page.rows);
  } else if (*kind == 0) {
    blank_rows(1, page.rows);
  } else if (*kind == 2) {
    blank_rows(page.window_top, page.window_bottom);
  }
  note_page_changed();
}

namespace {

// A row below the print window, other than the last: the first such
// positioning may enlarge the screen to 80 x 50. False (an error raised)
// when the row cannot be reached.
bool reach_row(int64_t row, std::optional<int64_t> column) {
  const TextScreen& page = write_screen();
  if (row < page.window_top) return fail(), false;
  if (row == page.rows || row <= page.window_bottom) return true;
  if (!text_console.enlarge_allowed) return fail(), false;
  text_console.enlarge_allowed = false;
  if (row > ENLARGED_ROWS || (column && out_of(*column, 1, page.columns))) return fail(), false;
  enlarge_screen();
  return true;
}

void place_cursor(TextScreen& page, std::optional<int64_t> row, std::optional<int64_t> column) {
  if (row) page.cursor_row = int16_t(*row);
  if (column) page.cursor_column = int16_t(*column);
  if (row || column) page.pending_break = 0;
  else if (page.pending_break != 0) page.pending_break = 2;
}

// Visibility and shape are the same on every page: the write page's shape
// is copied to all.
void shape_cursor(TextScreen& page, std::optional<int64_t> visible, std::optional<int64_t> start_line,
                  std::optional<int64_t> stop_line) {
  if (start_line) page.cursor_start_line = uint8_t(*start_line);
  if (stop_line) page.cursor_stop_line = uint8_t(*stop_line);
  for (auto& each : text_console.pages) {
    if (!each) continue;
    if (visible) each->cursor_visible = uint8_t(*visible);
    if (start_line || stop_line) {
      each->cursor_start_line = page.cursor_start_line.load();
      each->cursor_stop_line = page.cursor_stop_line.load();
    }
  }
}

}  // namespace

void move_cursor(std::optional<int64_t> row, std::optional<int64_t> column, std::optional<int64_t> visible,
                 std::optional<int64_t> start_line, std::optional<int64_t> stop_line) {
  if (error_pending()) return;
  if (row && !reach_row(*row, column)) return;
  TextScreen& page = write_screen();
  if ((column && out_of(*column, 1, page.columns)) || (visible && out_of(*visible, 0, 1)) ||
      (start_line && out_of(*start_line, 0, 31)) || (stop_line && out_of(*stop_line, 0, 31)))
    return fail();
  place_cursor(page, row, column);
  shape_cursor(page, visible, start_line, stop_line);
  note_page_changed();
}

int32_t current_row() {
  if (error_pending()) return 0;
  const TextScreen& page = write_screen();
  const int32_t row = page.cursor_row.load();
  const int32_t bottom = page.window_bottom.load();
  if (page.pending_break != 0) return row < bottom ? row + 1 : bottom;
  return row;
}

int32_t current_column() {
  if (error_pending()) return 0;
  const TextScreen& page = write_screen();
  return page.pending_break != 0 ? 1 : int32_t(page.cursor_column.load());
}

int32_t screen_width() { return error_pending() ? 0 : int32_t(write_screen().columns.load()); }
int32_t screen_height() { return error_pending() ? 0 : int32_t(write_screen().rows.load()); }

void use_display_page() {
  if (error_pending()) return;
  text_console.write_page = text_console.display_page.load();
}

void copy_page(int32_t source, int32_t destination) {
  if (error_pending()) return;
  // Negative numbers name off-screen images, which this runtime does not have.
  if (source < 0 || destination < 0) return fail();
  if (!page_exists(source) && !make_page(source)) return;
  if (!page_exists(destination) && !make_page(destination)) return;
  if (source == destination) return;
  const TextScreen& from = *text_console.pages[size_t(source)];
  TextScreen& to = *text_console.pages[size_t(destination)];
  const FontCell from_cell = font_cell_size(from.font);
  const FontCell to_cell = font_cell_size(to.font);
  if (from_cell.width != to_cell.width || from_cell.height != to_cell.height || from.columns != to.columns ||
      from.rows != to.rows)
    return fail();
  // Rows that hold the same cells already (the same stamp) are left: the
  // command line copies its saved page back thirty times a second, and only
  // the rows its echo and countdown wrote differ.
  const int columns = from.columns, rows = from.rows;
  uint64_t copied = 0;
  for (int row = 0; row < rows; ++row) {
    const uint64_t stamp = from.row_stamps[size_t(row)];
    if (stamp != 0 && to.row_stamps[size_t(row)] == stamp) continue;
    for (int i = row * columns; i < (row + 1) * columns; ++i) cell_store(to.cells, i, cell_load(from.cells, i));
    to.row_stamps[size_t(row)] = stamp;
    to.row_kinds[size_t(row)] = from.row_kinds[size_t(row)].load();
    copied |= uint64_t(1) << row;
  }
  to.rows_written.fetch_or(copied, std::memory_order_release);
  note_page_changed();
}

void set_print_window(std::optional<int64_t> top, std::optional<int64_t> bottom) {
  if (error_pending()) return;
  TextScreen& page = write_screen();
  if (top.has_value() != bottom.has_value()) return fail();
  if (top) {
    if (*top < 1 || *top > *bottom || *bottom > page.rows) return fail();
    page.window_top = int16_t(*top);
    page.window_bottom = int16_t(*bottom);
    page.cursor_row = int16_t(*top);
  } else {
    page.window_top = 1;
    page.window_bottom = int16_t(page.rows.load());
    page.cursor_row = 1;
  }
  page.cursor_column = 1;
  page.pending_break = 0;
}

ScreenCell screen_cell(const TextScreen& screen, int row, int column) {
  return cell_from_word(cell_load(screen.cells, (row - 1) * screen.columns + (column - 1)));
}
