// The time left in words, for the front ends that tell it rather than show
// the countdown (plain lines, speech): never streamed, said when it passes a
// threshold and when the player asks. Words, not "27:41", which speech
// reads as numbers.
#pragma once

#include <cstdint>
#include <string>

// Seconds left at which it is said, largest first.
constexpr int TIME_LEFT_THRESHOLDS_S[] = {25 * 60, 20 * 60, 15 * 60, 10 * 60, 5 * 60, 2 * 60, 60, 30};

// "27 minutes 41 seconds", "1 minute", "0 seconds" (whole seconds, rounded
// down).
std::string time_in_words(double seconds);

// "Time left: 27 minutes 41 seconds".
std::string time_left_line(double seconds_left);

// A threshold passed: "5 minutes left", "30 seconds left".
std::string threshold_line(int threshold_s);

// The time left at the last look; below zero while no countdown runs.
struct ThresholdWatch {
  double last_seen = -1;
};

// The threshold passed since the last look, or -1. When several passed (a
// long pause), only the last of them: the time left now is what counts.
// A countdown first seen passes none.
int threshold_passed(ThresholdWatch& watch, double seconds_left);

// Milliseconds until the next threshold is passed, or -1 when none lies
// ahead (or no countdown runs).
int64_t ms_to_next_threshold(double seconds_left);
