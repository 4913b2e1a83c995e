// Reading the key stores from a test, as the story thread would.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

using KeyEntry = std::pair<int, int>;  // character byte, scan byte

// Every entry waiting in the key buffer, oldest first (consumed).
std::vector<KeyEntry> take_key_entries();

// Every event waiting in the key event queue, oldest first (consumed).
std::vector<int32_t> take_key_events();
