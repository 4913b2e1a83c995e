// Numbers to text through a picture such as " ###:##.###", working on the
// exact decimal expansion of the single-precision value.
#pragma once

#include <cstdint>

#include "strings/string_value.h"

// Formats `value` into the next digit field of `picture` from `position`,
// appends the text to `output` (which must be a variable, not a temporary)
// and returns the position of the following field, or 0 when the picture
// was used up.
int32_t format_with_picture(StringValue* picture, int32_t position, float value, StringValue* output);
