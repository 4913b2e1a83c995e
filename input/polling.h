// The story thread's side of the keyboard and its sense of time.
#pragma once

#include <cstdint>
#include <optional>

#include "core/front_end.h"
#include "strings/string_value.h"

constexpr uint32_t DAY_MS = 86400000;

StringValue* read_key();   // temporary of 0, 1 or 2 bytes
int32_t read_key_event();  // 0 when none waits
uint32_t key_events_waiting();
double timer_seconds(std::optional<double> accuracy = std::nullopt);
void limit_rate(double passes_per_second);

// timer_seconds(0.001) that goes on counting past midnight (86,400 and more)
// instead of falling back to 0: for deadlines, whose time left must not
// jump when the day changes.
double seconds_since_start_day();
void init_timer_base();

// The story thread's key waits sleep instead of polling without end: take a
// mark before a poll and, when the poll found nothing, sleep with
// wait_for_input_after(mark) until a key event has come or an event waits for
// the statement hook (both since the mark), or timeout_ms passed
// (WAIT_UNTIL_WOKEN: never). The first call of a wait tells of it as
// announce_input_wait does.
uint32_t input_mark();
void wait_for_input_after(uint32_t mark, uint32_t timeout_ms);

// Story thread, when the page is complete and the game starts to wait for
// the player: notes the page in the transcript and tells the front end
// (FrontEnd::input_wanted), the page first put in the newest frame.
void announce_input_wait(InputWait wait);
// Any thread, after it stored a key event or set event_pending: ends those waits.
void wake_input_waits();
