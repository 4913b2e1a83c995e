// The string work of one command-line statement, timed, with every heap
// allocation counted: malloc and friends are interposed in this program, so
// the pool's buffers and operator new are seen alike. In steady state the
// count must stay at zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "console/picture_format.h"
#include "strings/string_value.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<uint64_t> heap_allocations{0};
}  // namespace

extern "C" {
void* malloc(size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
}

namespace {

constexpr std::string_view KEYS = "go north ";

// Typing one key, normalising the line and matching it, then Backspace:
// the statements the timed command line and the command loop run per key.
void command_line_statement(StringValue* line, uint32_t mark, size_t key, int32_t& matched) {
  assign_string(line, to_upper(concat_strings(line, char_to_string(KEYS[key % KEYS.size()]))));
  release_temporaries(mark);
  StringValue* command = trim_left(trim_right(to_upper(line)));
  matched += strings_equal(command, string_literal("GO NORTH"));
  matched += strings_differ(command, string_literal(""));
  release_temporaries(mark);
  assign_string(line, left_part(line, line->length - 1));
  release_temporaries(mark);
}

// The interposed malloc must really be the one in use, or a zero proves nothing.
bool counting_works() {
  const uint64_t before = heap_allocations.load();
  void* probe = std::malloc(24);
  benchmark::DoNotOptimize(probe);
  std::free(probe);
  return heap_allocations.load() == before + 1;
}

void BM_CommandLineStatement(benchmark::State& state) {
  if (!counting_works()) return state.SkipWithError("malloc is not being counted");
  StringValue* line = new_string(0, false);
  assign_string(line, string_literal("  go nort"));
  const uint32_t mark = temporaries_mark();
  int32_t matched = 0;
  size_t key = 0;
  // Warm-up: the first use sets up the pool and lists, and the live list
  // fills once before it starts dropping empty slots.
  for (int i = 0; i < 200000; ++i) command_line_statement(line, mark, key++, matched);

  const uint64_t before = heap_allocations.load();
  for (auto _ : state) {
    command_line_statement(line, mark, key++, matched);
    benchmark::DoNotOptimize(matched);
  }
  const uint64_t allocations = heap_allocations.load() - before;
  state.counters["heap_allocations"] = double(allocations);
  state.counters["allocations_per_statement"] =
      benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
  if (allocations != 0) state.SkipWithError("steady-state statements allocated on the heap");
  release_string(line);
}
BENCHMARK(BM_CommandLineStatement);

// The countdown text of the timed command line, thirty times a second.
void BM_CountdownText(benchmark::State& state) {
  if (!counting_works()) return state.SkipWithError("malloc is not being counted");
  StringValue* output = new_string(0, false);
  const uint32_t mark = temporaries_mark();
  float seconds = 0;
  for (int i = 0; i < 200000; ++i) {
    assign_string(output, string_literal(""));
    format_with_picture(string_literal(" ###:##.###"), 0, 29, output);
    release_temporaries(mark);
  }
  const uint64_t before = heap_allocations.load();
  for (auto _ : state) {
    assign_string(output, string_literal(""));
    StringValue* picture = string_literal(" ###:##.###");
    int32_t position = format_with_picture(picture, 0, 29, output);
    format_with_picture(picture, position, seconds, output);
    seconds = seconds >= 59.0f ? 0.0f : seconds + 0.033f;
    benchmark::DoNotOptimize(output->bytes);
    release_temporaries(mark);
  }
  const uint64_t allocations = heap_allocations.load() - before;
  state.counters["heap_allocations"] = double(allocations);
  if (allocations != 0) state.SkipWithError("steady-state statements allocated on the heap");
  release_string(output);
}
BENCHMARK(BM_CountdownText);

}  // namespace
