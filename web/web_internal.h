// Between the web front end's files: what the page's calls (web_page.cpp)
// ask of the web thread (web.cpp), and the key state the runtime reads.
#pragma once

#include <cstdint>
#include <string>

#include "core/key_codes.h"

// Browser's thread: the web thread is asked to say the time left, the last
// reply again; the dialog was answered; the page took the pixels it was
// handed.
void web_ask_time_left();
void web_ask_again();
void web_answer_box(int32_t result);
void web_pixels_taken();

// FrontEnd::key_down and FrontEnd::locks_on: the state the page's key
// events left (any thread).
bool web_state_key_down(StateKey key);
uint32_t web_locks_on();
