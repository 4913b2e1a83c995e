// What the start-up wait for the next wall-clock second costs, and how late
// after the second's true start it returns: the spin on time() that start-up
// once used against platform_wait_for_calendar_second_after. Built with the
// benchmarks on the real platform; run by tools/measure_input.sh.
//
// Prints one line per way: "second_wait WAY late_median_ms late_max_ms
// cpu_median_ms wall_median_ms".
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int WAITS = 3;

double thread_cpu_ms() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return double(used.tv_sec) * 1e3 + double(used.tv_nsec) * 1e-6;
}

double real_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(const char* way, int64_t (*wait)()) {
  std::vector<double> late, cpu, wall;
  for (int round = 0; round < WAITS; ++round) {
    const double cpu_start = thread_cpu_ms(), wall_start = real_ms();
    const int64_t second = wait();
    const double returned = real_ms();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(returned - wall_start);
    late.push_back(returned - double(second) * 1e3);
  }
  std::printf("second_wait %s %.3f %.3f %.1f %.1f\n", way, median(late), *std::max_element(late.begin(), late.end()),
              median(cpu), median(wall));
}

int64_t spin_on_time() {
  const time_t first = time(nullptr);
  time_t now = first;
  while (now == first) now = time(nullptr);
  return int64_t(now);
}

int64_t sleep_until_next() { return platform_wait_for_calendar_second_after(platform_calendar_seconds()); }

}  // namespace

int main() {
  measure("spin", spin_on_time);
  measure("sleep", sleep_until_next);
  return 0;
}
