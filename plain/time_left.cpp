/*
 * Formats the time left and finds the thresholds it crosses, both walking TIME_LEFT_THRESHOLDS_S
 * from largest to smallest.
 */
#include "plain/time_left.h"

#include <cmath>
#include <cstdio>

std::string time_left_line(double seconds_left) {
  // Negative time shows as 0:00; 1661.7 s floors to 1661, shown as 27:41.
  const int64_t whole = seconds_left > 0 ? int64_t(std::floor(seconds_left)) : 0;
  char line[48];
  std::snprintf(line, sizeof line, "Time left: %lld:%02lld", static_cast<long long>(whole / 60),
                static_cast<long long>(whole % 60));
  return line;
}

int threshold_passed(ThresholdWatch& watch, double seconds_left) {
  const double before = watch.last_seen;
  watch.last_seen = seconds_left;
  // The look is recorded first, so a countdown just seen or just stopped passes nothing now, yet
  // counts from here next time.
  if (seconds_left < 0 || before < 0) return -1;
  int passed = -1;
  for (int threshold : TIME_LEFT_THRESHOLDS_S)
    if (before > threshold && seconds_left <= threshold) passed = threshold;
  return passed;
}

int64_t ms_to_next_threshold(double seconds_left) {
  if (seconds_left < 0) return -1;
  for (int threshold : TIME_LEFT_THRESHOLDS_S)
    if (threshold < seconds_left) return int64_t(std::ceil((seconds_left - threshold) * 1000));
  return -1;
}
