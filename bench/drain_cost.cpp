// How long the command line's entry drain takes over typed-ahead keys, with
// the real clock and sleeps: 10,000 key events (5,000 taps) are queued, then
// drained as the command line's entry does (one event, two key polls per
// pass). Built with the benchmarks as build/default/bench/drain_cost.
#include <chrono>
#include <cstdio>

#include "input/key_intake.h"
#include "input/polling.h"
#include "strings/string_value.h"

int main() {
  init_keyboard();
  for (int tap = 0; tap < 5000; ++tap) {
    key_down('k');
    key_up('k');
  }
  const auto started = std::chrono::steady_clock::now();
  int32_t key = 0;
  bool buffer_empty = false;
  int passes = 0;
  do {
    const uint32_t mark = temporaries_mark();
    key = read_key_event();
    read_key();
    buffer_empty = read_key()->length == 0;
    release_temporaries(mark);
    ++passes;
  } while (!(key == 0 && buffer_empty));
  const double took_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("drain of 10000 key events: %d passes in %.2f ms\n", passes, took_ms);
  return 0;
}
