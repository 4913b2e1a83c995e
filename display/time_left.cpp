/*
 * Puts the seconds left into words and spots a countdown crossing the thresholds; threshold_passed
 * compares each call with the time its watch saw last.
 */
#include "display/time_left.h"

#include <cmath>

namespace {

std::string count_of(int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

std::string time_in_words(double seconds) {
  // Fractions are floored and negatives give 0: 59.9 gives "59 seconds".
  const int64_t whole = seconds > 0 ? int64_t(std::floor(seconds)) : 0;
  const int64_t minutes = whole / 60, rest = whole % 60;
  if (minutes == 0) return count_of(rest, "second");
  if (rest == 0) return count_of(minutes, "minute");
  return count_of(minutes, "minute") + " " + count_of(rest, "second");
}

std::string time_left_line(double seconds_left) { return "Time left: " + time_in_words(seconds_left); }

std::string threshold_line(int threshold_s) { return time_in_words(threshold_s) + " left"; }

int threshold_passed(ThresholdWatch& watch, double seconds_left) {
  const double before = watch.last_seen;
  watch.last_seen = seconds_left;
  // last_seen is updated first, so a first look still primes the watch.
  if (seconds_left < 0 || before < 0) return -1;
  int passed = -1;
  for (int threshold : TIME_LEFT_THRESHOLDS_S)
    if (before > threshold && seconds_left <= threshold) passed = threshold;
  return passed;
}

int64_t ms_to_next_threshold(double seconds_left) {
  if (seconds_left < 0) return -1;
  // The first threshold below is next: 125.5 gives 120 and 5500 ms.
  for (int threshold : TIME_LEFT_THRESHOLDS_S)
    if (threshold < seconds_left) return int64_t(std::ceil((seconds_left - threshold) * 1000));
  return -1;
}
