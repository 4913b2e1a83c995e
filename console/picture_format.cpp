// Numbers to text through a picture of literal characters and # fields.
//
// The value is first written out as its exact decimal expansion (a float is
// m * 2^e, so m * 5^-e gives the digits of a negative e exactly, at most a
// little over a hundred of them). Rounding works on those digits, half away
// from zero, so 0.0625 shows as 0.063 while 2.0005, which is really
// 2.000499..., shows as 2.000.
#include "console/picture_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors.h"

namespace {

constexpr int32_t ILLEGAL_FUNCTION_CALL = 5;
constexpr int MAX_DIGITS = 260;

// Significant digits (most significant first) and how many of them stand
// before the decimal point. Digits past `count` are zeros, and so are the
// digits "before" the first one when integer_digits is zero or negative.
struct Expansion {
  uint8_t digits[MAX_DIGITS];
  int count;
  int integer_digits;
  bool negative;
  bool zero;

  uint8_t digit(int64_t t) const { return t >= 0 && t < count ? digits[t] : 0; }
};

Expansion expand(float value) {
  Expansion x{};
  // The builtin std::bit_cast is made of; not every C++ library has the latter.
  const uint32_t bits = __builtin_bit_cast(uint32_t, value);
  const uint32_t exponent_bits = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  const uint32_t mantissa = exponent_bits == 0 ? fraction : (fraction | 0x800000);
  const int exponent = exponent_bits == 0 ? -149 : int(exponent_bits) - 150;
  x.negative = value < 0;
  if (mantissa == 0) {
    x.zero = true;
    x.digits[0] = 0;
    x.count = 1;
    x.integer_digits = 1;
    return x;
  }
  // Little-endian decimal digits of the mantissa, then times 2^e or 5^-e.
  uint8_t number[MAX_DIGITS];
  int length = 0;
  for (uint32_t m = mantissa; m != 0; m /= 10) number[length++] = uint8_t(m % 10);
  // Several factors of 2 or 5 at a time; the carry fits in 64 bits.
  const uint64_t base = exponent >= 0 ? 2 : 5;
  const int chunk = exponent >= 0 ? 30 : 13;
  for (int remaining = std::abs(exponent); remaining > 0; remaining -= chunk) {
    uint64_t factor = 1;
    for (int i = 0; i < std::min(remaining, chunk); ++i) factor *= base;
    uint64_t carry = 0;
    for (int i = 0; i < length; ++i) {
      uint64_t product = number[i] * factor + carry;
      number[i] = uint8_t(product % 10);
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) number[length++] = uint8_t(carry % 10);
  }
  x.count = length;
  for (int i = 0; i < length; ++i) x.digits[i] = number[length - 1 - i];
  x.integer_digits = exponent >= 0 ? length : length + exponent;
  return x;
}

struct Field {
  int32_t start = 0, end = 0;  // [start, end) in the picture
  int integer_positions = 0;
  int decimal_positions = 0;
  bool point = false;
};

bool field_at(const uint8_t* picture, int32_t length, int32_t p, Field& field) {
  const bool starts = picture[p] == '#' || (picture[p] == '.' && p + 1 < length && picture[p + 1] == '#');
  if (!starts) return false;
  field = Field{};
  field.start = p;
  int32_t q = p;
  while (q < length && picture[q] == '#') ++field.integer_positions, ++q;
  if (q < length && picture[q] == '.') {
    field.point = true;
    ++q;
    while (q < length && picture[q] == '#') ++field.decimal_positions, ++q;
  }
  field.end = q;
  return true;
}

// The text of one value in one field, laid out but not yet written.
struct Layout {
  const Expansion* x;
  bool overflow;
  int fill;
  bool lead_zero;
  int integer_digits;  // shown before the point
  int first_decimal;   // digit index of the first decimal position
  int decimals;
  bool point;

  int length() const {
    return int(overflow) + fill + int(x->negative) + int(lead_zero) + integer_digits + int(point) + decimals;
  }

  void write(uint8_t* out) const {
    if (overflow) *out++ = '%';
    for (int i = 0; i < fill; ++i) *out++ = ' ';
    if (x->negative) *out++ = '-';
    if (lead_zero) *out++ = '0';
    for (int t = 0; t < integer_digits; ++t) *out++ = uint8_t('0' + x->digit(t));
    if (point) *out++ = '.';
    for (int j = 0; j < decimals; ++j) *out++ = uint8_t('0' + x->digit(int64_t(first_decimal) + j));
  }
};

Layout lay_out(const Expansion& x, const Field& field) {
  Layout layout{};
  layout.x = &x;
  int integer_positions = field.integer_positions - (x.negative ? 1 : 0);
  int n = x.integer_digits;
  if (field.integer_positions == 0 && x.zero) n = 0;
  layout.first_decimal = n;  // before the point the digits of index < n
  if (n < 0) n = 0;
  if (integer_positions < n) {
    integer_positions = n;
    layout.overflow = true;
  }
  layout.fill = integer_positions - n;
  if (n == 0 && layout.fill > 0) {
    --layout.fill;
    layout.lead_zero = true;
  }
  layout.integer_digits = n;
  layout.point = field.point;
  layout.decimals = field.decimal_positions;
  return layout;
}

// x rounded up at the digit that follows the last shown one.
Expansion round_up(const Expansion& x, int64_t first_hidden) {
  Expansion rounded{};
  rounded.negative = x.negative;
  if (first_hidden <= 0) {
    // Every shown digit was a leading zero: the result is one unit of the
    // last shown position.
    rounded.digits[0] = 1;
    rounded.count = 1;
    rounded.integer_digits = int(x.integer_digits - first_hidden + 1);
    return rounded;
  }
  const int keep = int(first_hidden);
  for (int t = 0; t < keep; ++t) rounded.digits[t + 1] = x.digit(t);
  int t = keep;
  while (t >= 1 && rounded.digits[t] == 9) rounded.digits[t--] = 0;
  if (t >= 1) {
    ++rounded.digits[t];
    std::memmove(rounded.digits, rounded.digits + 1, size_t(keep));
    rounded.count = keep;
    rounded.integer_digits = x.integer_digits;
  } else {
    rounded.digits[0] = 1;  // a carry out of the first digit
    rounded.count = keep + 1;
    rounded.integer_digits = x.integer_digits + 1;
  }
  return rounded;
}

// Appends `literal_length` picture bytes from `from`, then `field_text`, to
// the output. The picture's bytes are read only after the new text has its
// room, since making room may move pool texts.
void append(StringValue* output, const StringValue* picture, int32_t from, int32_t literal_length,
            const Layout* field_text) {
  const int32_t total = literal_length + (field_text ? field_text->length() : 0);
  if (total == 0) return;
  StringValue* piece = new_string(uint32_t(total), true);
  if (literal_length > 0) std::memcpy(piece->bytes, picture->bytes + from, size_t(literal_length));
  if (field_text) field_text->write(piece->bytes + literal_length);
  assign_string(output, concat_strings(output, piece));
}

}  // namespace

int32_t format_with_picture(StringValue* picture, int32_t position, float value, StringValue* output) {
  if (error_pending()) return 0;
  const int32_t length = picture->length;
  if (position < 0 || position >= length) position = 0;

  // Literal characters up to the next field, wrapping to the start once.
  int32_t literal_start = position;
  int32_t p = position;
  bool wrapped = position == 0;
  Field field;
  while (true) {
    if (p >= length) {
      append(output, picture, literal_start, p - literal_start, nullptr);
      if (wrapped) {
        raise_error(ILLEGAL_FUNCTION_CALL);
        return 0;
      }
      wrapped = true;
      p = literal_start = 0;
      continue;
    }
    if (field_at(picture->bytes, length, p, field)) break;
    ++p;
  }

  if (!std::isfinite(value)) {
    append(output, picture, literal_start, p - literal_start, nullptr);
    raise_error(ILLEGAL_FUNCTION_CALL);
    return 0;
  }

  const Expansion x = expand(value);
  Layout layout = lay_out(x, field);
  Expansion rounded;
  const int64_t first_hidden = int64_t(layout.first_decimal) + layout.decimals;
  if (x.digit(first_hidden) >= 5) {
    rounded = round_up(x, first_hidden);
    layout = lay_out(rounded, field);
  }
  append(output, picture, literal_start, p - literal_start, &layout);

  // Literal characters after the field, up to the next field or the end.
  int32_t next = field.end;
  Field following;
  while (next < length && !field_at(picture->bytes, length, next, following)) ++next;
  append(output, picture, field.end, next - field.end, nullptr);
  return next < length ? next : 0;
}
