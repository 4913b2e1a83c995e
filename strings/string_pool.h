// The text pool's bookkeeping, private to strings/string_value.cpp, its tests
// and the benchmark.
#pragma once

#include <cstdint>
#include <string>

struct StringPoolInfo {
  uint32_t size;        // bytes in the text buffer
  uint32_t fill_point;  // offset of the next free byte
  uint32_t live_slots;  // slots in use on the live list, empty ones included
  uint32_t live_texts;  // values that own pool text
};
StringPoolInfo string_pool_info();

// The first broken rule of the pool's bookkeeping (live list in address
// order and inside the buffer, fill point past the last live text, list slots
// naming their values, recycled records on no list), or empty when all hold.
std::string string_pool_fault();
