/*
 * Lays out one float in a digit field by exact arithmetic on an unsigned big integer of 32-bit
 * limbs, least significant first. The float is split into an integer mantissa and a power of two.
 * The mantissa is multiplied by 10^decimals and shifted by that power, rounding on the first bit
 * dropped. The result is turned into decimal digits and split at the point, then placed in the
 * field. trim, multiply_small, shift_left and add_one change their argument in place; shift_right
 * and decimal return a new value.
 */
#include "tests/support/decimal_oracle.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Unsigned big integer, 32-bit limbs, least significant first.
using Big = std::vector<uint32_t>;

// Zero ends as an empty vector, which decimal turns into "".
void trim(Big& n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
}

void multiply_small(Big& n, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : n) {
    // This cannot overflow: (2^32-1)^2 + (2^32-1) is below 2^64.
    const uint64_t product = uint64_t(limb) * factor + carry;
    limb = uint32_t(product);
    carry = product >> 32;
  }
  if (carry != 0) n.push_back(uint32_t(carry));
}

void shift_left(Big& n, int bits) {
  if (n.empty()) return;
  // Whole limbs of zeros are added at the low end first; the loop below then moves the remaining 0
  // to 31 bits.
  n.insert(n.begin(), size_t(bits / 32), 0u);
  if (bits % 32 == 0) return;
  uint32_t carry = 0;
  for (uint32_t& limb : n) {
    // The bits that cross into the next limb; only reached when bits % 32 is nonzero, since
    // shifting a 32-bit value by 32 is undefined.
    const uint32_t next = limb >> (32 - bits % 32);
    limb = (limb << (bits % 32)) | carry;
    carry = next;
  }
  if (carry != 0) n.push_back(carry);
}

bool bit_set(const Big& n, int bit) {
  const size_t limb = size_t(bit / 32);
  // Bits above the top limb read as zero.
  return limb < n.size() && ((n[limb] >> (bit % 32)) & 1u) != 0;
}

Big shift_right(const Big& n, int bits) {
  const size_t drop = size_t(bits / 32);
  if (drop >= n.size()) return {};
  Big result(n.begin() + std::ptrdiff_t(drop), n.end());
  if (bits % 32 != 0) {
    for (size_t i = 0; i < result.size(); ++i) {
      // The low bits of the next limb fill the top of this one; the last limb takes zeros.
      const uint32_t high = i + 1 < result.size() ? result[i + 1] << (32 - bits % 32) : 0u;
      result[i] = (result[i] >> (bits % 32)) | high;
    }
  }
  trim(result);
  return result;
}

void add_one(Big& n) {
  for (uint32_t& limb : n)
    if (++limb != 0) return;
  n.push_back(1);
}

// Decimal digits of n, most significant first; "" for zero.
std::string decimal(Big n) {
  std::string digits;
  trim(n);
  while (!n.empty()) {
    uint64_t remainder = 0;
    for (size_t i = n.size(); i-- > 0;) {
      // Long division by 10 from the top limb; remainder is below 10, so current stays below 10 x
      // 2^32.
      const uint64_t current = (remainder << 32) | n[i];
      n[i] = uint32_t(current / 10);
      remainder = current % 10;
    }
    digits.insert(digits.begin(), char('0' + int(remainder)));
    trim(n);
  }
  return digits;
}

}  // namespace

std::string exact_field_text(float value, int integer_positions, int decimals, bool point) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int exponent_bits = int((bits >> 23) & 0xFF);
  // Normal floats get the hidden leading bit; subnormals (exponent bits 0) do not.
  const uint32_t mantissa = exponent_bits != 0 ? ((bits & 0x7FFFFF) | 0x800000) : (bits & 0x7FFFFF);
  // 150 is the bias 127 plus the 23 mantissa bits. For 1.0f the mantissa is 0x800000 and the
  // exponent -23, giving 2^23 x 2^-23 = 1.
  const int exponent = exponent_bits != 0 ? exponent_bits - 150 : -149;

  // scaled = round(|value| * 10^decimals): mantissa * 10^decimals * 2^exponent.
  Big scaled{mantissa};
  trim(scaled);
  for (int i = 0; i < decimals; ++i) multiply_small(scaled, 10);
  if (exponent >= 0) {
    shift_left(scaled, exponent);
  } else {
    // The highest dropped bit is worth one half, so ties round up in magnitude. For 2.5 with 0
    // decimals: 0xA00000 >> 22 gives 2, bit 21 is set, so the result is 3.
    const bool half_or_more = bit_set(scaled, -exponent - 1);
    scaled = shift_right(scaled, -exponent);
    if (half_or_more) add_one(scaled);
  }

  std::string all = decimal(scaled);
  // Pads so the fraction has exactly `decimals` digits. 0.05 with 2 decimals scales to 5, which
  // becomes "05".
  if (int(all.size()) < decimals) all.insert(0, size_t(decimals) - all.size(), '0');
  std::string digits = all.substr(0, all.size() - size_t(decimals));  // before the point
  const std::string fraction = all.substr(all.size() - size_t(decimals));
  const size_t first = digits.find_first_not_of('0');
  // An all-zero integer part becomes "".
  digits = first == std::string::npos ? "" : digits.substr(first);

  // -0.0f is not below 0, so it gets no sign.
  const bool negative = value < 0;
  // A minus sign takes one of the integer positions.
  const int available = integer_positions - (negative ? 1 : 0);
  std::string text;
  if (int(digits.size()) > available) {
    // Too wide: the "%" marker, then the sign and all digits, with no fill.
    text = "%" + std::string(negative ? "-" : "") + digits;
  } else {
    int fill = available - int(digits.size());
    // A zero integer part shows as "0" only when a position is free. For 0.05, 2 positions and 2
    // decimals this gives " 0" and then " 0.05".
    if (digits.empty() && fill > 0) {
      digits = "0";
      --fill;
    }
    text = std::string(size_t(fill), ' ') + (negative ? "-" : "") + digits;
  }
  // With 0 decimals the fraction is "", leaving a trailing ".".
  if (point) text += "." + fraction;
  return text;
}
