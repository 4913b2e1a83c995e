// The time base behind polling.h. Private to input/ and its tests. Story
// thread only, set by init_timer_base.
#pragma once

#include <cstdint>

#include "input/polling.h"

extern uint32_t base_clock;   // the millisecond clock at the start-up second
extern uint32_t base_day_ms;  // the time of day then, in ms
extern double last_pass_ms;   // limit_rate's last pass
