// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "strings/string_value.h"
StringValue* new_string(uint32_t, bool) { NOT_BUILT; }
StringValue* string_literal(const uint8_t*, int32_t) { NOT_BUILT; }
StringValue* string_literal(std::string_view) { NOT_BUILT; }
StringValue* mark_temporary(StringValue*) { NOT_BUILT; }
void release_string(StringValue*) { NOT_BUILT; }
void release_temporaries(uint32_t) { NOT_BUILT; }
uint32_t temporaries_mark() { NOT_BUILT; }
StringValue* assign_string(StringValue*, StringValue*) { NOT_BUILT; }
StringValue* concat_strings(StringValue*, StringValue*) { NOT_BUILT; }
StringValue* to_upper(StringValue*) { NOT_BUILT; }
StringValue* char_to_string(int32_t) { NOT_BUILT; }
StringValue* left_part(StringValue*, int32_t) { NOT_BUILT; }
StringValue* spaces(int32_t) { NOT_BUILT; }
StringValue* trim_left(StringValue*) { NOT_BUILT; }
StringValue* trim_right(StringValue*) { NOT_BUILT; }
int32_t strings_equal(StringValue*, StringValue*) { NOT_BUILT; }
int32_t strings_differ(StringValue*, StringValue*) { NOT_BUILT; }
int32_t find_substring(int32_t, StringValue*, StringValue*, bool) { NOT_BUILT; }
std::string to_std_string(const StringValue*) { NOT_BUILT; }
