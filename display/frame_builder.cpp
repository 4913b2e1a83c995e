// Frames of cells from the display page.
//
// The story thread writes the page while we read it, without a lock. The page
// is therefore read once per frame into cells_now / palette_now (relaxed
// atomic loads), and everything after works on that copy: what is compared,
// what is published and what is remembered are the same cells, so the
// memory always matches the frames even when a print was caught half done.
// Only the rows the story marked written since the last frame are read and
// compared (a row caught half done is marked again), and when nothing
// changed no frame is made: a still screen costs the palette's compare.
#include "display/frame_builder.h"

#include <algorithm>
#include <cstring>

#include "core/front_end.h"
#include "core/message_box.h"
#include "core/runtime_state.h"
#include "display/frame_builder_internal.h"
#include "platform/platform.h"

FrameRing frame_ring;
std::atomic<int32_t> frame_count{0};

namespace {

// What the builder remembers between frames. Builder thread only; whether
// it may be used is text_console.frame_memory_valid.
struct TextFrameMemory {
  std::vector<CellWord> previous_cells;  // the display page's cells in the last frame
  uint32_t previous_palette[PALETTE_SIZE] = {};
  int32_t previous_blink_phase = 0;
  int32_t previous_cursor_column = -1, previous_cursor_row = -1;  // 0-based
  // The rest of what the last frame showed: a frame with another geometry
  // or cursor shape owes nothing to it.
  uint32_t previous_font = 0;
  int32_t previous_columns = 0, previous_rows = 0;
  int32_t previous_cursor_visible = 0, previous_cursor_start = 0, previous_cursor_stop = 0;
  int64_t finished_order = 0;  // order of the last frame this builder finished
  // Whether the last frame had something the blink phase changes (a cursor
  // shown, a blinking cell): only then is a phase flip a new frame.
  bool blink_shows = false;
  // The page as read for the frame being built. The next frame of the same
  // page reads only the rows written since: cells_now holds the rest.
  std::vector<CellWord> cells_now;
  uint32_t palette_now[PALETTE_SIZE] = {};
  uint8_t row_kinds_now[MAX_SCREEN_ROWS] = {};
  const TextScreen* page_read = nullptr;
  uint64_t blinking_rows = 0;  // rows of cells_now with a blinking cell (bit r: row r)
};

TextFrameMemory text_frame_memory;

constexpr uint32_t DISPLAY_NOW_POLL_MS = 1;
constexpr int32_t BLINK_PASS_BIT = 8;   // of frame_count: the blink phase
constexpr uint16_t BLINK_BIT = 0x8000;  // of a cell word: the attribute's blink bit

// Algorithm of slot taking: the last free slot, else the oldest ready one.
// Returns -1 when every slot is building or shown.
int take_slot() {
  for (;;) {
    int chosen = -1;
    int32_t chosen_state = 0;
    int64_t oldest = 0;
    for (int i = 0; i < FRAME_SLOTS; ++i) {
      if (frame_ring.slots[i].state.load(std::memory_order_acquire) != FRAME_READY) continue;
      const int64_t order = frame_ring.slots[i].order.load(std::memory_order_relaxed);
      if (chosen < 0 || order < oldest) {
        chosen = i;
        chosen_state = FRAME_READY;
        oldest = order;
      }
    }
    for (int i = 0; i < FRAME_SLOTS; ++i) {
      if (frame_ring.slots[i].state.load(std::memory_order_acquire) == FRAME_FREE) {
        chosen = i;
        chosen_state = FRAME_FREE;
      }
    }
    if (chosen < 0) return -1;
    // The presentation may have shown or freed the slot since we looked.
    int32_t expected = chosen_state;
    if (frame_ring.slots[chosen].state.compare_exchange_strong(expected, FRAME_BUILDING, std::memory_order_acq_rel)) {
      frame_ring.slots[chosen].order.store(frame_ring.next_order.fetch_add(1), std::memory_order_relaxed);
      return chosen;
    }
  }
}

// The slot holding the newest finished frame (ready or shown), or -1.
int newest_finished_slot() {
  int newest = -1;
  int64_t newest_order = 0;
  for (int i = 0; i < FRAME_SLOTS; ++i) {
    const int32_t state = frame_ring.slots[i].state.load(std::memory_order_acquire);
    if (state != FRAME_READY && state != FRAME_SHOWN) continue;
    const int64_t order = frame_ring.slots[i].order.load(std::memory_order_relaxed);
    if (newest < 0 || order > newest_order) {
      newest = i;
      newest_order = order;
    }
  }
  return newest;
}

// The front end is told only of a new frame: a pass that found nothing
// changed gives its slot back and tells no one.
void finish_slot(FrameSlot& slot, int32_t state) {
  const int64_t order = slot.order.load(std::memory_order_relaxed);
  slot.state.store(state, std::memory_order_release);
  frame_ring.published_order.store(order, std::memory_order_release);
  if (state == FRAME_READY)
    if (front_end.frame_ready) front_end.frame_ready();
}

void rebuild_handshake() {
  int32_t requested = REBUILD_REQUESTED;
  if (text_console.rebuild_state.compare_exchange_strong(requested, REBUILD_PARKED)) platform_sleep_ms(0);
}

uint64_t all_rows(int32_t rows) { return rows >= 64 ? ~uint64_t(0) : (uint64_t(1) << rows) - 1; }

// The page as it is now, into the memory's *_now fields: the rows written
// since the last read, or every row when the last read was of another page
// or size. Returns the rows read.
uint64_t read_page(TextScreen& screen, int32_t columns, int32_t rows) {
  TextFrameMemory& memory = text_frame_memory;
  // Taken before the cells are read: a row written meanwhile is read again
  // by the next frame.
  uint64_t to_read = screen.rows_written.exchange(0, std::memory_order_acquire);
  const size_t cell_count = size_t(columns) * size_t(rows);
  if (memory.page_read != &screen || memory.cells_now.size() != cell_count) {
    memory.cells_now.resize(cell_count);
    memory.page_read = &screen;
    to_read = ~uint64_t(0);
  }
  to_read &= all_rows(rows);
  for (int32_t row = 0; row < rows; ++row) {
    if ((to_read >> row & 1) == 0) continue;
    bool blinking = false;
    for (int32_t i = row * columns; i < (row + 1) * columns; ++i) {
      memory.cells_now[size_t(i)] = cell_load(screen.cells, i);
      blinking |= (memory.cells_now[size_t(i)] & BLINK_BIT) != 0;
    }
    const uint64_t bit = uint64_t(1) << row;
    memory.blinking_rows = blinking ? memory.blinking_rows | bit : memory.blinking_rows & ~bit;
  }
  for (int i = 0; i < PALETTE_SIZE; ++i) memory.palette_now[i] = screen.palette[i].load(std::memory_order_relaxed);
  for (int32_t row = 0; row < rows && row < MAX_SCREEN_ROWS; ++row)
    memory.row_kinds_now[row] = screen.row_kinds[size_t(row)];
  return to_read;
}

// The cursor cell (0-based): while the command line runs, the cell past the
// typed line; otherwise after a held-back line break the cursor shows
// at the start of the next row.
void cursor_cell(const TextScreen& screen, int32_t rows, int32_t* column, int32_t* row) {
  if (text_console.typing_row.load() > 0) {
    *row = text_console.typing_row.load() - 1;
    *column = text_console.typing_column.load() - 1;
    return;
  }
  *column = screen.cursor_column.load() - 1;
  *row = screen.cursor_row.load() - 1;
  if (screen.pending_break.load() == 2 && *row < rows - 1) {
    *row += 1;
    *column = 0;
  }
}

// What a frame shows besides its cells.
struct FrameLook {
  uint32_t font;
  int32_t columns, rows;
  int32_t cursor_column, cursor_row;
  int32_t cursor_visible, cursor_start, cursor_stop;
  int32_t blink_phase;
};

// The cells that changed, the blinking ones when the phase flipped, and the
// old and new cursor cells when the cursor moved, changed shape or its
// phase flipped. Only the rows read can differ from the last frame.
CellArea changed_cells(const FrameLook& look, uint64_t rows_read, bool cursor_moved, bool cursor_restyled,
                       bool phase_flipped) {
  const TextFrameMemory& memory = text_frame_memory;
  CellArea changed;
  const uint64_t rows = rows_read | (phase_flipped ? memory.blinking_rows : 0);
  for (int32_t y = 0; y < look.rows; ++y) {
    if ((rows >> y & 1) == 0) continue;
    const size_t start = size_t(y) * size_t(look.columns);
    const bool flips = phase_flipped && (memory.blinking_rows >> y & 1);
    if (!flips && std::memcmp(&memory.cells_now[start], &memory.previous_cells[start],
                              size_t(look.columns) * sizeof(CellWord)) == 0)
      continue;
    for (int32_t x = 0; x < look.columns; ++x) {
      const CellWord now = memory.cells_now[start + size_t(x)];
      if (now != memory.previous_cells[start + size_t(x)] || ((now & BLINK_BIT) && flips)) changed.take(x, y);
    }
  }
  const auto add_if_inside = [&](int32_t column, int32_t row) {
    if (column >= 0 && column < look.columns && row >= 0 && row < look.rows) changed.take(column, row);
  };
  if (phase_flipped || cursor_moved || cursor_restyled) add_if_inside(look.cursor_column, look.cursor_row);
  if (cursor_moved || cursor_restyled) add_if_inside(memory.previous_cursor_column, memory.previous_cursor_row);
  return changed;
}

void fill_slot(FrameSlot& slot, const FrameLook& look, int64_t base_order, const CellArea& changed) {
  const TextFrameMemory& memory = text_frame_memory;
  Frame& frame = slot.frame;
  frame.order = slot.order.load(std::memory_order_relaxed);
  frame.cells.assign(memory.cells_now.begin(), memory.cells_now.end());
  frame.columns = look.columns;
  frame.rows = look.rows;
  frame.font = look.font;
  frame.cursor_column = look.cursor_column;
  frame.cursor_row = look.cursor_row;
  frame.cursor_visible = look.cursor_visible != 0;
  frame.cursor_start = look.cursor_start;
  frame.cursor_stop = look.cursor_stop;
  frame.blink_phase = look.blink_phase;
  std::memcpy(frame.text_colours, memory.palette_now, sizeof frame.text_colours);
  frame.row_kinds.assign(memory.row_kinds_now, memory.row_kinds_now + std::min(look.rows, MAX_SCREEN_ROWS));
  frame.base_order = base_order;
  frame.changed = changed;
}

void remember_frame(const FrameLook& look, int64_t order) {
  TextFrameMemory& memory = text_frame_memory;
  memory.previous_cells = memory.cells_now;
  std::memcpy(memory.previous_palette, memory.palette_now, sizeof memory.palette_now);
  memory.previous_blink_phase = look.blink_phase;
  memory.previous_cursor_column = look.cursor_column;
  memory.previous_cursor_row = look.cursor_row;
  memory.previous_cursor_visible = look.cursor_visible;
  memory.previous_cursor_start = look.cursor_start;
  memory.previous_cursor_stop = look.cursor_stop;
  memory.previous_font = look.font;
  memory.previous_columns = look.columns;
  memory.previous_rows = look.rows;
  memory.finished_order = order;
  text_console.frame_memory_valid.store(1);
}

// Decides whether the page changed since the last frame and, if so, fills
// `slot` with it. Returns whether a frame was made.
bool make_text_frame(FrameSlot& slot) {
  TextFrameMemory& memory = text_frame_memory;
  const size_t page = size_t(text_console.display_page);
  if (page >= text_console.pages.size() || !text_console.pages[page]) return false;
  TextScreen& screen = *text_console.pages[page];

  FrameLook look{};
  look.font = screen.font.load();
  look.columns = screen.columns.load();
  look.rows = screen.rows.load();
  const int32_t cell_count = look.columns * look.rows;
  const uint64_t rows_read = read_page(screen, look.columns, look.rows);
  look.cursor_visible = screen.cursor_visible.load() == 1;
  look.cursor_start = screen.cursor_start_line.load();
  look.cursor_stop = screen.cursor_stop_line.load();
  cursor_cell(screen, look.rows, &look.cursor_column, &look.cursor_row);
  look.blink_phase = (frame_count.load() & BLINK_PASS_BIT) ? 1 : 0;
  memory.blink_shows = look.cursor_visible != 0 || memory.blinking_rows != 0;

  // A frame owes something to the last one only when both have the same
  // geometry and colours, and the last one is still the newest finished
  // (a ready frame the front end dropped unshown is not what it shows).
  bool compare = text_console.frame_memory_valid.load() != 0 && look.font == memory.previous_font &&
                 look.columns == memory.previous_columns && look.rows == memory.previous_rows &&
                 memory.previous_cells.size() == size_t(cell_count) &&
                 std::memcmp(memory.palette_now, memory.previous_palette, sizeof memory.palette_now) == 0;
  const int source = newest_finished_slot();
  if (compare && source >= 0 && frame_ring.slots[source].order.load(std::memory_order_relaxed) != memory.finished_order)
    compare = false;

  const bool cursor_moved =
      look.cursor_column != memory.previous_cursor_column || look.cursor_row != memory.previous_cursor_row;
  // A cursor shown or hidden, or reshaped, needs its cell drawn like a move.
  const bool cursor_restyled = look.cursor_visible != memory.previous_cursor_visible ||
                               look.cursor_start != memory.previous_cursor_start ||
                               look.cursor_stop != memory.previous_cursor_stop;
  const bool phase_flipped = look.blink_phase != memory.previous_blink_phase;

  CellArea changed;
  int64_t base_order = 0;
  if (compare) {
    // A flip with no cursor shown and nothing blinking changes no cell.
    changed = changed_cells(look, rows_read, cursor_moved, cursor_restyled, phase_flipped && memory.blink_shows);
    if (changed.first < 0) return false;
    if (source >= 0) base_order = memory.finished_order;
    else show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
  }
  // A frame that owes nothing to another changed whole.
  if (base_order == 0) changed = {0, look.rows - 1, 0, look.columns - 1};
  fill_slot(slot, look, base_order, changed);
  remember_frame(look, slot.order.load(std::memory_order_relaxed));
  return true;
}

// When the blink phase next flips, if that changes what is shown.
uint64_t next_blink_flip_ms() {
  if (!text_frame_memory.blink_shows) return 0;
  const uint64_t period = uint64_t(BLINK_PASS_BIT) * FRAME_PASS_MS;
  return (platform_clock_ms() / period + 1) * period;
}

}  // namespace

void reset_frame_ring() {
  for (FrameSlot& slot : frame_ring.slots) {
    slot.state.store(FRAME_FREE);
    slot.order.store(0);
  }
  frame_ring.next_order.store(1);
  frame_ring.published_order.store(0);
  TextFrameMemory& memory = text_frame_memory;
  text_console.frame_memory_valid.store(0);
  memory.previous_blink_phase = 0;
  memory.previous_cursor_column = -1;
  memory.previous_cursor_row = -1;
  memory.finished_order = 0;
  memory.blink_shows = false;
  memory.page_read = nullptr;
  memory.blinking_rows = 0;
}

uint64_t build_frame() {
  // Only a frame begun after display_now asked for one may end its wait:
  // one already under way may have read the page before the print it wants.
  const bool one_more_asked = auto_display_mode() == -1;
  frame_count.store(int32_t(platform_clock_ms() / FRAME_PASS_MS));
  rebuild_handshake();
  if (text_console.rebuild_state.load() == REBUILD_IDLE) {
    const int taken = take_slot();
    if (taken < 0) {
      show_alert("Software frame buffer: Failed to find available frame");
      return next_blink_flip_ms();
    }
    FrameSlot& slot = frame_ring.slots[taken];
    finish_slot(slot, make_text_frame(slot) ? FRAME_READY : FRAME_FREE);
  }
  rebuild_handshake();
  // Read before the hand-over below: from then on the story thread may be
  // the builder, and the memory is its.
  const uint64_t next_flip_ms = next_blink_flip_ms();
  if (one_more_asked) end_one_more_frame();
  return next_flip_ms;
}

void display_now() {
  if (auto_display_mode() == 0) {
    build_frame();
    return;
  }
  set_auto_display_mode(-1);
  wake_main_loop();
  // The main-loop thread builds the frame and switches automatic display off.
  // Once the shutdown has begun it builds no more: stop waiting then, so that
  // the story thread reaches its next statement and parks.
  while (auto_display_mode() != 0) {
    if (runtime_state.exit_requested.load()) return;
    platform_sleep_ms(DISPLAY_NOW_POLL_MS);
  }
}

void enable_auto_display() {
  set_auto_display_mode(1);
  wake_main_loop();  // what changed while it was off
}

int show_newest_frame() {
  int shown = -1;
  for (int i = 0; i < FRAME_SLOTS; ++i)
    if (frame_ring.slots[i].state.load(std::memory_order_acquire) == FRAME_SHOWN) shown = i;
  const int64_t shown_order = shown < 0 ? 0 : frame_ring.slots[shown].order.load(std::memory_order_relaxed);

  for (;;) {
    int next = -1;
    int64_t next_order = shown_order;
    for (int i = 0; i < FRAME_SLOTS; ++i) {
      if (frame_ring.slots[i].state.load(std::memory_order_acquire) != FRAME_READY) continue;
      const int64_t order = frame_ring.slots[i].order.load(std::memory_order_relaxed);
      if (order > next_order) {
        next = i;
        next_order = order;
      }
    }
    if (next < 0) return shown;
    int32_t ready = FRAME_READY;
    // Fails only when the builder took the slot back meanwhile: look again.
    if (!frame_ring.slots[next].state.compare_exchange_strong(ready, FRAME_SHOWN, std::memory_order_acq_rel)) continue;
    for (int i = 0; i < FRAME_SLOTS; ++i) {
      if (i == next) continue;
      FrameSlot& slot = frame_ring.slots[i];
      int32_t state = slot.state.load(std::memory_order_acquire);
      if ((state == FRAME_SHOWN || state == FRAME_READY) && slot.order.load(std::memory_order_relaxed) < next_order)
        slot.state.compare_exchange_strong(state, FRAME_FREE, std::memory_order_acq_rel);
    }
    return next;
  }
}

const Frame* take_newest_frame() {
  const int slot = show_newest_frame();
  return slot < 0 ? nullptr : &frame_ring.slots[slot].frame;
}

bool newer_frame_waits(int64_t order) {
  for (const FrameSlot& slot : frame_ring.slots)
    if (slot.state.load(std::memory_order_acquire) == FRAME_READY && slot.order.load(std::memory_order_relaxed) > order)
      return true;
  return false;
}
