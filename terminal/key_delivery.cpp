// Key strokes of the terminal into the key intake, in the order the window's
// callbacks would have delivered them.
#include "input/key_intake.h"
#include "terminal/terminal_keys.h"

namespace {

// The window's special-key values of the left modifier keys.
constexpr int32_t SPECIAL_LEFT_SHIFT = 112;
constexpr int32_t SPECIAL_LEFT_CTRL = 114;
constexpr int32_t SPECIAL_LEFT_ALT = 116;

struct ModifierKey {
  int bit;
  int32_t special;
};
constexpr ModifierKey MODIFIER_KEYS[] = {
    {MODIFIER_CTRL, SPECIAL_LEFT_CTRL},
    {MODIFIER_ALT, SPECIAL_LEFT_ALT},
    {MODIFIER_SHIFT, SPECIAL_LEFT_SHIFT},
};

}  // namespace

void deliver_key_stroke(const KeyStroke& stroke) {
  switch (stroke.kind) {
    case STROKE_NONE: return;
    case STROKE_BREAK:
      key_down(KEY_BREAK);
      key_up(KEY_BREAK);
      return;
    case STROKE_PAUSE:
      key_down(KEY_PAUSE);
      key_up(KEY_PAUSE);
      return;
    case STROKE_CHARACTER:
    case STROKE_SPECIAL: break;
  }
  for (const ModifierKey& modifier : MODIFIER_KEYS)
    if (stroke.modifiers & modifier.bit) on_special_key(modifier.special, true);
  if (stroke.kind == STROKE_CHARACTER) {
    on_character_key(uint8_t(stroke.value), true, stroke.modifiers);
    on_character_key(uint8_t(stroke.value), false, stroke.modifiers);
  } else {
    on_special_key(stroke.value, true);
    on_special_key(stroke.value, false);
  }
  for (auto modifier = std::rbegin(MODIFIER_KEYS); modifier != std::rend(MODIFIER_KEYS); ++modifier)
    if (stroke.modifiers & modifier->bit) on_special_key(modifier->special, false);
}
