// Cost of a frame of cells against the cost of copying one: a whole frame,
// an incremental frame with the countdown's handful of changed cells, and a
// pass over an unchanged screen, each next to a plain memcpy of the page's
// cells.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/text_screen.h"
#include "display/frame_builder.h"

namespace {

constexpr int CELLS = SCREEN_COLUMNS * SCREEN_ROWS;
constexpr size_t FRAME_BYTES = CELLS * sizeof(CellWord);

TextScreen* screen = nullptr;

// A page of text as the story shows it, as the display page.
void set_up_screen() {
  if (screen) return;
  auto page = std::make_unique<TextScreen>();
  page->own_cells = std::make_unique<CellWord[]>(CELLS);
  page->own_palette = std::make_unique<std::atomic<uint32_t>[]>(PALETTE_SIZE);
  page->cells = page->own_cells.get();
  page->palette = page->own_palette.get();
  for (int i = 0; i < CELLS; ++i) page->cells[i] = cell_word({uint8_t('A' + i % 26), 0x08});
  for (int i = 0; i < PALETTE_SIZE; ++i) page->palette[i] = 0xFF000000u | uint32_t(i % 16) * 0x111111u;
  screen = page.get();
  text_console.pages.clear();
  text_console.pages.push_back(std::move(page));
  reset_frame_ring();
}

// The front end's side: a shown frame is freed once a newer one is shown,
// so the builder always finds a slot.
void hand_over() { show_newest_frame(); }

void BM_MemcpyPageCells(benchmark::State& state) {
  std::vector<uint8_t> from(FRAME_BYTES, 1), to(FRAME_BYTES);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FRAME_BYTES);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}
BENCHMARK(BM_MemcpyPageCells);

void BM_WholeFrame(benchmark::State& state) {
  set_up_screen();
  for (auto _ : state) {
    invalidate_previous_frame();
    note_rows_written(*screen, 0, SCREEN_ROWS - 1);
    build_frame();
    hand_over();
  }
}
BENCHMARK(BM_WholeFrame);

// The command line's pass: the countdown on row 2 changes 11 to 16 cells.
void BM_IncrementalFrame16Cells(benchmark::State& state) {
  set_up_screen();
  build_frame();
  hand_over();
  uint8_t digit = 0;
  for (auto _ : state) {
    digit = uint8_t((digit + 1) % 10);
    for (int column = 32; column < 48; ++column)
      cell_store(screen->cells, SCREEN_COLUMNS + column, cell_word({uint8_t('0' + digit), 0x08}));
    note_rows_written(*screen, 1, 1);
    build_frame();
    hand_over();
  }
}
BENCHMARK(BM_IncrementalFrame16Cells);

void BM_UnchangedScreen(benchmark::State& state) {
  set_up_screen();
  build_frame();
  hand_over();
  for (auto _ : state) {
    build_frame();
    hand_over();
  }
}
BENCHMARK(BM_UnchangedScreen);

}  // namespace
