// What the zero-length sleep costs a thread that polls with it, and how soon
// that thread notices a change. Built with the benchmarks on the real
// platform; run by tools/measure_input.sh.
//
// A poller thread loops on platform_sleep_ms(0) watching a flag, as the
// story's key waits poll the key buffer. Another thread raises the flag at
// uneven moments and times how long the poller takes to see it.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double thread_cpu_seconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  constexpr int SAMPLES = 400;
  std::atomic<int64_t> raised_at{0};  // steady-clock nanoseconds, 0 when lowered
  std::atomic<bool> done{false};
  std::vector<double> delays_ms;
  double poller_cpu = 0, poller_wall = 0;
  long polls = 0;

  std::thread poller([&] {
    const double cpu_start = thread_cpu_seconds();
    const Clock::time_point wall_start = Clock::now();
    while (!done.load()) {
      platform_sleep_ms(0);
      ++polls;
      const int64_t raised = raised_at.load();
      if (raised != 0) {
        const int64_t now = Clock::now().time_since_epoch().count();
        delays_ms.push_back(double(now - raised) / 1e6);
        raised_at.store(0);
      }
    }
    poller_cpu = thread_cpu_seconds() - cpu_start;
    poller_wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
  });

  std::mt19937 random(3);
  std::uniform_int_distribution<int> gap_us(3000, 12000);
  std::uniform_int_distribution<int> spin_us(0, 2000);
  for (int sample = 0; sample < SAMPLES; ++sample) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
    while (raised_at.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Raise at a moment no timer of ours expires: a wake-up of this thread
    // would also end the poller's sleep early and flatter the figure.
    const Clock::time_point raise = Clock::now() + std::chrono::microseconds(spin_us(random));
    while (Clock::now() < raise) {
    }
    raised_at.store(Clock::now().time_since_epoch().count());
  }
  while (raised_at.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  done = true;
  poller.join();

  std::sort(delays_ms.begin(), delays_ms.end());
  auto at = [&](double fraction) { return delays_ms[size_t(fraction * double(delays_ms.size() - 1) + 0.5)]; };
  std::printf(
      "zero-length sleep: %.0f polls/s, poller %.2f%% of one core (including its flag checks); "
      "change noticed after median %.2f ms, "
      "p95 %.2f ms, max %.2f ms (%zu changes)\n",
      double(polls) / poller_wall, 100 * poller_cpu / poller_wall, at(0.5), at(0.95), delays_ms.back(),
      delays_ms.size());
  return 0;
}
