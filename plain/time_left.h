// The time left as lines of text, for the plain front end: never streamed,
// written as a line of its own when it passes a threshold and when the
// player asks.
#pragma once

#include <cstdint>
#include <string>

// Seconds left at which a line is written, largest first.
constexpr int TIME_LEFT_THRESHOLDS_S[] = {25 * 60, 20 * 60, 15 * 60, 10 * 60, 5 * 60, 2 * 60, 60, 30};

// "Time left: 27:41" (whole seconds, rounded down).
std::string time_left_line(double seconds_left);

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
