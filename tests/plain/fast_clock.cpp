// A fast clock for the plain tests, preloaded into the real program
// (LD_PRELOAD): CLOCK_MONOTONIC runs FAST_CLOCK_RATE times faster than it
// does, so the thirty minutes of the time-out ending pass in seconds. Only
// the program's own reading of the clock is changed; sleeps, poll() and
// futex time-outs keep real time.
#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

namespace {

using ClockRead = int (*)(clockid_t, timespec*);

ClockRead real_clock_gettime() {
  static const ClockRead real = reinterpret_cast<ClockRead>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

long double clock_rate() {
  static const long double rate = [] {
    const char* text = std::getenv("FAST_CLOCK_RATE");
    const long double value = text ? std::strtold(text, nullptr) : 1;
    return value > 0 ? value : 1;
  }();
  return rate;
}

long double seconds_of(const timespec& time) { return (long double)time.tv_sec + (long double)time.tv_nsec / 1e9L; }

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  const int result = real_clock_gettime()(clock, time);
  if (result != 0 || clock != CLOCK_MONOTONIC) return result;
  static const long double start = seconds_of(*time);
  const long double fast = start + (seconds_of(*time) - start) * clock_rate();
  time->tv_sec = time_t(fast);
  time->tv_nsec = long((fast - (long double)time->tv_sec) * 1e9L);
  return result;
}
