// Frames from the display page, built incrementally.
//
// A frame starts as the newest finished frame: the slot it is built in still
// holds an older frame, so only the rows drawn since that one are copied in
// (the countdown changes one row of 25). Then the cells that changed since
// the newest frame, the blinking cells when the blink phase flips and the old
// and new cursor cells are drawn again. When nothing changed at all no
// frame is made, so a still screen costs a compare of 4 KB and nothing else.
//
// The story thread writes the page while we read it, without a lock. The page
// is therefore read once per frame into cells_now / palette_now (relaxed
// atomic loads), and everything after works on that copy: what is compared,
// what is drawn and what is remembered are the same cells, so the memory
// always matches the pixels even when a print was caught half done.
#include "display/frame_builder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/message_box.h"
#include "core/runtime_state.h"
#include "display/presentation.h"
#include "platform/platform.h"

FrameRing frame_ring;
TextFrameMemory text_frame_memory;
std::atomic<int32_t> frame_count{0};

namespace {

constexpr int32_t REBUILD_IDLE = 0;
constexpr int32_t REBUILD_REQUESTED = 1;
constexpr int32_t REBUILD_PARKED = 2;

constexpr uint32_t DISPLAY_NOW_POLL_MS = 1;

// How each built-in font is cut from the glyph sets.
struct FontShape {
  uint32_t font;
  const uint8_t* glyphs;
  int32_t glyph_height;  // rows stored per glyph
  int32_t first_row;     // first stored row used
  int32_t rows;          // rows used: the cell height
  bool doubled;          // each glyph pixel drawn twice side by side
};

const FontShape FONT_SHAPES[] = {
    {8, GLYPHS_8X8, 8, 0, 8, false},    {9, GLYPHS_8X8, 8, 0, 8, true},      {14, GLYPHS_8X16, 16, 1, 14, false},
    {15, GLYPHS_8X16, 16, 1, 14, true}, {16, GLYPHS_8X16, 16, 0, 16, false}, {17, GLYPHS_8X16, 16, 0, 16, true},
};
constexpr int DEFAULT_SHAPE = 4;  // font 16

const FontShape& font_shape(uint32_t font) {
  for (const FontShape& shape : FONT_SHAPES)
    if (shape.font == font) return shape;
  return FONT_SHAPES[DEFAULT_SHAPE];
}

int32_t cell_width(const FontShape& shape) { return shape.doubled ? 16 : 8; }

// Everything a cell is drawn with, fixed for the whole frame.
struct FrameLook {
  uint32_t* pixels;
  int32_t stride;  // pixels per frame row
  const FontShape* shape;
  const uint32_t* palette;
  int32_t blink_phase;
  int32_t cursor_column, cursor_row;
  bool cursor_visible;
  CursorRows cursor;
};

// Ink and paper of a cell, blink applied: glyph pixels pick one or the other
// (ink = paper ^ ink_mask).
using CellColours = TextFrameMemory::CellColours;

CellColours cell_colours(const FrameLook& look, uint32_t attribute) {
  const uint32_t background = (attribute >> 4) & 7;
  uint32_t foreground = attribute & 15;
  if ((attribute & 0x80) && look.blink_phase == 1) foreground = background;
  const uint32_t paper = look.palette[background];
  return {paper, look.palette[foreground] ^ paper};
}

const uint8_t* glyph_rows(const FontShape& shape, uint8_t character) {
  return shape.glyphs + (size_t(character) * size_t(shape.glyph_height) + size_t(shape.first_row)) * 8;
}

// One pixel row of one cell. Glyph bytes are 0 or 255: widened they are an
// all-zero or all-one mask, which picks ink or paper without a branch.
inline void draw_glyph_row(uint32_t* out, const uint8_t* glyph, CellColours colours, bool doubled) {
#if defined(__SSE2__)
  // A whole frame is a quarter of a million pixels: do four at a time.
  const __m128i paper = _mm_set1_epi32(int32_t(colours.paper));
  const __m128i ink_mask = _mm_set1_epi32(int32_t(colours.ink_mask));
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph));
  const auto store = [&](int32_t at, __m128i mask) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_xor_si128(paper, _mm_and_si128(ink_mask, mask)));
  };
  if (doubled) {
    const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);  // each glyph pixel twice
    const __m128i low = _mm_unpacklo_epi8(pairs, pairs), high = _mm_unpackhi_epi8(pairs, pairs);
    store(0, _mm_unpacklo_epi16(low, low));
    store(4, _mm_unpackhi_epi16(low, low));
    store(8, _mm_unpacklo_epi16(high, high));
    store(12, _mm_unpackhi_epi16(high, high));
  } else {
    const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
    store(0, _mm_unpacklo_epi16(words, words));
    store(4, _mm_unpackhi_epi16(words, words));
  }
#else
  if (doubled) {
    for (int32_t i = 0; i < 16; ++i)
      out[i] = colours.paper ^ (colours.ink_mask & uint32_t(int32_t(int8_t(glyph[i >> 1]))));
  } else {
    for (int32_t i = 0; i < 8; ++i) out[i] = colours.paper ^ (colours.ink_mask & uint32_t(int32_t(int8_t(glyph[i]))));
  }
#endif
}

void draw_cursor_bar(const FrameLook& look, int32_t x, int32_t y, uint32_t attribute) {
  if (!look.cursor_visible || look.blink_phase != 1 || x != look.cursor_column || y != look.cursor_row) return;
  const FontShape& shape = *look.shape;
  const int32_t width = cell_width(shape);
  const uint32_t bar = look.palette[attribute & 15];
  uint32_t* bar_pixels = look.pixels +
                         (size_t(y) * size_t(shape.rows) + size_t(look.cursor.first)) * size_t(look.stride) +
                         size_t(x) * size_t(width);
  for (int32_t j = 0; j < look.cursor.count; ++j, bar_pixels += look.stride)
    for (int32_t i = 0; i < width; ++i) bar_pixels[i] = bar;
}

void draw_cell(const FrameLook& look, int32_t x, int32_t y, CellWord word) {
  const ScreenCell cell = cell_from_word(word);
  const FontShape& shape = *look.shape;
  const CellColours colours = cell_colours(look, cell.attribute);
  const uint8_t* glyph = glyph_rows(shape, cell.character);
  uint32_t* out =
      look.pixels + size_t(y) * size_t(shape.rows) * size_t(look.stride) + size_t(x) * size_t(cell_width(shape));
  for (int32_t j = 0; j < shape.rows; ++j, glyph += 8, out += look.stride)
    draw_glyph_row(out, glyph, colours, shape.doubled);
  draw_cursor_bar(look, x, y, cell.attribute);
}

// Every cell, one frame scan line after another: the same pixels as
// draw_cell for each cell, written in memory order, which is several times
// faster for a whole frame.
void draw_all_cells(const FrameLook& look, const CellWord* cells, int32_t columns, int32_t rows) {
  const FontShape& shape = *look.shape;
  const int32_t width = cell_width(shape);
  std::vector<CellColours>& colours = text_frame_memory.row_colours;
  std::vector<const uint8_t*>& glyphs = text_frame_memory.row_glyphs;
  colours.resize(size_t(columns));
  glyphs.resize(size_t(columns));
  for (int32_t y = 0; y < rows; ++y) {
    const CellWord* row = cells + size_t(y) * size_t(columns);
    for (int32_t x = 0; x < columns; ++x) {
      const ScreenCell cell = cell_from_word(row[x]);
      colours[size_t(x)] = cell_colours(look, cell.attribute);
      glyphs[size_t(x)] = glyph_rows(shape, cell.character);
    }
    for (int32_t j = 0; j < shape.rows; ++j) {
      uint32_t* out = look.pixels + (size_t(y) * size_t(shape.rows) + size_t(j)) * size_t(look.stride);
      for (int32_t x = 0; x < columns; ++x, out += width)
        draw_glyph_row(out, glyphs[size_t(x)] + size_t(j) * 8, colours[size_t(x)], shape.doubled);
    }
    if (look.cursor_row == y && look.cursor_column >= 0 && look.cursor_column < columns)
      draw_cursor_bar(look, look.cursor_column, y, cell_from_word(row[look.cursor_column]).attribute);
  }
}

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

// The window is woken only for a new frame: a pass that found nothing
// changed gives its slot back and wakes no one.
void finish_slot(FrameSlot& slot, int32_t state) {
  const int64_t order = slot.order.load(std::memory_order_relaxed);
  slot.state.store(state, std::memory_order_release);
  frame_ring.published_order.store(order, std::memory_order_release);
  if (state == FRAME_READY) platform_wake_window();
}

void rebuild_handshake() {
  int32_t requested = REBUILD_REQUESTED;
  if (text_console.rebuild_state.compare_exchange_strong(requested, REBUILD_PARKED)) platform_sleep_ms(0);
}

// Decides whether the page changed since the last frame and, if so, draws
// the frame into `slot`. Returns whether a frame was made.
bool draw_text_frame(FrameSlot& slot) {
  TextFrameMemory& memory = text_frame_memory;
  const size_t page = size_t(text_console.display_page);
  if (page >= text_console.pages.size() || !text_console.pages[page]) return false;
  const TextScreen& screen = *text_console.pages[page];

  const int32_t columns = screen.columns.load();
  const int32_t rows = screen.rows.load();
  const uint32_t font = screen.font.load();
  const FontShape& shape = font_shape(font);
  const int32_t width = columns * cell_width(shape);
  const int32_t height = rows * shape.rows;
  const int32_t cell_count = columns * rows;

  memory.cells_now.resize(size_t(cell_count));
  bool any_blinking = false;
  for (int32_t i = 0; i < cell_count; ++i) {
    memory.cells_now[size_t(i)] = cell_load(screen.cells, i);
    any_blinking |= (memory.cells_now[size_t(i)] & 0x8000) != 0;
  }
  for (int i = 0; i < PALETTE_SIZE; ++i) memory.palette_now[i] = screen.palette[i].load(std::memory_order_relaxed);
  const int32_t cursor_visible = screen.cursor_visible.load() == 1;
  const int32_t cursor_start = screen.cursor_start_line.load();
  const int32_t cursor_stop = screen.cursor_stop_line.load();

  int32_t compare = text_console.frame_memory_valid.load();
  if (font != memory.previous_font || columns != memory.previous_columns || rows != memory.previous_rows) compare = 0;
  const int32_t cells_size = cell_count * 2;
  if (cells_size != memory.previous_cells_size) {
    memory.previous_cells.resize(size_t(cell_count));
    memory.previous_cells_size = cells_size;
    compare = 0;
  }
  if (compare && std::memcmp(memory.palette_now, memory.previous_palette, sizeof memory.palette_now) != 0) compare = 0;
  std::memcpy(memory.previous_palette, memory.palette_now, sizeof memory.palette_now);

  // Our last frame may have been dropped before it was shown (a ready frame
  // the presentation freed as it showed a newer one); starting from an older
  // frame would patch the wrong picture, so draw in full instead.
  const int source = newest_finished_slot();
  if (compare && source >= 0 && frame_ring.slots[source].order.load(std::memory_order_relaxed) != memory.finished_order)
    compare = 0;

  int32_t changed = 0;
  if (compare && std::memcmp(memory.cells_now.data(), memory.previous_cells.data(), size_t(cells_size)) != 0)
    changed = 1;

  const int32_t phase = (frame_count.load() & 8) ? 1 : 0;
  int32_t cursor_column = screen.cursor_column.load() - 1;
  int32_t cursor_row = screen.cursor_row.load() - 1;
  if (screen.pending_break.load() == 2 && cursor_row < rows - 1) {
    cursor_row += 1;
    cursor_column = 0;
  }
  const bool cursor_moved = cursor_column != memory.previous_cursor_column || cursor_row != memory.previous_cursor_row;
  // A cursor shown or hidden, or reshaped, needs its cell drawn like a move.
  const bool cursor_restyled = cursor_visible != memory.previous_cursor_visible ||
                               cursor_start != memory.previous_cursor_start ||
                               cursor_stop != memory.previous_cursor_stop;
  const bool phase_flipped = phase != memory.previous_blink_phase;
  // A flip with no cursor shown and nothing blinking would make a frame with
  // the very picture on screen, and wake the window for nothing.
  const bool flip_shows = phase_flipped && (cursor_visible != 0 || any_blinking);
  if (!compare || flip_shows || cursor_moved || cursor_restyled) changed = 1;
  if (!changed) return false;

  const int32_t bytes = width * height * 4;
  slot.width.store(width, std::memory_order_relaxed);
  slot.height.store(height, std::memory_order_relaxed);
  const int taken = int(&slot - frame_ring.slots);
  std::vector<uint8_t>& stale = memory.stale_rows[taken];
  if (slot.capacity.load(std::memory_order_relaxed) < bytes) {
    slot.pixels = std::vector<uint32_t>(size_t(width) * size_t(height));
    slot.capacity.store(bytes, std::memory_order_relaxed);
    stale.clear();  // holds no frame at all
  }

  int64_t base_order = 0;
  if (compare) {
    if (source < 0) {
      show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
      compare = 0;
    } else {
      const FrameSlot& from = frame_ring.slots[source];
      if (from.width.load(std::memory_order_relaxed) == width &&
          from.height.load(std::memory_order_relaxed) == height) {
        const size_t band = size_t(width) * size_t(shape.rows);  // pixels of one cell row
        if (stale.size() != size_t(rows)) stale.assign(size_t(rows), 1);
        for (int32_t y = 0; y < rows; ++y)
          if (stale[size_t(y)])
            std::memcpy(slot.pixels.data() + size_t(y) * band, from.pixels.data() + size_t(y) * band, band * 4);
        base_order = from.order.load(std::memory_order_relaxed);
      } else {
        compare = 0;
      }
    }
  }
  memory.drawn_rows.assign(size_t(rows), compare ? 0 : 1);
  int32_t first_row = -1, last_row = -1;        // cell rows drawn
  int32_t first_column = -1, last_column = -1;  // cell columns drawn

  const FrameLook look{slot.pixels.data(),
                       width,
                       &shape,
                       memory.palette_now,
                       phase,
                       cursor_column,
                       cursor_row,
                       cursor_visible != 0,
                       cursor_rows(cursor_start, cursor_stop, shape.rows)};
  const int32_t old_cursor_column = memory.previous_cursor_column;
  const int32_t old_cursor_row = memory.previous_cursor_row;
  const bool cursor_cell_redrawn = phase_flipped || cursor_moved || cursor_restyled;
  if (!compare) {
    draw_all_cells(look, memory.cells_now.data(), columns, rows);
    std::memcpy(memory.previous_cells.data(), memory.cells_now.data(), size_t(cells_size));
    first_row = 0;
    last_row = rows - 1;
    first_column = 0;
    last_column = columns - 1;
  } else {
    for (int32_t y = 0, index = 0; y < rows; ++y) {
      for (int32_t x = 0; x < columns; ++x, ++index) {
        const CellWord now = memory.cells_now[size_t(index)];
        if (now == memory.previous_cells[size_t(index)]) {
          const bool blinking = (now & 0x8000) && phase_flipped;
          const bool at_cursor = x == cursor_column && y == cursor_row && cursor_cell_redrawn;
          const bool at_old_cursor = x == old_cursor_column && y == old_cursor_row && (cursor_moved || cursor_restyled);
          if (!blinking && !at_cursor && !at_old_cursor) continue;
        }
        draw_cell(look, x, y, now);
        memory.drawn_rows[size_t(y)] = 1;
        memory.previous_cells[size_t(index)] = now;
        if (first_row < 0) first_row = y;
        last_row = y;
        if (first_column < 0 || x < first_column) first_column = x;
        last_column = std::max(last_column, x);
      }
    }
  }
  // This slot now holds the newest frame; every other one lacks what was drawn.
  stale.assign(size_t(rows), 0);
  for (int other = 0; other < FRAME_SLOTS; ++other) {
    if (other == taken) continue;
    std::vector<uint8_t>& behind = memory.stale_rows[other];
    if (behind.size() != size_t(rows)) behind.assign(size_t(rows), 1);
    for (int32_t y = 0; y < rows; ++y) behind[size_t(y)] |= memory.drawn_rows[size_t(y)];
  }
  slot.cells.assign(memory.cells_now.begin(), memory.cells_now.end());
  slot.columns = columns;
  slot.rows = rows;
  slot.cursor_column = cursor_column;
  slot.cursor_row = cursor_row;
  slot.cursor_visible = cursor_visible != 0;
  std::memcpy(slot.text_colours, memory.palette_now, sizeof slot.text_colours);
  slot.base_order.store(base_order, std::memory_order_relaxed);
  slot.changed_first.store(first_row < 0 ? -1 : first_row * shape.rows, std::memory_order_relaxed);
  slot.changed_last.store(first_row < 0 ? -1 : (last_row + 1) * shape.rows - 1, std::memory_order_relaxed);
  const int32_t cell_pixels = cell_width(shape);
  slot.changed_left.store(first_row < 0 ? -1 : first_column * cell_pixels, std::memory_order_relaxed);
  slot.changed_right.store(first_row < 0 ? -1 : (last_column + 1) * cell_pixels - 1, std::memory_order_relaxed);

  memory.previous_blink_phase = phase;
  memory.previous_cursor_column = cursor_column;
  memory.previous_cursor_row = cursor_row;
  memory.previous_cursor_visible = cursor_visible;
  memory.previous_cursor_start = cursor_start;
  memory.previous_cursor_stop = cursor_stop;
  memory.previous_font = font;
  memory.previous_columns = columns;
  memory.previous_rows = rows;
  memory.finished_order = slot.order.load(std::memory_order_relaxed);
  text_console.frame_memory_valid.store(1);
  full_screen_state.fullscreen_changed.store(0);
  return true;
}

}  // namespace

CellSize font_cell_size(uint32_t font) {
  const FontShape& shape = font_shape(font);
  return {cell_width(shape), shape.rows};
}

CursorRows cursor_rows(int32_t start_line, int32_t stop_line, int32_t cell_height) {
  const int32_t s = start_line, e = stop_line, h = cell_height;
  const int32_t last = h - 1;
  // The "bottom n rows" keep clear of the 16-row cell's last row.
  const int32_t bottom = last == 15 ? 14 : last;
  const auto rows_from = [](int32_t first, int32_t stop) {
    return stop < first ? CursorRows{0, 0} : CursorRows{first, stop - first + 1};
  };
  const auto bottom_rows = [&](int32_t n) { return rows_from(bottom - n + 1, bottom); };

  if (e == 0) return s == 0 ? CursorRows{0, 1} : CursorRows{0, 0};
  if (e < s) return rows_from(e, last);
  if (e == s) return s <= 3 ? rows_from(s, s) : bottom_rows(1);
  if (s <= 1) return e <= 3 ? rows_from(s, e) : rows_from(s, last);
  if (s == 2) {
    if (e == 3) return rows_from(2, 3);
    if (e == 4) return bottom_rows(3);
    return rows_from(2, last);
  }
  if (e == s + 1) return bottom_rows(2);
  if (e == s + 2) return bottom_rows(3);
  return rows_from(h - h / 2, last);
}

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
  for (std::vector<uint8_t>& stale : memory.stale_rows) stale.clear();
}

void build_frame() {
  // Only a frame begun after display_now asked for one may end its wait:
  // one already under way may have read the page before the print it wants.
  const bool one_more_asked = auto_display.load() == -1;
  rebuild_handshake();
  if (text_console.rebuild_state.load() == REBUILD_IDLE) {
    const int taken = take_slot();
    if (taken < 0) {
      show_alert("Software frame buffer: Failed to find available frame");
      return;
    }
    FrameSlot& slot = frame_ring.slots[taken];
    finish_slot(slot, draw_text_frame(slot) ? FRAME_READY : FRAME_FREE);
  }
  rebuild_handshake();
  int32_t one_more = -1;
  if (one_more_asked) auto_display.compare_exchange_strong(one_more, 0);
}

void display_now() {
  if (auto_display.load() == 0) {
    build_frame();
    return;
  }
  auto_display.store(-1);
  // The main-loop thread builds the frame and switches automatic display off.
  // Once the shutdown has begun it builds no more: stop waiting then, so that
  // the story thread reaches its next statement and parks.
  while (auto_display.load() != 0) {
    if (runtime_state.exit_requested.load()) return;
    platform_sleep_ms(DISPLAY_NOW_POLL_MS);
  }
}

void enable_auto_display() { auto_display.store(1); }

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
