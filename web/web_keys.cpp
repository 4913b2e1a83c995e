#include "web/web_keys.h"

#include <string>

namespace {

// Named keys and their codes; the others (the Windows keys, media keys...)
// reach the game on no keyboard.
struct NamedKey {
  std::string_view key;
  int32_t code;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"Escape", 27},
    {"Delete", KEY_DELETE},
    {"Insert", KEY_INSERT},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"PageUp", KEY_PAGE_UP},
    {"PageDown", KEY_PAGE_DOWN},
    {"ArrowUp", KEY_UP},
    {"ArrowDown", KEY_DOWN},
    {"ArrowLeft", KEY_LEFT},
    {"ArrowRight", KEY_RIGHT},
    {"F1", KEY_F1},
    {"F2", KEY_F2},
    {"F3", KEY_F3},
    {"F4", KEY_F4},
    {"F5", KEY_F5},
    {"F6", KEY_F6},
    {"F7", KEY_F7},
    {"F8", KEY_F8},
    {"F9", KEY_F9},
    {"F10", KEY_F10},
    {"F11", KEY_F11},
    {"F12", KEY_F12},
    {"Pause", KEY_PAUSE},
    {"CapsLock", KEY_CAPS_LOCK},
    {"NumLock", KEY_NUM_LOCK},
    {"ScrollLock", KEY_SCROLL_LOCK},
};

// Modifiers by where they sit: the key names them without the side.
constexpr NamedKey MODIFIER_CODES[] = {
    {"ShiftLeft", KEY_LEFT_SHIFT},    {"ShiftRight", KEY_RIGHT_SHIFT}, {"ControlLeft", KEY_LEFT_CTRL},
    {"ControlRight", KEY_RIGHT_CTRL}, {"AltLeft", KEY_LEFT_ALT},       {"AltRight", KEY_RIGHT_ALT},
};

struct StateCode {
  int32_t code;
  StateKey key;
};
constexpr StateCode STATE_CODES[] = {
    {KEY_SCROLL_LOCK, STATE_KEY_SCROLL_LOCK}, {KEY_LEFT_SHIFT, STATE_KEY_LEFT_SHIFT},
    {KEY_RIGHT_SHIFT, STATE_KEY_RIGHT_SHIFT}, {KEY_LEFT_CTRL, STATE_KEY_LEFT_CTRL},
    {KEY_RIGHT_CTRL, STATE_KEY_RIGHT_CTRL},   {KEY_LEFT_ALT, STATE_KEY_LEFT_ALT},
    {KEY_RIGHT_ALT, STATE_KEY_RIGHT_ALT},     {KEY_CAPS_LOCK, STATE_KEY_CAPS_LOCK},
    {KEY_NUM_LOCK, STATE_KEY_NUM_LOCK},
};

constexpr int32_t DELETE_CHARACTER = 127;

// The one code point of a key that types one, or -1.
int32_t single_code_point(std::string_view key) {
  if (key.empty()) return -1;
  const auto byte = [&](size_t i) { return uint8_t(key[i]); };
  if (byte(0) < 0x80) return key.size() == 1 ? byte(0) : -1;
  // Two-byte UTF-8 reaches Latin-1 (é, £); longer characters have no code.
  if (key.size() == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80)
    return int32_t(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
  return -1;
}

}  // namespace

int32_t web_key_code(std::string_view key, std::string_view code) {
  for (const NamedKey& modifier : MODIFIER_CODES)
    if (modifier.key == code) return modifier.code;
  // Ctrl+Break gives "Cancel" where the keyboard has the key.
  if (key == "Cancel") return KEY_BREAK;
  for (const NamedKey& named : NAMED_KEYS)
    if (named.key == key) return named.code;
  const int32_t point = single_code_point(key);
  if (point == DELETE_CHARACTER) return KEY_DELETE;
  // Control characters come only from the named keys above.
  return point >= 32 && point <= 255 ? point : 0;
}

std::optional<StateKey> web_state_key(int32_t runtime_code) {
  for (const StateCode& state : STATE_CODES)
    if (state.code == runtime_code) return state.key;
  return std::nullopt;
}
