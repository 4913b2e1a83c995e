// String values: a byte-coded program of string operations run against the
// pool and, side by side, against plain std::string values. After every
// operation each value the program still holds must read as its model, the
// consumption and same-operand rules must hold, and the pool's bookkeeping
// must be sound; at the end of each input, with everything released, the
// pool must be empty again. Large texts make the pool pack and grow.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/errors_internal.h"
#include "core/runtime_state.h"
#include "strings/string_pool.h"
#include "strings/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A model text is shared, not copied, between the lists and the operands
// taken from them: the large ones run to megabytes.
using Text = std::shared_ptr<const std::string>;

struct Held {
  StringValue* value;
  Text text;
};

// Values the program holds: variables (never temporary) and temporaries it
// has not yet handed to an operation.
std::vector<Held> variables;
std::vector<Held> temporaries;
// Constant texts of the literals, alive for the whole input.
std::deque<std::vector<uint8_t>> literal_texts;

constexpr size_t MAX_VARIABLES = 8;
constexpr size_t MAX_TEMPORARIES = 24;
constexpr int32_t MAX_SMALL_LENGTH = 300;
constexpr uint32_t LARGE_LENGTH_MIN = 200000;
constexpr uint32_t LARGE_LENGTH_MAX = 600000;
constexpr int MAX_LARGE_PER_INPUT = 3;
constexpr size_t MAX_CONCAT_LENGTH = 2000000;
constexpr int MAX_LARGE_CONCATS_PER_INPUT = 4;
// A concatenation this long faults in tens of fresh pages for its model
// text alone.
constexpr size_t LARGE_CONCAT_LENGTH = 65536;
int large_texts = 0;                           // made in this input
int large_concats = 0;                         // concatenations of a large length tried in this input
constexpr uint32_t POOL_SIZE_CAP = 24u << 20;  // no more large texts once the pool is this big
// The operand bytes an input may hand to operations. A long program that
// works the large texts over and over (every pass copied, compared and
// upper-cased byte by byte) only measured memcpy: the grown corpus filled
// with such inputs and the long runs slowed to a few hundred a second.
// The input ends at the step that passes it.
constexpr size_t WORK_BUDGET = 8u << 20;
size_t bytes_worked = 0;  // in this input
// Statements inside statements, as deep as a routine's nest goes: without
// a bound, an input of a few thousand bytes nested two hundred deep and
// overflowed the target's own stack.
constexpr int MAX_NESTING = 8;

enum Op : uint8_t {
  OP_NEW_VARIABLE,
  OP_NEW_TEMPORARY,
  OP_LARGE_TEMPORARY,
  OP_ASSIGN,
  OP_CONCAT,
  OP_TO_UPPER,
  OP_CHAR_TO_STRING,
  OP_LEFT_PART,
  OP_SPACES,
  OP_TRIM_LEFT,
  OP_TRIM_RIGHT,
  OP_COMPARE,
  OP_FIND,
  OP_RELEASE_VARIABLE,
  OP_RELEASE_TEMPORARY,
  OP_MARK_TEMPORARY,
  OP_END_STATEMENT,
  OP_INNER_STATEMENT,
  OP_COUNT
};

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c & 0xDF);
  return text;
}

std::string bytes_of(FuzzedDataProvider& in, size_t length) {
  std::string text = in.ConsumeBytesAsString(length);
  // Short of input: a repeating pattern keeps the length.
  for (size_t i = text.size(); i < length; ++i) text += char('a' + i % 26);
  return text;
}

// An operand: a held value or a new literal. `temporary` operands are
// removed from the held list by the caller once the operation consumed them.
struct Operand {
  StringValue* value;
  Text text;
  bool temporary;
  size_t index;  // in its list
};

// Takes one of the held values out of its list (the list is not empty).
Held take_one(FuzzedDataProvider& in, std::vector<Held>& list) {
  const size_t i = in.ConsumeIntegralInRange<size_t>(0, list.size() - 1);
  const Held held = list[i];
  list.erase(list.begin() + ptrdiff_t(i));
  return held;
}

Operand pick(FuzzedDataProvider& in) {
  const int choice = in.ConsumeIntegralInRange<int>(0, 3);
  if (choice == 1 && !variables.empty()) {
    size_t i = in.ConsumeIntegralInRange<size_t>(0, variables.size() - 1);
    bytes_worked += variables[i].text->size();
    return {variables[i].value, variables[i].text, false, i};
  }
  if (choice >= 2 && !temporaries.empty()) {
    size_t i = in.ConsumeIntegralInRange<size_t>(0, temporaries.size() - 1);
    bytes_worked += temporaries[i].text->size();
    return {temporaries[i].value, temporaries[i].text, true, i};
  }
  std::vector<uint8_t>& text = literal_texts.emplace_back();
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 24);
  std::string bytes = bytes_of(in, length);
  text.assign(bytes.begin(), bytes.end());
  // A literal is a temporary the program holds until it hands it over.
  StringValue* literal = string_literal(text.data(), int32_t(text.size()));
  temporaries.push_back({literal, std::make_shared<const std::string>(std::move(bytes))});
  return {literal, temporaries.back().text, true, temporaries.size() - 1};
}

bool holds(StringValue* value) {
  for (const Held& held : variables)
    if (held.value == value) return true;
  for (const Held& held : temporaries)
    if (held.value == value) return true;
  return false;
}

// Drops the given temporaries from the held list: the operation consumed
// them (or may have, which is all the program may rely on).
void consumed(std::initializer_list<StringValue*> values) {
  for (StringValue* value : values) std::erase_if(temporaries, [&](const Held& held) { return held.value == value; });
}

bool owns_pool_text(const StringValue* value) { return value->pool_slot != 0; }

// A result that is a new text must be a temporary the program did not hold.
void expect_new_temporary(StringValue* result, const char* operation) {
  FUZZ_CHECK(!holds(result), std::string(operation) + " returned a value already held");
  FUZZ_CHECK(result->is_temporary && result->temp_slot != 0, std::string(operation) + " result not listed");
}

void hold_result(StringValue* result, std::string text) {
  for (Held& held : variables)
    if (held.value == result) {
      FUZZ_CHECK(*held.text == text, "a variable came back with other text");
      return;
    }
  temporaries.push_back({result, std::make_shared<const std::string>(std::move(text))});
}

bool reads_as(const StringValue* value, const std::string& text) {
  return size_t(value->length) == text.size() &&
         (text.empty() || std::memcmp(value->bytes, text.data(), text.size()) == 0);
}

void check_everything(const char* after) {
  for (const Held& held : variables) {
    FUZZ_CHECK(reads_as(held.value, *held.text), std::string("variable changed after ") + after + ": " +
                                                     fuzz_quote(to_std_string(held.value)) + " instead of " +
                                                     fuzz_quote(*held.text));
    FUZZ_CHECK(!held.value->is_temporary && held.value->temp_slot == 0,
               std::string("variable listed as temporary after ") + after);
  }
  for (const Held& held : temporaries) {
    FUZZ_CHECK(reads_as(held.value, *held.text), std::string("temporary changed after ") + after + ": " +
                                                     fuzz_quote(to_std_string(held.value)) + " instead of " +
                                                     fuzz_quote(*held.text));
    FUZZ_CHECK(held.value->is_temporary && held.value->temp_slot != 0,
               std::string("temporary not listed after ") + after);
  }
  const std::string fault = string_pool_fault();
  FUZZ_CHECK(fault.empty(), std::string("pool after ") + after + ": " + fault);
  FUZZ_CHECK(!error_pending(), std::string("error pending after ") + after);
}

int32_t model_find(int32_t start, const std::string& haystack, const std::string& needle, bool start_given) {
  if (!start_given) start = 1;
  if (haystack.empty()) return 0;
  if (start <= 0) {
    if (needle.empty()) return 0;
    start = 1;
  }
  if (int64_t(start) > int64_t(haystack.size())) return 0;
  if (needle.empty()) return start;
  const size_t found = haystack.find(needle, size_t(start) - 1);
  return found == std::string::npos ? 0 : int32_t(found) + 1;
}

// Shortening and upper-casing work in place on a temporary that owns pool
// text and return it; `keeps` tells whether the text is unchanged, in which
// case the operand itself comes back whatever it is.
void expect_kept_or_new(StringValue* result, const Operand& operand, bool keeps, const char* operation) {
  const bool in_place = operand.temporary && owns_pool_text(operand.value);
  if (keeps || in_place) {
    FUZZ_CHECK(result == operand.value, std::string(operation) + " did not return its operand");
  } else {
    expect_new_temporary(result, operation);
  }
}

void run_step(FuzzedDataProvider& in, uint32_t& statement_mark, uint32_t routine_mark, int nesting = 0) {
  switch (Op(in.ConsumeIntegralInRange<int>(0, OP_COUNT - 1))) {
    case OP_NEW_VARIABLE: {
      if (variables.size() >= MAX_VARIABLES) break;
      const uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, MAX_SMALL_LENGTH);
      StringValue* value = new_string(length, false);
      const std::string text = bytes_of(in, length);
      if (length > 0) std::memcpy(value->bytes, text.data(), length);
      FUZZ_CHECK(value->length == int32_t(length) && !value->is_temporary, "new variable");
      variables.push_back({value, std::make_shared<const std::string>(text)});
      break;
    }
    case OP_NEW_TEMPORARY:
    case OP_LARGE_TEMPORARY: {
      if (temporaries.size() >= MAX_TEMPORARIES) break;
      uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, MAX_SMALL_LENGTH);
      if (in.remaining_bytes() > 0 && string_pool_info().size < POOL_SIZE_CAP && large_texts < MAX_LARGE_PER_INPUT &&
          in.ConsumeIntegral<uint8_t>() == 0xA5) {  // rare: a large text
        length = in.ConsumeIntegralInRange<uint32_t>(LARGE_LENGTH_MIN, LARGE_LENGTH_MAX);
        ++large_texts;
      }
      StringValue* value = new_string(length, true);
      const char fill = char(in.ConsumeIntegral<uint8_t>());
      std::string text(length, fill);
      if (length > 0) std::memset(value->bytes, fill, length);
      expect_new_temporary(value, "new_string");
      temporaries.push_back({value, std::make_shared<const std::string>(std::move(text))});
      break;
    }
    case OP_ASSIGN: {
      if (variables.empty()) break;
      const size_t target = in.ConsumeIntegralInRange<size_t>(0, variables.size() - 1);
      const Operand source = pick(in);
      StringValue* destination = variables[target].value;
      StringValue* result = assign_string(destination, source.value);
      FUZZ_CHECK(result == destination, "assign_string returned another value");
      variables[target].text = source.text;
      if (source.temporary) consumed({source.value});
      break;
    }
    case OP_CONCAT: {
      const Operand left = pick(in);
      const Operand right = pick(in);
      // Doubling a text again and again would only measure memcpy: a few
      // large results an input make the pool pack and grow as well.
      const size_t length = left.text->size() + right.text->size();
      if (length > MAX_CONCAT_LENGTH) break;
      if (length >= LARGE_CONCAT_LENGTH && large_concats++ >= MAX_LARGE_CONCATS_PER_INPUT) break;
      StringValue* result = concat_strings(left.value, right.value);
      std::string expected = *left.text + *right.text;
      if (right.text->empty()) {
        FUZZ_CHECK(result == left.value, "concat with an empty right did not return the left");
      } else if (left.text->empty()) {
        FUZZ_CHECK(result == right.value, "concat with an empty left did not return the right");
      } else {
        expect_new_temporary(result, "concat_strings");
      }
      // A temporary operand is gone for the program, even the one that waits
      // for the statement end; a result that is an operand is held again below.
      if (left.temporary) consumed({left.value});
      if (right.temporary) consumed({right.value});
      FUZZ_CHECK(reads_as(result, expected), "concat text " + fuzz_quote(to_std_string(result)));
      hold_result(result, std::move(expected));
      break;
    }
    case OP_TO_UPPER: {
      const Operand operand = pick(in);
      StringValue* result = to_upper(operand.value);
      expect_kept_or_new(result, operand, operand.text->empty(), "to_upper");
      if (operand.temporary) consumed({operand.value});
      std::string expected = upper(*operand.text);
      FUZZ_CHECK(reads_as(result, expected), "to_upper text " + fuzz_quote(to_std_string(result)));
      hold_result(result, std::move(expected));
      break;
    }
    case OP_CHAR_TO_STRING: {
      const bool in_range = in.ConsumeIntegral<uint8_t>() != 0;
      const int32_t code = in_range ? in.ConsumeIntegralInRange<int32_t>(0, 255) : in.ConsumeIntegral<int32_t>();
      StringValue* result = char_to_string(code);
      if (code >= 0 && code <= 255) {
        expect_new_temporary(result, "char_to_string");
        FUZZ_CHECK(to_std_string(result) == std::string(1, char(code)), "char_to_string text");
        hold_result(result, std::string(1, char(code)));
      } else {
        FUZZ_CHECK(error_state.pending_error.load() == 5, "char_to_string out of range raised no error 5");
        FUZZ_CHECK(result->length == 0, "char_to_string out of range is not empty");
        error_state.pending_error.store(0);
        runtime_state.event_pending.store(0);
        hold_result(result, "");
      }
      break;
    }
    case OP_LEFT_PART: {
      const Operand operand = pick(in);
      const int32_t count = in.ConsumeIntegralInRange<int32_t>(-3, int32_t(operand.text->size()) + 3);
      StringValue* result = left_part(operand.value, count);
      const size_t kept = size_t(std::clamp(count, 0, int32_t(operand.text->size())));
      expect_kept_or_new(result, operand, kept == operand.text->size(), "left_part");
      if (operand.temporary) consumed({operand.value});
      std::string expected = operand.text->substr(0, kept);
      FUZZ_CHECK(reads_as(result, expected), "left_part text " + fuzz_quote(to_std_string(result)));
      hold_result(result, std::move(expected));
      break;
    }
    case OP_SPACES: {
      const int32_t count = in.ConsumeIntegralInRange<int32_t>(-5, MAX_SMALL_LENGTH);
      StringValue* result = spaces(count);
      expect_new_temporary(result, "spaces");
      std::string expected(size_t(std::max(count, 0)), ' ');
      FUZZ_CHECK(reads_as(result, expected), "spaces text");
      hold_result(result, std::move(expected));
      break;
    }
    case OP_TRIM_LEFT:
    case OP_TRIM_RIGHT: {
      const bool left = in.ConsumeBool();
      const Operand operand = pick(in);
      StringValue* result = left ? trim_left(operand.value) : trim_right(operand.value);
      std::string expected = *operand.text;
      if (left) expected.erase(0, std::min(expected.find_first_not_of(' '), expected.size()));
      else expected.erase(expected.find_last_not_of(' ') + 1);
      expect_kept_or_new(result, operand, expected.size() == operand.text->size(), left ? "trim_left" : "trim_right");
      if (operand.temporary) consumed({operand.value});
      FUZZ_CHECK(reads_as(result, expected), "trim text " + fuzz_quote(to_std_string(result)));
      hold_result(result, std::move(expected));
      break;
    }
    case OP_COMPARE: {
      const Operand a = pick(in);
      const Operand b = pick(in);
      const bool same = *a.text == *b.text;
      FUZZ_CHECK(strings_equal(a.value, b.value) == (same ? -1 : 0), "strings_equal");
      FUZZ_CHECK(strings_differ(a.value, b.value) == (same ? 0 : -1), "strings_differ");
      break;  // comparisons consume nothing
    }
    case OP_FIND: {
      const Operand haystack = pick(in);
      const Operand needle = pick(in);
      const bool given = in.ConsumeBool();
      const int32_t start = in.ConsumeIntegralInRange<int32_t>(-2, int32_t(haystack.text->size()) + 2);
      const int32_t got = find_substring(start, haystack.value, needle.value, given);
      const int32_t expected = model_find(start, *haystack.text, *needle.text, given);
      FUZZ_CHECK(got == expected, "find_substring(" + std::to_string(start) + ", " + fuzz_quote(*haystack.text) + ", " +
                                      fuzz_quote(*needle.text) + ") gave " + std::to_string(got) + ", expected " +
                                      std::to_string(expected));
      break;
    }
    case OP_RELEASE_VARIABLE: {
      if (variables.empty()) break;
      release_string(take_one(in, variables).value);
      break;
    }
    case OP_RELEASE_TEMPORARY: {
      if (temporaries.empty()) break;
      release_string(take_one(in, temporaries).value);
      break;
    }
    case OP_MARK_TEMPORARY: {
      // How a routine hands back a text it built in a variable.
      if (variables.empty()) break;
      const Held held = take_one(in, variables);
      FUZZ_CHECK(mark_temporary(held.value) == held.value, "mark_temporary returned another value");
      temporaries.push_back(held);
      break;
    }
    case OP_END_STATEMENT: {
      // The end releases every slot from the mark up. A statement that
      // consumed a temporary of the enclosing one may have dropped the count
      // below its mark; what it made then sits below the mark too and waits
      // for the enclosing statement's end.
      std::erase_if(temporaries, [&](const Held& held) { return held.value->temp_slot >= statement_mark; });
      release_temporaries(statement_mark);
      FUZZ_CHECK(temporaries_mark() <= statement_mark, "statement end left temporaries above its mark");
      statement_mark = routine_mark;
      break;
    }
    case OP_INNER_STATEMENT: {
      // A statement inside the current one: its end releases only what came
      // after its mark.
      if (nesting >= MAX_NESTING) break;
      const uint32_t inner = temporaries_mark();
      for (int step = in.ConsumeIntegralInRange<int>(0, 6); step > 0 && in.remaining_bytes() > 0; --step) {
        uint32_t ignored = inner;
        run_step(in, ignored, inner, nesting + 1);
      }
      std::erase_if(temporaries, [&](const Held& held) { return held.value->temp_slot >= inner; });
      release_temporaries(inner);
      FUZZ_CHECK(temporaries_mark() <= inner, "inner statement end left temporaries above its mark");
      break;
    }
    case OP_COUNT: break;
  }
  check_everything("a step");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  large_texts = 0;
  large_concats = 0;
  bytes_worked = 0;
  const uint32_t routine_mark = temporaries_mark();
  uint32_t statement_mark = routine_mark;
  while (in.remaining_bytes() > 0 && bytes_worked <= WORK_BUDGET) run_step(in, statement_mark, routine_mark);

  release_temporaries(routine_mark);
  temporaries.clear();
  for (const Held& held : variables) release_string(held.value);
  variables.clear();
  literal_texts.clear();

  const StringPoolInfo info = string_pool_info();
  FUZZ_CHECK(info.live_texts == 0, std::to_string(info.live_texts) + " texts still live with nothing held");
  FUZZ_CHECK(info.fill_point == 0, "fill point " + std::to_string(info.fill_point) + " with nothing held");
  FUZZ_CHECK(temporaries_mark() == routine_mark, "temporaries left listed");
  const std::string fault = string_pool_fault();
  FUZZ_CHECK(fault.empty(), "pool at the end: " + fault);
  return 0;
}
