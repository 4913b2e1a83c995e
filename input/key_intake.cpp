// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "input/key_intake.h"
const KeyTranslationRow KEY_TRANSLATION_TABLE[512] = {};
KeyBuffer key_buffer;
KeyEventQueue key_event_queue;
std::vector<int32_t> held_keys;
std::atomic<uint8_t> keyboard_status[3];
void on_character_key(uint8_t, bool, int) { NOT_BUILT; }
void on_special_key(int32_t, bool) { NOT_BUILT; }
void key_down(int32_t) { NOT_BUILT; }
void key_up(int32_t) { NOT_BUILT; }
bool is_key_held(int32_t) { NOT_BUILT; }
void update_keyboard_status() { NOT_BUILT; }
void init_keyboard() { NOT_BUILT; }
void sync_lock_keys() { NOT_BUILT; }
void step_fullscreen_request() { NOT_BUILT; }
void push_key_event(int32_t) { NOT_BUILT; }
void on_extra_key(PlatformExtraKey, bool) { NOT_BUILT; }
