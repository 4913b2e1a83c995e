// Command-line editing: arbitrary key events into the command line's edit
// step, each edit one statement as in the command line's passes. Events are
// raw key codes (any value, releases included) or come from the front end's
// key codes and strokes through the key intake and its event queue, drained
// one event per pass. After every edit the line is still a variable, holds only upper-
// case letters and spaces, equals the model (Backspace drops the last
// character of a non-empty line, a letter or space is added upper-cased,
// anything else changes nothing), and the string pool is sound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/runtime_state.h"
#include "input/command_line.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"
#include "strings/string_pool.h"
#include "strings/string_value.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/key_stores.h"

namespace {

constexpr int32_t INTERESTING_CODES[] = {8,  13,  32,     65,     90,     97,      122,    64,     91,
                                         96, 123, 0,      -8,     -65,    127,     0x5300, 0x4B00, 0x0E00,
                                         9,  27,  200013, 100304, 100019, -100019, 48,     255,    -97};
// The front end's codes besides the characters: extended keys, modifiers,
// locks, Pause, Break and NUL.
constexpr int32_t FRONT_END_CODES[] = {KEY_F1,         KEY_F12,         KEY_HOME,      KEY_UP,          KEY_LEFT,
                                       KEY_RIGHT,      KEY_DOWN,        KEY_PAGE_DOWN, KEY_INSERT,      KEY_DELETE,
                                       KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL, KEY_RIGHT_CTRL,  KEY_LEFT_ALT,
                                       KEY_RIGHT_ALT,  KEY_NUM_LOCK,    KEY_CAPS_LOCK, KEY_SCROLL_LOCK, KEY_PAUSE,
                                       KEY_BREAK,      KEY_NUL};
constexpr size_t MAX_LINE = 2000;
constexpr size_t MAX_HELD_KEYS = 10;

void edit_as_model(std::string& model, int32_t code) {
  if (code == 8) {
    if (!model.empty()) model.pop_back();
  } else if ((code >= 'A' && code <= 'Z') || code == ' ') {
    model += char(code);
  } else if (code >= 'a' && code <= 'z') {
    model += char(code - 32);
  }
}

void edit_once(StringValue* line, std::string& model, int32_t code) {
  const float key = float(code);
  const uint32_t mark = temporaries_mark();
  const bool edits = edits_command_line(key);
  if (edits) edit_command_line(line, key);
  release_temporaries(mark);
  edit_as_model(model, code);

  // Read in place: a copy of the line for every edit would cost more than the edit.
  FUZZ_CHECK(line->length >= 0, "line length " + std::to_string(line->length));
  FUZZ_CHECK(!line->is_temporary && line->temp_slot == 0, "the line became a temporary");
  const std::string_view text(reinterpret_cast<const char*>(line->bytes), size_t(line->length));
  for (char c : text)
    FUZZ_CHECK((c >= 'A' && c <= 'Z') || c == ' ', "the line holds " + fuzz_quote(to_std_string(line)));
  FUZZ_CHECK(text == model, "key " + std::to_string(code) + " left " + fuzz_quote(to_std_string(line)) + ", expected " +
                                fuzz_quote(model));
  FUZZ_CHECK(!error_pending(), "an edit raised an error");
  FUZZ_CHECK(temporaries_mark() == mark, "an edit left temporaries");
  // Only an edit touches the pool; its check walks the whole pool.
  if (!edits) return;
  const std::string fault = string_pool_fault();
  FUZZ_CHECK(fault.empty(), "pool: " + fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  reset_key_layer();
  StringValue* line = new_string(0, false);
  std::string model;

  while (in.remaining_bytes() > 0 && model.size() < MAX_LINE) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: edit_once(line, model, in.ConsumeIntegral<int32_t>()); break;
      case 1:
        edit_once(line, model,
                  INTERESTING_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(INTERESTING_CODES) - 1)]);
        break;
      case 2: {
        // A character key pressed or released, then the queue drained one
        // event per pass.
        // No more keys held at once than fingers can hold (the key intake's
        // own target holds any number); each held key costs every later
        // press a look through the held set.
        const int32_t key = in.ConsumeIntegral<uint8_t>();
        if (in.ConsumeBool() && held_keys.size() < MAX_HELD_KEYS) key_down(key);
        else key_up(key);
        while (int32_t code = read_key_event()) edit_once(line, model, code);
        break;
      }
      default: {
        // A stroke of any key with any modifiers held around it.
        const int32_t key = in.ConsumeBool()
                                ? int32_t(in.ConsumeIntegral<uint8_t>())
                                : FRONT_END_CODES[in.ConsumeIntegralInRange<size_t>(0, std::size(FRONT_END_CODES) - 1)];
        key_stroke(key, in.ConsumeIntegralInRange<int>(0, 7));
        while (int32_t code = read_key_event()) edit_once(line, model, code);
        break;
      }
    }
  }
  release_string(line);
  const StringPoolInfo info = string_pool_info();
  FUZZ_CHECK(info.live_texts == 0, "texts left live after the line was released");
  return 0;
}
