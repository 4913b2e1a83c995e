// The key layer in tests: a fresh start, and reading the key stores as the
// story thread would.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

using KeyEntry = std::pair<int, int>;  // character byte, scan byte

// The key layer as at start-up, with the fake front end reporting the keys
// in `keys_down` down and the locks in `locks_on` on (a bit per StateKey):
// nothing held, no Pause or stop; then init_keyboard.
void reset_key_layer(uint32_t keys_down = 0, uint32_t locks_on = 0);

// Every entry waiting in the key buffer, oldest first (consumed).
std::vector<KeyEntry> take_key_entries();

// Every event waiting in the key event queue, oldest first (consumed).
std::vector<int32_t> take_key_events();
