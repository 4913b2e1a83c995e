// Key intake: the front end's key codes into HeldKeys, the BIOS-layout
// KeyBuffer and the KeyEventQueue.
//
// The front end's threads produce (its keys, and the lock lamps, which the
// window takes on a thread of its own). One lock keeps them apart,
// so each ring sees a single producer at a time; the story thread consumes
// without any lock (input/polling).
#include "input/key_intake.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>

#include "core/runtime_state.h"
#include "input/key_intake_internal.h"
#include "input/polling.h"

// ---- The translation table --------------------------------------------------
// Columns: scan code, plain, Shift, Ctrl, Alt. A result below 256 is a
// character, 256 or more an extended code, 0 no entry. Only the rows that
// hold something are listed; every other row of the 512 is all zero.

namespace {

constexpr int EXTENDED_ROWS = 256;  // extended keys at 256 + code / 256

struct ListedRow {
  int32_t index;  // character, or code / 256 for an extended key
  KeyTranslationRow row;
};

// US layout, PC scan code set 1.
constexpr ListedRow CHARACTER_ROWS[] = {
    {8, {14, 8, 8, 127, 0x0E00}},     // Backspace
    {9, {15, 9, 0x0F00, 0x9400, 0}},  // Tab
    {13, {28, 13, 13, 10, 0}},        // Enter
    {27, {1, 27, 27, 27, 0}},         // Esc
    {' ', {57, ' ', ' ', 32, 0}},
    {'!', {2, '!', '!', 0, 0x7800}},
    {'"', {40, '"', '"', 0, 0x2800}},
    {'#', {4, '#', '#', 0, 0x7A00}},
    {'$', {5, '$', '$', 0, 0x7B00}},
    {'%', {6, '%', '%', 0, 0x7C00}},
    {'&', {8, '&', '&', 0, 0x7E00}},
    {'\'', {40, '\'', '\'', 0, 0x2800}},
    {'(', {10, '(', '(', 0, 0x8000}},
    {')', {11, ')', ')', 0, 0x8100}},
    {'*', {9, '*', '*', 0, 0x7F00}},
    {'+', {13, '+', '+', 0, 0x8300}},
    {',', {51, ',', ',', 0, 0x3300}},
    {'-', {12, '-', '-', 31, 0x8200}},
    {'.', {52, '.', '.', 0, 0x3400}},
    {'/', {53, '/', '/', 0, 0x3500}},
    {'0', {11, '0', '0', 0, 0x8100}},
    {'1', {2, '1', '1', 0, 0x7800}},
    {'2', {3, '2', '2', 0x0300, 0x7900}},
    {'3', {4, '3', '3', 0, 0x7A00}},
    {'4', {5, '4', '4', 0, 0x7B00}},
    {'5', {6, '5', '5', 0, 0x7C00}},
    {'6', {7, '6', '6', 30, 0x7D00}},
    {'7', {8, '7', '7', 0, 0x7E00}},
    {'8', {9, '8', '8', 0, 0x7F00}},
    {'9', {10, '9', '9', 0, 0x8000}},
    {':', {39, ':', ':', 0, 0x2700}},
    {';', {39, ';', ';', 0, 0x2700}},
    {'<', {51, '<', '<', 0, 0x3300}},
    {'=', {13, '=', '=', 0, 0x8300}},
    {'>', {52, '>', '>', 0, 0x3400}},
    {'?', {53, '?', '?', 0, 0x3500}},
    {'@', {3, '@', '@', 0x0300, 0x7900}},
    {'A', {30, 'A', 'A', 1, 0x1E00}},
    {'B', {48, 'B', 'B', 2, 0x3000}},
    {'C', {46, 'C', 'C', 3, 0x2E00}},
    {'D', {32, 'D', 'D', 4, 0x2000}},
    {'E', {18, 'E', 'E', 5, 0x1200}},
    {'F', {33, 'F', 'F', 6, 0x2100}},
    {'G', {34, 'G', 'G', 7, 0x2200}},
    {'H', {35, 'H', 'H', 8, 0x2300}},
    {'I', {23, 'I', 'I', 9, 0x1700}},
    {'J', {36, 'J', 'J', 10, 0x2400}},
    {'K', {37, 'K', 'K', 11, 0x2500}},
    {'L', {38, 'L', 'L', 12, 0x2600}},
    {'M', {50, 'M', 'M', 13, 0x3200}},
    {'N', {49, 'N', 'N', 14, 0x3100}},
    {'O', {24, 'O', 'O', 15, 0x1800}},
    {'P', {25, 'P', 'P', 16, 0x1900}},
    {'Q', {16, 'Q', 'Q', 17, 0x1000}},
    {'R', {19, 'R', 'R', 18, 0x1300}},
    {'S', {31, 'S', 'S', 19, 0x1F00}},
    {'T', {20, 'T', 'T', 20, 0x1400}},
    {'U', {22, 'U', 'U', 21, 0x1600}},
    {'V', {47, 'V', 'V', 22, 0x2F00}},
    {'W', {17, 'W', 'W', 23, 0x1100}},
    {'X', {45, 'X', 'X', 24, 0x2D00}},
    {'Y', {21, 'Y', 'Y', 25, 0x1500}},
    {'Z', {44, 'Z', 'Z', 26, 0x2C00}},
    {'[', {26, '[', '[', 27, 0x1A00}},
    {'\\', {43, '\\', '\\', 28, 0x2B00}},
    {']', {27, ']', ']', 29, 0x1B00}},
    {'^', {7, '^', '^', 30, 0x7D00}},
    {'_', {12, '_', '_', 31, 0x8200}},
    {'`', {41, '`', '`', 0, 0x2900}},
    {'a', {30, 'a', 'a', 1, 0x1E00}},
    {'b', {48, 'b', 'b', 2, 0x3000}},
    {'c', {46, 'c', 'c', 3, 0x2E00}},
    {'d', {32, 'd', 'd', 4, 0x2000}},
    {'e', {18, 'e', 'e', 5, 0x1200}},
    {'f', {33, 'f', 'f', 6, 0x2100}},
    {'g', {34, 'g', 'g', 7, 0x2200}},
    {'h', {35, 'h', 'h', 8, 0x2300}},
    {'i', {23, 'i', 'i', 9, 0x1700}},
    {'j', {36, 'j', 'j', 10, 0x2400}},
    {'k', {37, 'k', 'k', 11, 0x2500}},
    {'l', {38, 'l', 'l', 12, 0x2600}},
    {'m', {50, 'm', 'm', 13, 0x3200}},
    {'n', {49, 'n', 'n', 14, 0x3100}},
    {'o', {24, 'o', 'o', 15, 0x1800}},
    {'p', {25, 'p', 'p', 16, 0x1900}},
    {'q', {16, 'q', 'q', 17, 0x1000}},
    {'r', {19, 'r', 'r', 18, 0x1300}},
    {'s', {31, 's', 's', 19, 0x1F00}},
    {'t', {20, 't', 't', 20, 0x1400}},
    {'u', {22, 'u', 'u', 21, 0x1600}},
    {'v', {47, 'v', 'v', 22, 0x2F00}},
    {'w', {17, 'w', 'w', 23, 0x1100}},
    {'x', {45, 'x', 'x', 24, 0x2D00}},
    {'y', {21, 'y', 'y', 25, 0x1500}},
    {'z', {44, 'z', 'z', 26, 0x2C00}},
    {'{', {26, '{', '{', 27, 0x1A00}},
    {'|', {43, '|', '|', 28, 0x2B00}},
    {'}', {27, '}', '}', 29, 0x1B00}},
    {'~', {41, '~', '~', 0, 0x2900}},
};

constexpr ListedRow EXTENDED_KEY_ROWS[] = {
    {0x3B, {0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800}},  // F1
    {0x3C, {0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900}},  // F2
    {0x3D, {0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00}},  // F3
    {0x3E, {0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00}},  // F4
    {0x3F, {0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00}},  // F5
    {0x40, {0x40, 0x4000, 0x5900, 0x6300, 0x6D00}},  // F6
    {0x41, {0x41, 0x4100, 0x5A00, 0x6400, 0x6E00}},  // F7
    {0x42, {0x42, 0x4200, 0x5B00, 0x6500, 0x6F00}},  // F8
    {0x43, {0x43, 0x4300, 0x5C00, 0x6600, 0x7000}},  // F9
    {0x44, {0x44, 0x4400, 0x5D00, 0x6700, 0x7100}},  // F10
    {0x85, {0x85, 0x8500, 0x8500, 0x8900, 0x8B00}},  // F11
    {0x86, {0x86, 0x8600, 0x8600, 0x8A00, 0x8C00}},  // F12
    {0x47, {0x47, 0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {0x48, {0x48, 0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {0x49, {0x49, 0x4900, 0x4900, 0x8400, 0x9900}},  // Page Up
    {0x4B, {0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {0x4D, {0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {0x4F, {0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {0x50, {0x50, 0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {0x51, {0x51, 0x5100, 0x5100, 0x7600, 0xA100}},  // Page Down
    {0x52, {0x52, 0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {0x53, {0x53, 0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};

constexpr std::array<KeyTranslationRow, 512> lay_out_translation_table() {
  std::array<KeyTranslationRow, 512> table{};
  for (const ListedRow& listed : CHARACTER_ROWS) table[listed.index] = listed.row;
  for (const ListedRow& listed : EXTENDED_KEY_ROWS) table[EXTENDED_ROWS + listed.index] = listed.row;
  return table;
}

// The modifier keys as the front end reports them, and their key codes:
// their state is read at start-up and when the focus comes back.
struct Modifier {
  StateKey key;
  int32_t code;
};
constexpr Modifier MODIFIERS[] = {
    {STATE_KEY_LEFT_SHIFT, KEY_LEFT_SHIFT}, {STATE_KEY_RIGHT_SHIFT, KEY_RIGHT_SHIFT},
    {STATE_KEY_LEFT_CTRL, KEY_LEFT_CTRL},   {STATE_KEY_RIGHT_CTRL, KEY_RIGHT_CTRL},
    {STATE_KEY_LEFT_ALT, KEY_LEFT_ALT},     {STATE_KEY_RIGHT_ALT, KEY_RIGHT_ALT},
};

// Modifier keys held around a stroke, in the order they go down.
struct StrokeModifier {
  int bit;
  int32_t code;
};
constexpr StrokeModifier STROKE_MODIFIERS[] = {
    {MODIFIER_CTRL, KEY_LEFT_CTRL},
    {MODIFIER_ALT, KEY_LEFT_ALT},
    {MODIFIER_SHIFT, KEY_LEFT_SHIFT},
};

constexpr int32_t INSERT_KEY = KEY_INSERT;

// Keeps the window thread and the main-loop thread from changing HeldKeys
// (which grows by reallocation) and producing into the rings at once.
std::mutex intake_lock;

bool held(int32_t code) { return std::find(held_keys.begin(), held_keys.end(), code) != held_keys.end(); }

void hold(int32_t code) {
  if (!held(code)) held_keys.push_back(code);
}

void release(int32_t code) {
  auto found = std::find(held_keys.begin(), held_keys.end(), code);
  if (found != held_keys.end()) held_keys.erase(found);
}

void toggle(int32_t code) {
  if (held(code)) release(code);
  else hold(code);
}

bool shift_held() { return held(KEY_LEFT_SHIFT) || held(KEY_RIGHT_SHIFT); }
bool ctrl_held() { return held(KEY_LEFT_CTRL) || held(KEY_RIGHT_CTRL); }
bool alt_held() { return held(KEY_LEFT_ALT) || held(KEY_RIGHT_ALT); }

void rebuild_status() {
  auto bit = [](bool on, int position) { return uint8_t(on ? 1 << position : 0); };
  keyboard_status[0].store(bit(held(KEY_RIGHT_SHIFT), 0) | bit(held(KEY_LEFT_SHIFT), 1) | bit(ctrl_held(), 2) |
                           bit(alt_held(), 3) | bit(held(KEY_SCROLL_LOCK_ON), 4) | bit(held(KEY_NUM_LOCK), 5) |
                           bit(held(KEY_CAPS_LOCK), 6) | bit(held(KEY_INSERT_MODE_ON), 7));
  keyboard_status[1].store(bit(held(KEY_LEFT_CTRL), 0) | bit(held(KEY_LEFT_ALT), 1) | bit(held(KEY_PAUSE), 3) |
                           bit(held(KEY_SCROLL_LOCK), 4) | bit(held(INSERT_KEY), 7));
  keyboard_status[2].store(bit(held(KEY_RIGHT_CTRL), 0) | bit(held(KEY_RIGHT_ALT), 1) | bit(true, 4));
}

void write_entry(uint8_t character, uint8_t scan) {
  uint16_t tail = key_buffer.tail.load(std::memory_order_relaxed);
  uint16_t next = uint16_t(tail + 2 == KEY_BUFFER_END ? KEY_BUFFER_FIRST : tail + 2);
  if (next == key_buffer.head.load(std::memory_order_acquire)) return;  // 15 waiting: dropped
  key_buffer.slots[tail - KEY_BUFFER_FIRST].store(character, std::memory_order_relaxed);
  key_buffer.slots[tail - KEY_BUFFER_FIRST + 1].store(scan, std::memory_order_relaxed);
  key_buffer.tail.store(next, std::memory_order_release);
}

int32_t column_result(const KeyTranslationRow& row) {
  if (alt_held()) return row.alt;
  if (ctrl_held()) return row.ctrl;
  if (shift_held()) return row.shift;
  return row.plain;
}

// A table result as an entry: extended results carry their high byte as the
// scan byte; characters carry the row's scan code.
void buffer_result(int32_t result, const KeyTranslationRow& row) {
  if (result == 0) return;
  if (result & 0xFF00) write_entry(0, uint8_t(result >> 8));
  else write_entry(uint8_t(result), uint8_t(row.scan_code));
}

void fill_key_buffer(int32_t code, bool insert_was_held, bool scroll_lock_was_held) {
  if (code == KEY_NUL || (code >= 0 && code <= 255)) {
    int32_t character = code == KEY_NUL ? 0 : code;
    const KeyTranslationRow& row = KEY_TRANSLATION_TABLE[character];
    if (row.scan_code == 0) write_entry(uint8_t(character), 0);
    else buffer_result(column_result(row), row);
    return;
  }
  if (code >= 256 && code <= 65535) {
    const KeyTranslationRow& row = KEY_TRANSLATION_TABLE[EXTENDED_ROWS + code / 256];
    if (row.plain == 0) {
      write_entry(0, uint8_t(code / 256));
      return;
    }
    if (code == INSERT_KEY && !insert_was_held && !shift_held() && !ctrl_held() && !alt_held()) {
      toggle(KEY_INSERT_MODE_ON);
      rebuild_status();
    }
    buffer_result(column_result(row), row);
    return;
  }
  switch (code) {
    case KEY_LEFT_SHIFT:
    case KEY_RIGHT_SHIFT:
    case KEY_LEFT_CTRL:
    case KEY_RIGHT_CTRL:
    case KEY_LEFT_ALT:
    case KEY_RIGHT_ALT:
    case KEY_NUM_LOCK:
    case KEY_CAPS_LOCK: rebuild_status(); break;
    case KEY_SCROLL_LOCK:
      if (!scroll_lock_was_held && !ctrl_held()) toggle(KEY_SCROLL_LOCK_ON);
      rebuild_status();
      break;
    default: break;
  }
}

// What the front end reports; nothing is down and no lock on without one.
bool state_key_down(StateKey key) { return front_end.key_down && front_end.key_down(key); }
uint32_t state_locks_on() { return front_end.locks_on ? front_end.locks_on() : 0; }

void key_down_locked(int32_t code) {
  if (code == 0) code = KEY_NUL;
  // A key already held is an auto-repeat, not a fresh press.
  bool insert_was_held = held(INSERT_KEY);
  bool scroll_lock_was_held = held(KEY_SCROLL_LOCK);
  hold(code);
  if (code == KEY_BREAK || (code == KEY_SCROLL_LOCK && ctrl_held())) {
    request_stop();
    return;
  }
  if (code == KEY_PAUSE || (code == KEY_NUM_LOCK && ctrl_held())) {
    runtime_state.suspended.store(1);
    runtime_state.event_pending.store(1);
    return;
  }
  if (runtime_state.suspended.load()) {
    // The key that ends a pause does nothing else.
    runtime_state.suspended.store(0);
    return;
  }
  if (alt_held() && code == 13) {  // Alt+Enter
    if (front_end.step_full_screen) front_end.step_full_screen();
    return;
  }
  push_key_event(code);
  fill_key_buffer(code, insert_was_held, scroll_lock_was_held);
}

void key_up_locked(int32_t code) {
  if (code == 0) code = KEY_NUL;
  release(code);
  push_key_event(-code);
  if ((code >= KEY_NUM_LOCK && code <= KEY_LEFT_ALT) || code == INSERT_KEY) rebuild_status();
}

// Whether `key`'s lock is on in what the front end's locks_on gave.
bool lock_on(uint32_t locks, StateKey key) { return ((locks >> key) & 1) != 0; }

}  // namespace

constexpr std::array<KeyTranslationRow, 512> KEY_TRANSLATION_TABLE = lay_out_translation_table();

KeyBuffer key_buffer;
KeyEventQueue key_event_queue;
std::vector<int32_t> held_keys;
std::atomic<uint8_t> keyboard_status[3];

// ---- Operations -------------------------------------------------------------

void push_key_event(int32_t code) {
  const uint32_t write = key_event_queue.write_index.load(std::memory_order_relaxed);
  const uint32_t read = key_event_queue.read_index.load(std::memory_order_acquire);
  // Full (8191 waiting): the new event is dropped. What waits is the start
  // of what was typed (a paste's first words), which the command line must
  // keep; the rest of a flood that big would not fit on the line anyway.
  if (write - read == KEY_EVENT_MASK) return;
  key_event_queue.entries[write & KEY_EVENT_MASK].store(code, std::memory_order_relaxed);
  key_event_queue.write_index.store(write + 1, std::memory_order_release);
}

void key_down(int32_t code) {
  {
    std::lock_guard lock(intake_lock);
    key_down_locked(code);
  }
  wake_input_waits();
}

void key_up(int32_t code) {
  {
    std::lock_guard lock(intake_lock);
    key_up_locked(code);
  }
  wake_input_waits();
}

bool is_key_held(int32_t code) {
  std::lock_guard lock(intake_lock);
  return held(code);
}

void update_keyboard_status() {
  std::lock_guard lock(intake_lock);
  rebuild_status();
}

void key_stroke(int32_t code, int modifiers) {
  for (const StrokeModifier& modifier : STROKE_MODIFIERS)
    if (modifiers & modifier.bit) key_down(modifier.code);
  key_down(code);
  key_up(code);
  for (auto modifier = std::rbegin(STROKE_MODIFIERS); modifier != std::rend(STROKE_MODIFIERS); ++modifier)
    if (modifiers & modifier->bit) key_up(modifier->code);
}

void on_focus_change(bool focused) {
  std::unique_lock lock(intake_lock);
  if (!focused) {
    // Lock toggles and the Insert mode are states, not keys under a finger.
    std::vector<int32_t> keys;
    for (int32_t code : held_keys)
      if (code != KEY_NUM_LOCK && code != KEY_CAPS_LOCK && code != KEY_SCROLL_LOCK_ON && code != KEY_INSERT_MODE_ON)
        keys.push_back(code);
    for (int32_t code : keys) key_up_locked(code);
    rebuild_status();
    lock.unlock();
    if (!keys.empty()) wake_input_waits();  // their release events
    return;
  }
  // Held as a state, like the start-up state: a modifier already down when
  // the focus came back is no fresh press.
  for (const Modifier& modifier : MODIFIERS) {
    if (state_key_down(modifier.key)) hold(modifier.code);
    else release(modifier.code);
  }
  rebuild_status();
}

void init_keyboard() {
  std::lock_guard lock(intake_lock);
  const uint32_t locks = state_locks_on();
  if (lock_on(locks, STATE_KEY_SCROLL_LOCK)) hold(KEY_SCROLL_LOCK_ON);
  // The state at start-up is held, never pressed: Ctrl down with Num Lock on
  // must not count as Pause, nor Ctrl with the Scroll Lock key as Break.
  if (state_key_down(STATE_KEY_SCROLL_LOCK)) hold(KEY_SCROLL_LOCK);
  for (const Modifier& modifier : MODIFIERS)
    if (state_key_down(modifier.key)) hold(modifier.code);
  if (lock_on(locks, STATE_KEY_CAPS_LOCK)) hold(KEY_CAPS_LOCK);
  if (lock_on(locks, STATE_KEY_NUM_LOCK)) hold(KEY_NUM_LOCK);
  rebuild_status();
  // The start-up state lives in HeldKeys and the status bytes; nothing of it
  // waits to be read.
  key_event_queue.read_index.store(key_event_queue.write_index.load());
  key_buffer.head.store(KEY_BUFFER_FIRST);
  key_buffer.tail.store(KEY_BUFFER_FIRST);
}

void on_lock_change() {
  std::lock_guard lock(intake_lock);
  const uint32_t locks = state_locks_on();
  bool scroll_lock_on = lock_on(locks, STATE_KEY_SCROLL_LOCK);
  if (scroll_lock_on != held(KEY_SCROLL_LOCK_ON)) {
    if (scroll_lock_on) hold(KEY_SCROLL_LOCK_ON);
    else release(KEY_SCROLL_LOCK_ON);
    rebuild_status();
  }
  struct Lock {
    StateKey key;
    int32_t code;
  };
  static constexpr Lock LOCKS[] = {{STATE_KEY_CAPS_LOCK, KEY_CAPS_LOCK}, {STATE_KEY_NUM_LOCK, KEY_NUM_LOCK}};
  for (const Lock& lock_key : LOCKS) {
    if (lock_on(locks, lock_key.key) == held(lock_key.code)) continue;
    if (held(lock_key.code)) key_up_locked(lock_key.code);
    else key_down_locked(lock_key.code);
    rebuild_status();
    wake_input_waits();
  }
}
