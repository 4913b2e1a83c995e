/*
 * Tests format_with_picture, which writes one float into a string variable by a picture of '#'
 * digit positions, an optional point and literal characters, and returns where in the picture the
 * next value's field begins. Literals are copied up to the field and after it, up to the next
 * field or the picture's end. Numbers are right-aligned and rounded half away from zero, and a
 * number too wide for its field comes out in full after a '%'. A picture without a field, or a
 * value that is not finite, leaves error 5 pending, and while it is pending nothing more is
 * written. The sweep checks the output against exact_field_text from the decimal oracle.
 */
#include "console/picture_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/errors_internal.h"
#include "strings/string_pool.h"
#include "tests/support/decimal_oracle.h"

namespace {

// A literal space, a three-position field, a literal ':' and a field of two integer positions and
// three decimals: minutes and then seconds fill it, 11 characters in all.
constexpr std::string_view COUNTDOWN = " ###:##.###";

struct Formatted {
  std::string text;
  int32_t position;
};

// Formats one value at `position` into a fresh output variable.
Formatted format(std::string_view picture, float value, int32_t position = 0) {
  // A fresh output for each call, so texts from earlier cases never build up in it.
  StringValue* output = new_string(0, false);
  int32_t next = format_with_picture(string_literal(picture), position, value, output);
  Formatted result{to_std_string(output), next};
  release_string(output);
  return result;
}

std::string countdown(float minutes, float seconds) {
  StringValue* output = new_string(0, false);
  StringValue* picture = string_literal(COUNTDOWN);
  // The returned position is where the seconds field starts, so the second call carries on in the
  // same picture.
  int32_t position = format_with_picture(picture, 0, minutes, output);
  if (!error_pending()) format_with_picture(picture, position, seconds, output);
  return to_std_string(output);
}

// Each field is rounded on its own, so 59.9996 seconds becomes "60.000" and the carry never
// reaches the minutes.
TEST(PictureFormatTest, CountdownExamples) {
  struct Case {
    float minutes, seconds;
    std::string text;
  } cases[] = {
      {29, 59.5f, "  29:59.500"},   {0, 5.25f, "   0: 5.250"},    {30, 0, "  30: 0.000"},
      {1, 0.02f, "   1: 0.020"},  // 0.0199999995... rounds up
      {0, 59.9996f, "   0:60.000"}, {0, 59.9994f, "   0:59.999"}, {12, 9.0625f, "  12: 9.063"},
  };
  for (const Case& c : cases) {
    std::string text = countdown(c.minutes, c.seconds);
    EXPECT_EQ(text, c.text) << c.minutes << " min " << c.seconds << " s";
    // Minutes under 1000 and seconds under 100 always fill exactly the 11 characters of the
    // picture.
    EXPECT_EQ(text.size(), 11u);
  }
}

// A number too wide comes out whole after a '%': -15.5 needs a sign and two digits in two
// positions, and 99.9996 rounds to 100.000, one digit more than fits.
TEST(PictureFormatTest, ValuesInOneField) {
  struct Case {
    std::string_view picture;
    float value;
    std::string text;
  } cases[] = {
      {"##.###", 0, " 0.000"},
      {"##.###", 0.5f, " 0.500"},
      {"##.###", 100, "%100.000"},
      {"##.###", -15.5f, "%-15.500"},  // the sign takes an integer position
      {"##.###", -0.4f, "-0.400"},
      {"##.###", -5, "-5.000"},
      {"##.###", 2.0005f, " 2.000"},     // really 2.000499...
      {"##.###", 0.0625f, " 0.063"},     // an exact half rounds up
      {"##.###", -0.0625f, "-0.063"},    // away from zero
      {"##.###", 99.9996f, "%100.000"},  // the carry makes a new digit
      {"##.###", 0.0004f, " 0.000"},
      {"##.###", 0.0005f, " 0.001"},  // 0.000500000023...
      {"##.###", 1e-30f, " 0.000"},
      {"###", 1000, "%1000"},
      {"###", 29, " 29"},
      {"###", 0.5f, "  1"},
      {"###", 0.49f, "  0"},
      {"###", -0.5f, " -1"},
      {"#", 0, "0"},
      {"#", -3, "%-3"},
      {".##", 0, ".00"},  // no integer position: no 0 before the point
      {".##", 0.25f, ".25"},
      {".##", 0.996f, "%1.00"},
      {"#.", 7.5f, "8."},
      {"####", std::numeric_limits<float>::max(), "%340282346638528859811704183484516925440"},
      {"#.##########", 0.1f, "0.1000000015"},
      {"##.#", 1e-45f, " 0.0"},  // the smallest subnormal
  };
  for (const Case& c : cases) {
    Formatted result = format(c.picture, c.value);
    EXPECT_EQ(result.text, c.text) << '"' << c.picture << "\" " << c.value;
    // The picture ends right after its only field, so the next value would start at the picture's
    // first character.
    EXPECT_EQ(result.position, 0);
    EXPECT_EQ(error_state.pending_error.load(), 0u);
  }
}

// The first call copies " ", writes "  7", copies ":" and stops at the seconds field, index 5. The
// second call writes " 3.500", reaches the end and returns 0.
TEST(PictureFormatTest, LiteralsFieldsAndTheReturnedPosition) {
  StringValue* output = new_string(0, false);
  StringValue* picture = string_literal(COUNTDOWN);
  EXPECT_EQ(format_with_picture(picture, 0, 7, output), 5);
  EXPECT_EQ(to_std_string(output), "   7:");
  EXPECT_EQ(format_with_picture(picture, 5, 3.5f, output), 0);
  EXPECT_EQ(to_std_string(output), "   7: 3.500");
  // A third value starts again at the first character: its space comes first.
  EXPECT_EQ(format_with_picture(picture, 0, 12, output), 5);
  EXPECT_EQ(to_std_string(output), "   7: 3.500  12:");

  struct Case {
    std::string_view picture;
    int32_t position;
    std::string text;
    int32_t next;
  } cases[] = {
      {"a#b#c", 0, "a5b", 3},  {"a#b#c", 3, "5c", 0},
      {"x. #", 0, "x. 5", 0},  // a point with no # next to it is literal
      {"#.#.#", 0, "5.0", 3},  // one point per field; ".#" starts the next
      {"#x", 1, "x5x", 0},     // the end wraps to the start
      {"[##]", 99, "[ 5]", 0},
  };
  // A position past the end, such as 99 in "[##]", starts at the first character.
  for (const Case& c : cases) {
    Formatted result = format(c.picture, 5, c.position);
    EXPECT_EQ(result.text, c.text) << '"' << c.picture << "\" at " << c.position;
    EXPECT_EQ(result.position, c.next) << '"' << c.picture << "\" at " << c.position;
  }
}

// None of these has a '#': in "1.5" the digits are literal, and in ". ." neither point has a '#'
// next to it.
TEST(PictureFormatTest, PictureWithoutAFieldIsAnError) {
  for (std::string_view picture : {"abc", "", "1.5", ". ."}) {
    error_state.pending_error.store(0);
    Formatted result = format(picture, 1);
    EXPECT_EQ(error_state.pending_error.load(), 5u) << '"' << picture << '"';
    // The whole picture is copied once while the search for a field goes on, and only then is the
    // error raised.
    EXPECT_EQ(result.text, std::string(picture)) << "the literals copied so far stay";
    EXPECT_EQ(result.position, 0);
  }
}

TEST(PictureFormatTest, NonFiniteValuesAreAnError) {
  for (float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    error_state.pending_error.store(0);
    // The error is raised at the minutes field, so the second call in countdown is skipped.
    std::string text = countdown(value, 1);
    EXPECT_EQ(error_state.pending_error.load(), 5u) << value;
    EXPECT_EQ(text, " ") << "only the literal before the field";
  }
  error_state.pending_error.store(0);
  // The minutes field and its ':' are already written before the seconds fail.
  std::string text = countdown(3, std::numeric_limits<float>::infinity());
  EXPECT_EQ(text, "   3:");
  EXPECT_EQ(error_state.pending_error.load(), 5u);
  // While the error is pending nothing more is formatted.
  EXPECT_EQ(format("##", 4).text, "");
}

TEST(PictureFormatTest, APictureInAVariableMayMoveWhileTheTextIsBuilt) {
  // A gap before the picture and a full pool: the first piece of output
  // makes the pool pack (and grow), which moves the picture's text.
  StringValue* gap = new_string(100000, false);
  StringValue* picture = new_string(0, false);
  assign_string(picture, string_literal(COUNTDOWN));
  StringValue* output = new_string(0, false);
  StringPoolInfo info = string_pool_info();
  // The filler leaves only 40 bytes short of the fill point, so the first piece of output makes
  // the pool pack.
  StringValue* filler = new_string(info.size - info.fill_point - 40, false);
  release_string(gap);
  uint8_t* before = picture->bytes;

  int32_t position = format_with_picture(picture, 0, 29, output);
  format_with_picture(picture, position, 59.5f, output);
  // The picture's bytes did move, yet the output and the picture are both still right.
  EXPECT_NE(picture->bytes, before) << "the pool did not move the picture";
  EXPECT_EQ(to_std_string(output), "  29:59.500");
  EXPECT_EQ(to_std_string(picture), COUNTDOWN);
  EXPECT_EQ(filler->length, int32_t(info.size - info.fill_point - 40));
}

// A random 32-bit pattern read as a float. Patterns whose exponent bits are all ones (infinities
// and NaNs, 1 in 256) are drawn again.
float random_float(std::mt19937& random) {
  // Evenly over the exponents, so tiny, ordinary and huge values all appear.
  for (;;) {
    uint32_t bits = uint32_t(random());
    float value = std::bit_cast<float>(bits);
    if (std::isfinite(value)) return value;
  }
}

TEST(PictureFormatTest, SweepAgreesWithExactIntegerArithmetic) {
  struct Shape {
    std::string_view picture;
    int integer_positions, decimals;
    bool point;
  } shapes[] = {
      {"##.###", 2, 3, true}, {"###", 3, 0, false},        {".##", 0, 2, true},          {"#", 1, 0, false},
      {"#.", 1, 0, true},     {"####.######", 4, 6, true}, {"##########", 10, 0, false},
  };
  std::vector<float> values;
  // Exact halves at the third decimal, their neighbours, and near-halves.
  for (int k = 0; k < 4000; ++k) {
    float half = float(k) / 16.0f;  // k/16: the fourth decimal is a 5 when k is odd
    values.push_back(half);
    // The floats just below and just above each k/16, one on each side of the half.
    values.push_back(std::nextafter(half, 0.0f));
    values.push_back(std::nextafter(half, 1e9f));
    values.push_back(-half);
    // k + 0.0005 and k%100 + 0.9995 are not exact in binary, so each lands just off a half. The
    // second also tests the carry into the integer digits.
    values.push_back(float(k) + 0.0005f);
    values.push_back(float(k % 100) + 0.9995f);
  }
  // These include the smallest subnormal, the smallest normal float and the largest float.
  for (float special : {2.0005f, 0.0625f, 0.02f, 59.9996f, 1e-45f, 1.17549435e-38f, 3.4028235e38f, 0.5f, 9.5f})
    values.push_back(special);
  // A fixed seed, so a failing value shows up again on every run.
  std::mt19937 random(20261213);
  for (int i = 0; i < 40000; ++i) {
    float value = random_float(random);
    values.push_back(value);
    // An integer in [-1000000, 999999] scaled by 2^0 to 2^-19. Such values have few binary digits
    // and are often exact in decimal.
    values.push_back(std::ldexp(float(random() % 2000000) - 1000000.0f, -int(random() % 20)));
  }

  int mismatches = 0;
  for (const Shape& shape : shapes) {
    for (float value : values) {
      std::string expected = exact_field_text(value, shape.integer_positions, shape.decimals, shape.point);
      std::string got = format(shape.picture, value).text;
      // Only the first ten mismatches are reported, but all of them are counted.
      if (got != expected && ++mismatches <= 10)
        ADD_FAILURE() << '"' << shape.picture << "\" " << std::hexfloat << value << std::defaultfloat << " (" << value
                      << "): got \"" << got << "\", expected \"" << expected << '"';
    }
  }
  EXPECT_EQ(mismatches, 0);
  // 4000 × 6 values, 9 special ones and 40000 × 2 random ones make 104009.
  EXPECT_GT(values.size(), 80000u);
}

}  // namespace
