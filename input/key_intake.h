// Key codes from the front end into the held-key set, the BIOS-layout key
// buffer and the key event queue. The front end's calls (key_down, key_up,
// key_stroke, on_focus_change, on_lock_change) are declared with the
// contract in core/front_end.h.
//
// Producers: the front end's threads (keys, and the lock lamps, which the
// window takes on a thread of their own), kept apart by a lock around
// HeldKeys.
// Consumer: the story thread (input/polling). Both rings are
// single-producer/single-consumer and lock-free.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/front_end.h"

// The key buffer's slots lie at byte offsets KEY_BUFFER_FIRST, +2, ... up to
// KEY_BUFFER_END, as in the BIOS data area.
constexpr uint16_t KEY_BUFFER_FIRST = 30;
constexpr uint16_t KEY_BUFFER_END = 62;

struct KeyBuffer {
  std::atomic<uint16_t> head{KEY_BUFFER_FIRST};  // byte offsets 30, 32, ..., 60
  std::atomic<uint16_t> tail{KEY_BUFFER_FIRST};
  std::atomic<uint8_t> slots[32];  // offsets 30..61: character byte, scan byte
};

constexpr int KEY_EVENT_QUEUE_SIZE = 8192;
constexpr uint32_t KEY_EVENT_MASK = KEY_EVENT_QUEUE_SIZE - 1;

// The indices count pushes and reads without wrapping and are masked with
// KEY_EVENT_QUEUE_SIZE - 1 on use. The producer moves only the write index
// (when 8191 wait it drops the new event), the consumer only the read
// index.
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

bool is_key_held(int32_t code);
void update_keyboard_status();
// Start-up: the held modifiers and the locks as the front end reports them.
void init_keyboard();

// Pushes an event; the new event is dropped when the queue is full.
void push_key_event(int32_t code);
