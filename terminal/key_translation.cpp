// Terminal keys into the runtime's key codes. ncurses names some keys like
// the runtime does (KEY_BREAK, KEY_UP...) as macros of its own codes, so the
// runtime's are reached here through the GAME_ names below, taken before
// ncurses' header.
#include "core/key_codes.h"

namespace {

constexpr int32_t GAME_UP = KEY_UP, GAME_DOWN = KEY_DOWN, GAME_LEFT = KEY_LEFT, GAME_RIGHT = KEY_RIGHT,
                  GAME_HOME = KEY_HOME, GAME_END = KEY_END, GAME_PAGE_UP = KEY_PAGE_UP, GAME_PAGE_DOWN = KEY_PAGE_DOWN,
                  GAME_INSERT = KEY_INSERT, GAME_DELETE = KEY_DELETE, GAME_BREAK = KEY_BREAK, GAME_PAUSE = KEY_PAUSE,
                  GAME_NUL = KEY_NUL;
constexpr int32_t GAME_FUNCTION_KEYS[] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                          KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
constexpr int SHIFT = MODIFIER_SHIFT;
constexpr int CTRL = MODIFIER_CTRL;
constexpr int ALT = MODIFIER_ALT;

}  // namespace

#include <ncursesw/curses.h>

#include <cstring>
#include <string_view>

#include "terminal/terminal_keys.h"

namespace {

constexpr uint32_t CHARACTER_BREAK = 3;     // Ctrl+C
constexpr uint32_t CHARACTER_PAUSE = 19;    // Ctrl+S
constexpr uint32_t CHARACTER_SUSPEND = 26;  // Ctrl+Z
constexpr uint32_t BACKSPACE = 8;
constexpr uint32_t TAB = 9;
constexpr uint32_t LINE_FEED = 10;  // Ctrl+J, Ctrl+Enter on many terminals
constexpr uint32_t ENTER = 13;
constexpr uint32_t ESCAPE = 27;
constexpr uint32_t DELETE = 127;  // DEL: Backspace on most terminals
constexpr int FUNCTION_KEYS = 12;
constexpr int FUNCTION_KEY_GROUPS = 5;  // plain, Shift, Ctrl, Ctrl+Shift, Alt (xterm's F1-F60)

// The printable characters typed with Shift on a US keyboard, besides the
// capitals.
constexpr std::string_view SHIFTED_SYMBOLS = "~!@#$%^&*()_+{}|:\"<>?";

struct NamedKey {
  int key;  // ncurses key code
  int32_t code;
  int modifiers;
};

// The key codes ncurses assigns at compile time.
constexpr NamedKey KEY_CODES[] = {
    {KEY_UP, GAME_UP, 0},
    {KEY_DOWN, GAME_DOWN, 0},
    {KEY_LEFT, GAME_LEFT, 0},
    {KEY_RIGHT, GAME_RIGHT, 0},
    {KEY_HOME, GAME_HOME, 0},
    {KEY_END, GAME_END, 0},
    {KEY_PPAGE, GAME_PAGE_UP, 0},
    {KEY_NPAGE, GAME_PAGE_DOWN, 0},
    {KEY_IC, GAME_INSERT, 0},
    {KEY_DC, GAME_DELETE, 0},
    {KEY_BACKSPACE, int32_t(BACKSPACE), 0},
    {KEY_ENTER, int32_t(ENTER), 0},
    {KEY_BTAB, int32_t(TAB), SHIFT},
    // The keypad's corners, where a terminal reports them as such.
    {KEY_A1, GAME_HOME, 0},
    {KEY_A3, GAME_PAGE_UP, 0},
    {KEY_C1, GAME_END, 0},
    {KEY_C3, GAME_PAGE_DOWN, 0},
    // Shifted keys with codes of their own.
    {KEY_SR, GAME_UP, SHIFT},
    {KEY_SF, GAME_DOWN, SHIFT},
    {KEY_SLEFT, GAME_LEFT, SHIFT},
    {KEY_SRIGHT, GAME_RIGHT, SHIFT},
    {KEY_SHOME, GAME_HOME, SHIFT},
    {KEY_SEND, GAME_END, SHIFT},
    {KEY_SPREVIOUS, GAME_PAGE_UP, SHIFT},
    {KEY_SNEXT, GAME_PAGE_DOWN, SHIFT},
    {KEY_SIC, GAME_INSERT, SHIFT},
    {KEY_SDC, GAME_DELETE, SHIFT},
    {KEY_BREAK, GAME_BREAK, 0},
};

// The modified keys ncurses names from the terminal description (xterm's
// kUP5 is Ctrl+Up); the digit after the name gives the modifiers.
struct ModifiedKey {
  std::string_view name;
  int32_t code;
};
constexpr ModifiedKey MODIFIED_KEYS[] = {
    {"kUP", GAME_UP},   {"kDN", GAME_DOWN},     {"kLFT", GAME_LEFT},      {"kRIT", GAME_RIGHT}, {"kHOM", GAME_HOME},
    {"kEND", GAME_END}, {"kPRV", GAME_PAGE_UP}, {"kNXT", GAME_PAGE_DOWN}, {"kIC", GAME_INSERT}, {"kDC", GAME_DELETE},
};
// By the digit 2 to 8 of a modified key's name.
constexpr int NAME_MODIFIERS[9] = {0, 0, SHIFT, ALT, SHIFT | ALT, CTRL, CTRL | SHIFT, CTRL | ALT, CTRL | SHIFT | ALT};
// By group of twelve function keys.
constexpr int FUNCTION_KEY_MODIFIERS[FUNCTION_KEY_GROUPS] = {0, SHIFT, CTRL, CTRL | SHIFT, ALT};

KeyStroke translate_key_code(uint32_t key, const char* key_name) {
  const int code = int(key);
  if (code >= KEY_F(1) && code < KEY_F(1) + FUNCTION_KEYS * FUNCTION_KEY_GROUPS) {
    const int index = code - KEY_F(1);
    return {GAME_FUNCTION_KEYS[index % FUNCTION_KEYS], FUNCTION_KEY_MODIFIERS[index / FUNCTION_KEYS]};
  }
  for (const NamedKey& named : KEY_CODES)
    if (named.key == code) return {named.code, named.modifiers};
  if (key_name == nullptr) return {};
  const std::string_view name = key_name;
  for (const ModifiedKey& modified : MODIFIED_KEYS) {
    if (name.size() != modified.name.size() + 1 || name.substr(0, modified.name.size()) != modified.name) continue;
    const int digit = name.back() - '0';
    if (digit < 2 || digit > 8) return {};
    return {modified.code, NAME_MODIFIERS[digit]};
  }
  return {};
}

KeyStroke translate_character(uint32_t key) {
  switch (key) {
    case CHARACTER_BREAK: return {GAME_BREAK, 0};
    case CHARACTER_PAUSE: return {GAME_PAUSE, 0};
    case CHARACTER_SUSPEND: return {STROKE_SUSPEND, 0};
    case DELETE:  // most terminals send DEL for Backspace
    case BACKSPACE: return {int32_t(BACKSPACE), 0};
    case TAB: return {int32_t(TAB), 0};
    case ENTER: return {int32_t(ENTER), 0};
    case LINE_FEED: return {int32_t(ENTER), CTRL};
    case ESCAPE: return {int32_t(ESCAPE), 0};
    default: break;
  }
  // Ctrl+letter, Ctrl+Space (0) and Ctrl+\ ] ^ _ (28 to 31): control
  // characters, the key's own character with Ctrl held.
  if (key == 0) return {GAME_NUL, CTRL};
  if (key >= 1 && key <= 26) return {int32_t('a' + key - 1), CTRL};
  if (key < 32) return {int32_t(key), CTRL};
  if (key >= 'A' && key <= 'Z') return {int32_t(key), SHIFT};
  if (key < 127) {
    const bool shifted = SHIFTED_SYMBOLS.find(char(key)) != std::string_view::npos;
    return {int32_t(key), shifted ? SHIFT : 0};
  }
  // The window hands over Latin-1; characters beyond it have no key there.
  if (key >= 0xA0 && key <= 0xFF) return {int32_t(key), 0};
  return {};
}

}  // namespace

KeyStroke translate_terminal_key(uint32_t key, bool is_key_code, const char* key_name, bool after_escape) {
  KeyStroke stroke = is_key_code ? translate_key_code(key, key_name) : translate_character(key);
  if (after_escape && stroke.code != 0 && stroke.code != GAME_BREAK && stroke.code != GAME_PAUSE &&
      stroke.code != STROKE_SUSPEND)
    stroke.modifiers |= ALT;
  return stroke;
}
