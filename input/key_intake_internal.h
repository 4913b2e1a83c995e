// The key stores behind key_intake.h and polling.h. Private to input/ and
// its tests: other folders hand keys over through the contract's calls and
// read them through polling.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "input/key_intake.h"

extern KeyBuffer key_buffer;
extern KeyEventQueue key_event_queue;
extern std::vector<int32_t> held_keys;           // guarded by the intake lock
extern std::atomic<uint8_t> keyboard_status[3];  // offsets 0x17, 0x18, 0x96
