// Counted byte strings with value semantics.
//
// Results of operations are temporaries, listed on the temporary list and
// released in bulk at the end of each statement (release_temporaries with the
// routine's mark). Text lives in one growing pool; releasing texts in reverse
// order of creation gives their space back at once, so a steady-state
// statement allocates nothing on the heap. Story thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct StringValue {
  uint8_t* bytes = nullptr;  // no terminator; any byte value
  int32_t length = 0;
  uint8_t is_temporary = 0;
  uint32_t temp_slot = 0;   // 0: not on the temporary list
  uint32_t pool_slot = 0;   // slot on the pool's live list when it owns pool text
  uint8_t is_borrowed = 0;  // bytes point at constant text
};

constexpr uint32_t POOL_INITIAL_SIZE = 1048576;
constexpr uint32_t POOL_SLACK = 32;

// ---- Storage ----------------------------------------------------------------
StringValue* new_string(uint32_t length, bool temporary);
StringValue* string_literal(const uint8_t* bytes, int32_t length);
StringValue* string_literal(std::string_view text);  // over constant text that outlives the statement
StringValue* mark_temporary(StringValue* value);
void release_string(StringValue* value);
void release_temporaries(uint32_t mark);
uint32_t temporaries_mark();  // temp_count now
StringValue* assign_string(StringValue* destination, StringValue* source);

// ---- Text operations ----------------------------------------------------------
StringValue* concat_strings(StringValue* left, StringValue* right);
StringValue* to_upper(StringValue* value);
StringValue* char_to_string(int32_t code);
StringValue* left_part(StringValue* value, int32_t count);
StringValue* spaces(int32_t count);
StringValue* trim_left(StringValue* value);
StringValue* trim_right(StringValue* value);
int32_t strings_equal(StringValue* a, StringValue* b);   // -1 true, 0 false
int32_t strings_differ(StringValue* a, StringValue* b);  // -1 true, 0 false
int32_t find_substring(int32_t start, StringValue* haystack, StringValue* needle, bool start_given);

// The bytes of a value as a std::string (tests and diagnostics).
std::string to_std_string(const StringValue* value);
