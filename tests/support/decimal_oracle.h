// An independent oracle for number pictures: the text one finite float gives
// in one digit field, worked out by rounding |value| x 10^decimals half away
// from zero in plain big-integer arithmetic on the float's mantissa and
// exponent, then laying out the field (overflow marker, fill, sign, leading
// zero, point). It shares no code with the formatter, which works on decimal
// digit strings.
#pragma once

#include <string>

std::string exact_field_text(float value, int integer_positions, int decimals, bool point);
