// Number pictures: arbitrary picture texts, start positions and float bit
// patterns (NaN, infinities, subnormals, the largest values, negative zero),
// one or two values into the same output as the countdown does. The picture
// sits in a heap block of exactly its length, so a read past it is caught.
// For every finite value the field's text must equal the exact-decimal
// oracle, the literals around it must be copied, and the returned position
// must be where the next field begins (0 when the picture ran out);
// non-finite values and pictures without a field raise error 5 after
// copying the literals before the field.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "console/picture_format.h"
#include "core/errors.h"
#include "core/errors_internal.h"
#include "core/runtime_state.h"
#include "strings/string_pool.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/decimal_oracle.h"

namespace {

constexpr size_t MAX_PICTURE = 160;

struct Field {
  int32_t start = 0, end = 0;
  int integer_positions = 0, decimals = 0;
  bool point = false;
};

// A field begins at a # or at a point followed by a #: integer #s, then an
// optional point and its decimal #s.
bool field_at(const std::string& picture, int32_t p, Field& field) {
  const int32_t length = int32_t(picture.size());
  if (!(picture[size_t(p)] == '#' || (picture[size_t(p)] == '.' && p + 1 < length && picture[size_t(p) + 1] == '#')))
    return false;
  field = Field{};
  field.start = p;
  while (p < length && picture[size_t(p)] == '#') ++field.integer_positions, ++p;
  if (p < length && picture[size_t(p)] == '.') {
    field.point = true;
    ++p;
    while (p < length && picture[size_t(p)] == '#') ++field.decimals, ++p;
  }
  field.end = p;
  return true;
}

struct Expected {
  std::string text;
  int32_t next = 0;
  bool error = false;
};

Expected expected_result(const std::string& picture, int32_t position, float value) {
  Expected expected;
  const int32_t length = int32_t(picture.size());
  if (position < 0 || position >= length) position = 0;
  // Literals up to the first field at or after the position; at the end the
  // scan goes on from the start once, through the whole picture.
  Field field;
  bool found = false;
  for (int32_t from : {position, 0}) {
    for (int32_t p = from; p < length && !found; ++p) {
      found = field_at(picture, p, field);
      if (!found) expected.text += picture[size_t(p)];
    }
    if (found || position == 0) break;
  }
  if (!found) {
    expected.error = true;
    return expected;
  }
  if (!std::isfinite(value)) {
    expected.error = true;
    return expected;
  }
  expected.text += exact_field_text(value, field.integer_positions, field.decimals, field.point);
  int32_t q = field.end;
  Field following;
  while (q < length && !field_at(picture, q, following)) expected.text += picture[size_t(q++)];
  expected.next = q < length ? q : 0;
  return expected;
}

float value_from(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>());                // any bit pattern
    case 1: return float(in.ConsumeIntegralInRange<int32_t>(-100000, 100000)) / 16.0f;  // halves and quarters
    case 2: return float(in.ConsumeIntegralInRange<int32_t>(-2000000, 2000000)) / 1000.0f;
    default: return std::ldexp(float(in.ConsumeIntegral<int16_t>()), in.ConsumeIntegralInRange<int>(-160, 130));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  error_state.pending_error.store(0);
  const uint32_t mark = temporaries_mark();

  const std::string prefix = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 8));
  const int32_t position = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 40);
  const float first = value_from(in);
  const float second = value_from(in);
  const bool two_values = in.ConsumeBool();
  const std::string picture = in.ConsumeBytesAsString(std::min(in.remaining_bytes(), MAX_PICTURE));

  // Exactly the picture's bytes on the heap: a read past its end is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[picture.size()]);
  if (!picture.empty()) std::memcpy(bytes.get(), picture.data(), picture.size());
  StringValue* picture_value = string_literal(bytes.get(), int32_t(picture.size()));
  StringValue* output = new_string(0, false);
  assign_string(output, string_literal(prefix));

  std::string text = prefix;
  int32_t at = position;
  for (int round = 0; round < (two_values ? 2 : 1); ++round) {
    const float value = round == 0 ? first : second;
    const Expected expected = expected_result(picture, at, value);
    const int32_t next = format_with_picture(picture_value, at, value, output);
    text += expected.text;
    const std::string got = to_std_string(output);
    const std::string call = fuzz_quote(picture) + " at " + std::to_string(at) + " with " +
                             std::to_string(std::bit_cast<uint32_t>(value)) + " (" + std::to_string(value) + ")";
    FUZZ_CHECK(got == text, call + " gave " + fuzz_quote(got) + ", expected " + fuzz_quote(text));
    FUZZ_CHECK(error_state.pending_error.load() == (expected.error ? 5u : 0u),
               call + " left error " + std::to_string(error_state.pending_error.load()));
    FUZZ_CHECK(next == expected.next,
               call + " returned " + std::to_string(next) + ", expected " + std::to_string(expected.next));
    if (expected.error) break;
    at = next;
  }
  const std::string fault = string_pool_fault();
  FUZZ_CHECK(fault.empty(), "pool: " + fault);

  error_state.pending_error.store(0);
  runtime_state.event_pending.store(0);
  release_string(output);
  release_temporaries(mark);
  return 0;
}
