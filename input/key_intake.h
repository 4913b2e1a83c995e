// Key events from the window system into key codes, the held-key set, the
// BIOS-layout key buffer and the key event queue.
//
// Producers: the window thread (key callbacks, Pause/Break) and the
// main-loop thread (lock keys), kept apart by a lock around HeldKeys.
// Consumer: the story thread (input/polling). Both rings are
// single-producer/single-consumer and lock-free.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

constexpr int32_t KEY_NUL = 200013;
constexpr int32_t KEY_NUM_LOCK = 100300;
constexpr int32_t KEY_CAPS_LOCK = 100301;
constexpr int32_t KEY_SCROLL_LOCK = 100302;
constexpr int32_t KEY_RIGHT_SHIFT = 100303;
constexpr int32_t KEY_LEFT_SHIFT = 100304;
constexpr int32_t KEY_RIGHT_CTRL = 100305;
constexpr int32_t KEY_LEFT_CTRL = 100306;
constexpr int32_t KEY_RIGHT_ALT = 100307;
constexpr int32_t KEY_LEFT_ALT = 100308;
constexpr int32_t KEY_PAUSE = 100019;
constexpr int32_t KEY_BREAK = 100318;
constexpr int32_t KEY_SCROLL_LOCK_ON = 200011;
constexpr int32_t KEY_INSERT_MODE_ON = 200012;

// Window-system modifier bits handed to on_character_key.
constexpr int MODIFIER_SHIFT = 1;
constexpr int MODIFIER_CTRL = 2;
constexpr int MODIFIER_ALT = 4;

struct KeyBuffer {
  std::atomic<uint16_t> head{30};  // byte offsets 30, 32, ..., 60
  std::atomic<uint16_t> tail{30};
  std::atomic<uint8_t> slots[32];  // offsets 30..61: character byte, scan byte
};

constexpr int KEY_EVENT_QUEUE_SIZE = 8192;

// The indices count pushes and reads without wrapping and are masked with
// KEY_EVENT_QUEUE_SIZE - 1 on use. Both ends move the read index (the
// producer drops the oldest event when 8191 wait); an index that wrapped
// every 8192 could return to the value a stalled reader holds, whose
// compare-exchange would then pass on a stale entry.
struct KeyEventQueue {
  std::atomic<int32_t> entries[KEY_EVENT_QUEUE_SIZE];
  std::atomic<uint32_t> write_index{0};
  std::atomic<uint32_t> read_index{0};
};

struct KeyTranslationRow {
  int32_t scan_code, plain, shift, ctrl, alt;
};

// Rows 0..255 by character, 256 + code / 256 for extended keys.
extern const std::array<KeyTranslationRow, 512> KEY_TRANSLATION_TABLE;

extern KeyBuffer key_buffer;
extern KeyEventQueue key_event_queue;
extern std::vector<int32_t> held_keys;           // guarded by the intake lock
extern std::atomic<uint8_t> keyboard_status[3];  // offsets 0x17, 0x18, 0x96

// key: the callback's character AND 0xFF; modifiers: the window system's
// modifier bits at the time of the event (MODIFIER_SHIFT | _CTRL | _ALT).
void on_character_key(uint8_t key, bool down, int modifiers);
void on_special_key(int32_t key, bool down);
void key_down(int32_t code);
void key_up(int32_t code);
bool is_key_held(int32_t code);
void update_keyboard_status();
void init_keyboard();
void sync_lock_keys();

// Window thread: the window lost (false) or regained (true) the keyboard
// focus. Keys released elsewhere never reach the window, so on a loss every
// key believed held is released, with its release event; on a return the
// modifiers are read afresh from the platform.
void on_focus_change(bool focused);

// Window thread: Pause, Break and Shift+Tab as the platform reports them
// (the window system's callbacks do not deliver these).
void on_extra_key(PlatformExtraKey key, bool down);

// Alt+Enter: steps the presentation's full-screen request.
void step_fullscreen_request();

// Pushes an event; the oldest is dropped when the queue is full.
void push_key_event(int32_t code);
