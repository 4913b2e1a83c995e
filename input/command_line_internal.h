// The countdown behind command_line.h. Private to input/ and its tests.
#pragma once

#include <atomic>

// The deadline of the countdown, on the clock of seconds_since_start_day;
// below zero while none runs. Written by the story thread, read by the front
// end's.
extern std::atomic<double> countdown_deadline;
