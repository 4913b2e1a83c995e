// The front end the tests run with: it draws nothing, records the message
// boxes it is asked to show and answers them, counts the frames it is told
// of and the full-screen steps, and reports the key states a test sets.
// Every test program starts with it in front_end (tests/support/test_main).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/front_end.h"

FrontEnd fake_front_end();

// Lock toggles and key-down states the fake reports.
void fake_set_key_down(StateKey key, bool down);
void fake_set_lock_on(StateKey key, bool on);

// Message boxes reaching the front end are recorded and answered with this
// result.
struct RecordedBox {
  std::string text, caption;
  MessageBoxStyle style;
};
void fake_set_message_box_answer(MessageBoxResult answer);
std::vector<RecordedBox> fake_message_boxes();

uint64_t fake_frame_ready_count();       // calls of frame_ready
std::vector<uint64_t> fake_frame_ready_times();  // the clock at the first 64 calls of frame_ready
uint64_t fake_full_screen_step_count();  // calls of step_full_screen
