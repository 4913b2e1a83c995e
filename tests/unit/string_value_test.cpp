#include "strings/string_value.h"
#include "core/errors_internal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "strings/string_pool.h"

namespace {

StringValue* lit(std::string_view text) { return string_literal(text); }

// A variable holding `text`, as a routine's own string variable would.
StringValue* variable(std::string_view text) {
  StringValue* value = new_string(0, false);
  assign_string(value, lit(text));
  return value;
}

std::string text_of(const StringValue* value) { return to_std_string(value); }

void clear_error() { error_state.pending_error.store(0); }

TEST(StringValueTest, ToUpperChangesOnlyLowerCaseAsciiLetters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string upper = text_of(to_upper(lit(all)));
  ASSERT_EQ(upper.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    int expected = (b >= 97 && b <= 122) ? b - 32 : b;
    EXPECT_EQ(uint8_t(upper[size_t(b)]), expected) << "byte " << b;
  }
}

TEST(StringValueTest, TrimsRemoveOnlyByte32) {
  struct Case {
    std::string text, left, right;
  } cases[] = {
      {"   ", "", ""},
      {"", "", ""},
      {"  LOOK  ", "LOOK  ", "  LOOK"},
      {"\tLOOK\t", "\tLOOK\t", "\tLOOK\t"},
      {" \t x \t ", "\t x \t ", " \t x \t"},
      {std::string("\0 ", 2), std::string("\0 ", 2), std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(trim_left(lit(c.text))), c.left) << '"' << c.text << '"';
    EXPECT_EQ(text_of(trim_right(lit(c.text))), c.right) << '"' << c.text << '"';
    StringValue* temporary = concat_strings(lit(c.text), lit("|"));
    EXPECT_EQ(text_of(trim_right(left_part(temporary, temporary->length - 1))), c.right);
  }
}

TEST(StringValueTest, LeftPartClampsItsCount) {
  StringValue* name = variable("KHARON");
  struct Case {
    int32_t count;
    std::string expected;
  } cases[] = {{-1, ""}, {0, ""}, {1, "K"}, {5, "KHARO"}, {6, "KHARON"}, {1000, "KHARON"}};
  for (const Case& c : cases) EXPECT_EQ(text_of(left_part(name, c.count)), c.expected) << c.count;
  EXPECT_EQ(left_part(name, 6), name);
  EXPECT_EQ(left_part(name, 1000), name);
  EXPECT_EQ(text_of(name), "KHARON");
  EXPECT_EQ(error_state.pending_error.load(), 0u);
}

TEST(StringValueTest, CharToStringAcceptsOnlyByteValues) {
  StringValue* zero = char_to_string(0);
  ASSERT_EQ(zero->length, 1);
  EXPECT_EQ(zero->bytes[0], 0);
  EXPECT_EQ(text_of(char_to_string(255)), "\xFF");
  for (int32_t code : {256, -1, 100000}) {
    clear_error();
    StringValue* result = char_to_string(code);
    EXPECT_EQ(result->length, 0) << code;
    EXPECT_EQ(error_state.pending_error.load(), 5u) << code;
  }
}

TEST(StringValueTest, SpacesOfNegativeCountIsEmpty) {
  EXPECT_EQ(text_of(spaces(-5)), "");
  EXPECT_EQ(text_of(spaces(0)), "");
  EXPECT_EQ(text_of(spaces(38)), std::string(38, ' '));
}

TEST(StringValueTest, FindSubstringFollowsItsRulesInOrder) {
  struct Case {
    int32_t start;
    bool start_given;
    std::string haystack, needle;
    int32_t expected;
  } cases[] = {
      {0, false, "NORTH OR EAST", "EAST", 10},
      {0, false, "NORTH OR EAST", "WEST", 0},
      {0, false, "NORTH, SOUTH, OR WEST", "SOUTH", 8},
      {0, false, "NORTH", "", 1},
      {0, false, "", "", 0},
      {0, false, "", "EAST", 0},
      {7, false, "NORTH", "NORTH", 1},  // start ignored when not given
      {0, true, "NORTH", "OR", 2},      // start 0 counts as 1
      {-4, true, "NORTH", "N", 1},
      {0, true, "NORTH", "", 0},  // empty needle before the text
      {-1, true, "NORTH", "", 0},
      {3, true, "NORTH", "", 3},  // empty needle: the start itself
      {5, true, "NORTH", "", 5},
      {6, true, "NORTH", "", 0},  // start past the end
      {6, true, "NORTH", "H", 0},
      {5, true, "NORTH", "H", 5},
      {4, true, "NORTH", "THX", 0},  // does not fit in the rest
      {2, true, "ABAB", "AB", 3},
      {4, true, "ABAB", "AB", 0},
      {1, true, "AAAB", "AAB", 2},
      {1, true, std::string("a\0b", 3), std::string("\0b", 2), 2},
      {1, true, "EAST", "EASTER", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_substring(c.start, lit(c.haystack), lit(c.needle), c.start_given), c.expected)
        << c.start << (c.start_given ? " given, " : " absent, ") << '"' << c.haystack << "\" / \"" << c.needle << '"';
}

TEST(StringValueTest, ComparisonsGiveMinusOneForTrue) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"", "", true},         {"LOOK", "LOOK", true},  {"LOOK", "LOO", false},
      {"", " ", false},       {"look", "LOOK", false}, {std::string("A\0", 2), "A", false},
      {"\xE9", "\xE9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strings_equal(lit(c.a), lit(c.b)), c.equal ? -1 : 0) << c.a << '/' << c.b;
    EXPECT_EQ(strings_differ(lit(c.a), lit(c.b)), c.equal ? 0 : -1) << c.a << '/' << c.b;
  }
}

TEST(StringValueTest, ConcatWithAnEmptySideReturnsTheOtherOperandItself) {
  StringValue* line = variable("NORTH");
  StringValue* empty = lit("");
  StringValue* result = concat_strings(empty, line);
  EXPECT_EQ(result, line);
  // The empty operand was not consumed: it waits for the statement end.
  EXPECT_NE(empty->temp_slot, 0u);
  EXPECT_EQ(assign_string(line, result), line);
  EXPECT_EQ(text_of(line), "NORTH");
  EXPECT_EQ(concat_strings(line, lit("")), line);
  EXPECT_EQ(text_of(concat_strings(lit("NOR"), lit("TH"))), "NORTH");
}

TEST(StringValueTest, TemporaryOperandsAreConsumed) {
  uint32_t mark = temporaries_mark();
  StringValue* left = concat_strings(lit("a"), lit("b"));
  uint32_t left_slot = left->temp_slot;
  StringValue* right = char_to_string('c');
  StringValue* joined = concat_strings(left, right);
  EXPECT_EQ(text_of(joined), "abc");
  // Only the result is still listed; the consumed slots below it are empty.
  EXPECT_EQ(temporaries_mark(), joined->temp_slot + 1);
  EXPECT_GT(joined->temp_slot, left_slot);
  release_temporaries(mark);
  EXPECT_EQ(temporaries_mark(), mark);
}

TEST(StringValueTest, KeepingOperationsWorkInPlaceOnPoolTemporariesOnly) {
  StringValue* word = variable("  go north  ");
  StringValue* temporary = concat_strings(word, lit("!"));
  EXPECT_EQ(to_upper(temporary), temporary);
  EXPECT_EQ(left_part(temporary, 11), temporary);
  EXPECT_EQ(trim_right(temporary), temporary);
  EXPECT_EQ(trim_left(temporary), temporary);
  EXPECT_EQ(text_of(temporary), "GO NORTH");

  // A variable is never changed: each operation gives a new temporary.
  for (StringValue* result : {to_upper(word), left_part(word, 3), trim_left(word), trim_right(word)}) {
    EXPECT_NE(result, word);
    EXPECT_EQ(result->is_temporary, 1);
  }
  EXPECT_EQ(text_of(word), "  go north  ");

  // A literal is consumed: its record is released, its constant text untouched.
  static const char constant[] = "look";
  StringValue* literal = lit(constant);
  uint32_t literal_slot = literal->temp_slot;
  StringValue* upper = to_upper(literal);
  EXPECT_EQ(text_of(upper), "LOOK");
  EXPECT_STREQ(constant, "look");
  EXPECT_GT(upper->temp_slot, literal_slot);
  EXPECT_EQ(lit("next"), literal) << "the consumed literal's record was not recycled";
}

TEST(StringValueTest, StatementEndReleasesEveryTemporaryAndGivesThePoolBack) {
  StringValue* line = variable("go north");
  uint32_t mark = temporaries_mark();
  StringPoolInfo before = string_pool_info();

  // One statement's worth of temporaries, none of them consumed.
  auto statement = [&] {
    StringValue* made[] = {spaces(38), to_upper(line), char_to_string('x'), lit("EAST")};
    EXPECT_EQ(temporaries_mark(), mark + 4);
    EXPECT_EQ(string_pool_info().live_texts, before.live_texts + 3);
    EXPECT_GE(string_pool_info().fill_point, before.fill_point + 38 + 8 + 1);
    for (StringValue* value : made) EXPECT_EQ(value->is_temporary, 1);
    release_temporaries(mark);
  };
  statement();
  StringPoolInfo after = string_pool_info();
  EXPECT_EQ(temporaries_mark(), mark);
  EXPECT_EQ(after.live_texts, before.live_texts);
  // The fill point is back behind the variable (plus its slack), and stays
  // there statement after statement.
  EXPECT_LE(after.fill_point, before.fill_point + POOL_SLACK);
  statement();
  EXPECT_EQ(string_pool_info().fill_point, after.fill_point);
  EXPECT_EQ(text_of(line), "go north");
}

TEST(StringValueTest, AFullPoolPacksItsTextsBeforeItGrows) {
  // Fill the pool with texts and free three in four: the gaps are enough
  // for a new text once the survivors are packed down.
  std::vector<StringValue*> kept;
  std::vector<std::string> kept_text;
  const uint32_t size = string_pool_info().size;
  std::vector<StringValue*> made;
  for (int i = 0; string_pool_info().fill_point + 20000 < size; ++i)
    made.push_back(variable(std::string(1000 + size_t(i), char('A' + i % 26))));
  for (size_t i = 0; i < made.size(); ++i) {
    if (i % 4 == 0) {
      kept.push_back(made[i]);
      kept_text.push_back(text_of(made[i]));
    } else {
      release_string(made[i]);
    }
  }
  StringValue* big = variable(std::string(100000, '#'));
  StringPoolInfo info = string_pool_info();
  EXPECT_EQ(info.size, size) << "grew although packing made room";
  EXPECT_LT(info.fill_point, size / 2);
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(text_of(kept[i]), kept_text[i]) << i;
  EXPECT_EQ(text_of(big), std::string(100000, '#'));

  // Live texts beyond half the pool make it grow; every value follows.
  StringValue* huge = variable(std::string(size, '~'));
  EXPECT_GE(string_pool_info().size, 2 * size + size);
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(text_of(kept[i]), kept_text[i]) << i;
  EXPECT_EQ(text_of(big), std::string(100000, '#'));
  EXPECT_EQ(huge->length, int32_t(size));
  EXPECT_EQ(huge->bytes[size - 1], '~');
}

TEST(StringValueTest, MarkTemporaryHandsAVariableToTheCallersStatement) {
  uint32_t mark = temporaries_mark();
  StringValue* result = new_string(0, false);
  assign_string(result, lit("TYPED"));
  EXPECT_EQ(mark_temporary(result), result);
  EXPECT_EQ(result->is_temporary, 1);
  StringValue* kept = variable("");
  assign_string(kept, result);  // adopted: the record goes back to the free stack
  EXPECT_EQ(text_of(kept), "TYPED");
  EXPECT_EQ(temporaries_mark(), mark);
}

TEST(StringValueTest, AssignmentAdoptsATemporaryAndCopiesAnythingElse) {
  StringValue* destination = variable("old text");
  StringValue* temporary = concat_strings(lit("new "), lit("text"));
  uint8_t* storage_of_temporary = temporary->bytes;
  uint32_t mark = temporaries_mark();
  assign_string(destination, temporary);
  EXPECT_EQ(destination->bytes, storage_of_temporary);
  EXPECT_EQ(text_of(destination), "new text");
  EXPECT_LT(temporaries_mark(), mark) << "the adopted temporary is still listed";

  StringValue* source = variable("shorter");
  uint8_t* place = destination->bytes;
  assign_string(destination, source);
  EXPECT_EQ(destination->bytes, place) << "a shorter text is copied over the old one";
  EXPECT_EQ(text_of(destination), "shorter");
  EXPECT_EQ(text_of(source), "shorter");
  EXPECT_NE(source->bytes, destination->bytes);

  // Growing within the slack of the newest text keeps its place.
  StringValue* last = variable("abc");
  place = last->bytes;
  assign_string(last, lit("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(last->bytes, place);
  // Growing a text that another live text follows moves it.
  place = destination->bytes;
  assign_string(destination, lit(std::string(200, 'z')));
  EXPECT_NE(destination->bytes, place);
  EXPECT_EQ(text_of(destination), std::string(200, 'z'));
  EXPECT_EQ(text_of(last), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(text_of(source), "shorter");
}

TEST(StringValueTest, WhileAnErrorIsPendingOperationsDoNothing) {
  StringValue* line = variable("north");
  raise_error(5);
  EXPECT_EQ(text_of(to_upper(line)), "");
  EXPECT_EQ(text_of(concat_strings(line, lit("x"))), "");
  EXPECT_EQ(text_of(spaces(3)), "");
  EXPECT_EQ(text_of(trim_left(lit(" a"))), "");
  EXPECT_EQ(text_of(left_part(line, 2)), "");
  EXPECT_EQ(char_to_string(300)->length, 0);
  EXPECT_EQ(strings_equal(line, line), 0);
  EXPECT_EQ(strings_differ(line, lit("x")), 0);
  EXPECT_EQ(find_substring(1, line, lit("o"), false), 0);
  assign_string(line, lit("changed"));
  EXPECT_EQ(text_of(line), "north");
  EXPECT_EQ(error_state.pending_error.load(), 5u);
  EXPECT_EQ(text_of(to_upper(line)), "");
  // Storage still works: the statement end must release what was made.
  uint32_t mark = 1;
  release_temporaries(mark);
  EXPECT_EQ(temporaries_mark(), 1u);
}

// Statements on a set of variables checked against std::string, with texts
// large enough that the pool packs its texts, and enough of them that the
// live list drops its empty slots.
TEST(StringValueTest, ManyStatementsKeepEveryVariableIntact) {
  constexpr int VARIABLES = 12;
  std::vector<StringValue*> values;
  std::vector<std::string> expected(VARIABLES);
  for (int i = 0; i < VARIABLES; ++i) values.push_back(new_string(0, false));
  std::mt19937 random(1234);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  std::vector<std::string> pieces;
  for (int i = 0; i < 16; ++i) {
    std::string piece;
    int length = (i % 4 == 0) ? 1000 + pick(15000) : pick(12);
    for (int k = 0; k < length; ++k) piece += char(" aZz{à"[pick(7)]);
    pieces.push_back(piece);
  }
  uint32_t mark = temporaries_mark();
  uint32_t previous_slots = 0;
  bool live_list_renumbered = false;
  auto upper = [](std::string text) {
    for (char& c : text)
      if (uint8_t(c) >= 97 && uint8_t(c) <= 122) c = char(uint8_t(c) & 0xDF);
    return text;
  };

  for (int statement = 0; statement < 100000; ++statement) {
    int target = pick(VARIABLES);
    int other = pick(VARIABLES);
    const std::string& piece = pieces[size_t(pick(int(pieces.size())))];
    std::string result;
    switch (pick(6)) {
      case 0:
        if (expected[size_t(other)].size() + piece.size() <= 100000) {
          assign_string(values[size_t(target)], concat_strings(values[size_t(other)], lit(piece)));
          result = expected[size_t(other)] + piece;
        } else {
          assign_string(values[size_t(target)], lit(piece));
          result = piece;
        }
        break;
      case 1: {
        char letter = char('a' + pick(26));
        assign_string(values[size_t(target)], to_upper(concat_strings(values[size_t(target)], char_to_string(letter))));
        result = upper(expected[size_t(target)] + letter);
        break;
      }
      case 2: {
        int count = pick(int(expected[size_t(other)].size()) + 2) - 1;
        assign_string(values[size_t(target)], left_part(values[size_t(other)], count));
        result = expected[size_t(other)].substr(0, size_t(std::max(count, 0)));
        break;
      }
      case 3: {
        assign_string(values[size_t(target)], trim_left(trim_right(values[size_t(other)])));
        result = expected[size_t(other)];
        size_t first = result.find_first_not_of(' ');
        result.erase(0, first == std::string::npos ? result.size() : first);
        while (!result.empty() && result.back() == ' ') result.pop_back();
        break;
      }
      case 4:
        assign_string(values[size_t(target)], values[size_t(other)]);
        result = expected[size_t(other)];
        break;
      default:
        assign_string(values[size_t(target)], lit(piece));
        result = piece;
        break;
    }
    expected[size_t(target)] = result;
    release_temporaries(mark);
    ASSERT_EQ(temporaries_mark(), mark);
    ASSERT_EQ(text_of(values[size_t(target)]), result) << "statement " << statement;
    if (statement % 997 == 0) {
      uint32_t slots = string_pool_info().live_slots;
      live_list_renumbered = live_list_renumbered || slots < previous_slots;
      previous_slots = slots;
      for (int i = 0; i < VARIABLES; ++i) ASSERT_EQ(text_of(values[size_t(i)]), expected[size_t(i)]) << i;
    }
  }
  for (int i = 0; i < VARIABLES; ++i) EXPECT_EQ(text_of(values[size_t(i)]), expected[size_t(i)]) << i;
  StringPoolInfo info = string_pool_info();
  EXPECT_EQ(info.live_texts, uint32_t(VARIABLES));
  EXPECT_TRUE(live_list_renumbered) << "the sweep never filled the live list";
  // Packing, not endless growth, keeps the pool near the size of what lives.
  EXPECT_LT(info.size, 16u << 20);
}

}  // namespace
