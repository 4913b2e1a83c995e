// Terminal keys as the window's callbacks would have reported them. This
// file sees ncurses' key codes only; the key intake's own names (one of
// which ncurses also defines as a macro) stay in key_delivery.cpp.
#include <ncursesw/curses.h>

#include <cstring>
#include <string_view>

#include "terminal/terminal_keys.h"

namespace {

// The window's modifier bits (input/key_intake.h).
constexpr int SHIFT = 1;
constexpr int CTRL = 2;
constexpr int ALT = 4;

// The window's special-key values (freeglut's).
constexpr int32_t SPECIAL_LEFT = 100, SPECIAL_UP = 101, SPECIAL_RIGHT = 102, SPECIAL_DOWN = 103;
constexpr int32_t SPECIAL_PAGE_UP = 104, SPECIAL_PAGE_DOWN = 105, SPECIAL_HOME = 106, SPECIAL_END = 107;
constexpr int32_t SPECIAL_INSERT = 108;

constexpr uint32_t CHARACTER_BREAK = 3;   // Ctrl+C
constexpr uint32_t CHARACTER_PAUSE = 19;  // Ctrl+S
constexpr uint32_t BACKSPACE = 8;
constexpr uint32_t TAB = 9;
constexpr uint32_t LINE_FEED = 10;  // Ctrl+J, Ctrl+Enter on many terminals
constexpr uint32_t ENTER = 13;
constexpr uint32_t ESCAPE = 27;
constexpr uint32_t DELETE = 127;  // the window's Delete key arrives as this character
constexpr int FUNCTION_KEYS = 12;
constexpr int FUNCTION_KEY_GROUPS = 5;  // plain, Shift, Ctrl, Ctrl+Shift, Alt (xterm's F1-F60)

// The printable characters typed with Shift on a US keyboard, besides the
// capitals.
constexpr std::string_view SHIFTED_SYMBOLS = "~!@#$%^&*()_+{}|:\"<>?";

struct NamedKey {
  int code;  // ncurses key code
  KeyStrokeKind kind;
  int32_t value;
  int modifiers;
};

// The key codes ncurses assigns at compile time.
constexpr NamedKey KEY_CODES[] = {
    {KEY_UP, STROKE_SPECIAL, SPECIAL_UP, 0},
    {KEY_DOWN, STROKE_SPECIAL, SPECIAL_DOWN, 0},
    {KEY_LEFT, STROKE_SPECIAL, SPECIAL_LEFT, 0},
    {KEY_RIGHT, STROKE_SPECIAL, SPECIAL_RIGHT, 0},
    {KEY_HOME, STROKE_SPECIAL, SPECIAL_HOME, 0},
    {KEY_END, STROKE_SPECIAL, SPECIAL_END, 0},
    {KEY_PPAGE, STROKE_SPECIAL, SPECIAL_PAGE_UP, 0},
    {KEY_NPAGE, STROKE_SPECIAL, SPECIAL_PAGE_DOWN, 0},
    {KEY_IC, STROKE_SPECIAL, SPECIAL_INSERT, 0},
    {KEY_DC, STROKE_CHARACTER, DELETE, 0},
    {KEY_BACKSPACE, STROKE_CHARACTER, BACKSPACE, 0},
    {KEY_ENTER, STROKE_CHARACTER, ENTER, 0},
    {KEY_BTAB, STROKE_CHARACTER, TAB, SHIFT},
    // The keypad's corners, where a terminal reports them as such.
    {KEY_A1, STROKE_SPECIAL, SPECIAL_HOME, 0},
    {KEY_A3, STROKE_SPECIAL, SPECIAL_PAGE_UP, 0},
    {KEY_C1, STROKE_SPECIAL, SPECIAL_END, 0},
    {KEY_C3, STROKE_SPECIAL, SPECIAL_PAGE_DOWN, 0},
    // Shifted keys with codes of their own.
    {KEY_SR, STROKE_SPECIAL, SPECIAL_UP, SHIFT},
    {KEY_SF, STROKE_SPECIAL, SPECIAL_DOWN, SHIFT},
    {KEY_SLEFT, STROKE_SPECIAL, SPECIAL_LEFT, SHIFT},
    {KEY_SRIGHT, STROKE_SPECIAL, SPECIAL_RIGHT, SHIFT},
    {KEY_SHOME, STROKE_SPECIAL, SPECIAL_HOME, SHIFT},
    {KEY_SEND, STROKE_SPECIAL, SPECIAL_END, SHIFT},
    {KEY_SPREVIOUS, STROKE_SPECIAL, SPECIAL_PAGE_UP, SHIFT},
    {KEY_SNEXT, STROKE_SPECIAL, SPECIAL_PAGE_DOWN, SHIFT},
    {KEY_SIC, STROKE_SPECIAL, SPECIAL_INSERT, SHIFT},
    {KEY_SDC, STROKE_CHARACTER, DELETE, SHIFT},
    {KEY_BREAK, STROKE_BREAK, 0, 0},
};

// The modified keys ncurses names from the terminal description (xterm's
// kUP5 is Ctrl+Up); the digit after the name gives the modifiers.
struct ModifiedKey {
  std::string_view name;
  KeyStrokeKind kind;
  int32_t value;
};
constexpr ModifiedKey MODIFIED_KEYS[] = {
    {"kUP", STROKE_SPECIAL, SPECIAL_UP},       {"kDN", STROKE_SPECIAL, SPECIAL_DOWN},
    {"kLFT", STROKE_SPECIAL, SPECIAL_LEFT},    {"kRIT", STROKE_SPECIAL, SPECIAL_RIGHT},
    {"kHOM", STROKE_SPECIAL, SPECIAL_HOME},    {"kEND", STROKE_SPECIAL, SPECIAL_END},
    {"kPRV", STROKE_SPECIAL, SPECIAL_PAGE_UP}, {"kNXT", STROKE_SPECIAL, SPECIAL_PAGE_DOWN},
    {"kIC", STROKE_SPECIAL, SPECIAL_INSERT},   {"kDC", STROKE_CHARACTER, DELETE},
};
// By the digit 2 to 8 of a modified key's name.
constexpr int NAME_MODIFIERS[9] = {0, 0, SHIFT, ALT, SHIFT | ALT, CTRL, CTRL | SHIFT, CTRL | ALT, CTRL | SHIFT | ALT};
// By group of twelve function keys.
constexpr int FUNCTION_KEY_MODIFIERS[FUNCTION_KEY_GROUPS] = {0, SHIFT, CTRL, CTRL | SHIFT, ALT};

KeyStroke translate_key_code(uint32_t key, const char* key_name) {
  const int code = int(key);
  if (code >= KEY_F(1) && code < KEY_F(1) + FUNCTION_KEYS * FUNCTION_KEY_GROUPS) {
    const int index = code - KEY_F(1);
    return {STROKE_SPECIAL, index % FUNCTION_KEYS + 1, FUNCTION_KEY_MODIFIERS[index / FUNCTION_KEYS]};
  }
  for (const NamedKey& named : KEY_CODES)
    if (named.code == code) return {named.kind, named.value, named.modifiers};
  if (key_name == nullptr) return {};
  const std::string_view name = key_name;
  for (const ModifiedKey& modified : MODIFIED_KEYS) {
    if (name.size() != modified.name.size() + 1 || name.substr(0, modified.name.size()) != modified.name) continue;
    const int digit = name.back() - '0';
    if (digit < 2 || digit > 8) return {};
    return {modified.kind, modified.value, NAME_MODIFIERS[digit]};
  }
  return {};
}

KeyStroke translate_character(uint32_t key) {
  switch (key) {
    case CHARACTER_BREAK: return {STROKE_BREAK, 0, 0};
    case CHARACTER_PAUSE: return {STROKE_PAUSE, 0, 0};
    case DELETE:  // most terminals send DEL for Backspace
    case BACKSPACE: return {STROKE_CHARACTER, int32_t(BACKSPACE), 0};
    case TAB: return {STROKE_CHARACTER, int32_t(TAB), 0};
    case ENTER: return {STROKE_CHARACTER, int32_t(ENTER), 0};
    // The window's key layer turns a Ctrl+10 into Ctrl+Enter.
    case LINE_FEED: return {STROKE_CHARACTER, int32_t(LINE_FEED), CTRL};
    case ESCAPE: return {STROKE_CHARACTER, int32_t(ESCAPE), 0};
    default: break;
  }
  // Ctrl+letter, Ctrl+Space (0) and Ctrl+\ ] ^ _ (28 to 31): control
  // characters, as the window hands them over with Ctrl.
  if (key < 32) return {STROKE_CHARACTER, int32_t(key), CTRL};
  if (key >= 'A' && key <= 'Z') return {STROKE_CHARACTER, int32_t(key), SHIFT};
  if (key < 127) {
    const bool shifted = SHIFTED_SYMBOLS.find(char(key)) != std::string_view::npos;
    return {STROKE_CHARACTER, int32_t(key), shifted ? SHIFT : 0};
  }
  // The window's callback hands over Latin-1; characters beyond it have no
  // key of their own there.
  if (key >= 0xA0 && key <= 0xFF) return {STROKE_CHARACTER, int32_t(key), 0};
  return {};
}

}  // namespace

KeyStroke translate_terminal_key(uint32_t key, bool is_key_code, const char* key_name, bool after_escape) {
  KeyStroke stroke = is_key_code ? translate_key_code(key, key_name) : translate_character(key);
  if (after_escape && (stroke.kind == STROKE_CHARACTER || stroke.kind == STROKE_SPECIAL)) stroke.modifiers |= ALT;
  return stroke;
}
