// The runtime's own key codes: the one key language between every front end
// and the key intake. A front end translates its window system's or
// terminal's keys into these and nothing else.
//
//   1..255            a character key, as its character without Ctrl folded
//                     in (Ctrl+A is 'a' or 'A' with a Ctrl key held; the
//                     intake's Ctrl column makes the control code)
//   scan code * 256   an extended key (KEY_F1 .. KEY_DELETE below)
//   100019, 100318    Pause and Break
//   100300..100308    the lock and modifier keys
//
// ncurses defines some of these names (KEY_UP, KEY_HOME, KEY_BREAK...) as
// macros of its own key codes: a file that needs both includes this header
// first.
#pragma once

#include <cstdint>

constexpr int32_t KEY_F1 = 0x3B00;
constexpr int32_t KEY_F2 = 0x3C00;
constexpr int32_t KEY_F3 = 0x3D00;
constexpr int32_t KEY_F4 = 0x3E00;
constexpr int32_t KEY_F5 = 0x3F00;
constexpr int32_t KEY_F6 = 0x4000;
constexpr int32_t KEY_F7 = 0x4100;
constexpr int32_t KEY_F8 = 0x4200;
constexpr int32_t KEY_F9 = 0x4300;
constexpr int32_t KEY_F10 = 0x4400;
constexpr int32_t KEY_F11 = 0x8500;
constexpr int32_t KEY_F12 = 0x8600;
constexpr int32_t KEY_HOME = 0x4700;
constexpr int32_t KEY_UP = 0x4800;
constexpr int32_t KEY_PAGE_UP = 0x4900;
constexpr int32_t KEY_LEFT = 0x4B00;
constexpr int32_t KEY_RIGHT = 0x4D00;
constexpr int32_t KEY_END = 0x4F00;
constexpr int32_t KEY_DOWN = 0x5000;
constexpr int32_t KEY_PAGE_DOWN = 0x5100;
constexpr int32_t KEY_INSERT = 0x5200;
constexpr int32_t KEY_DELETE = 0x5300;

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

// Modifier keys held around a key stroke (key_stroke).
constexpr int MODIFIER_SHIFT = 1;
constexpr int MODIFIER_CTRL = 2;
constexpr int MODIFIER_ALT = 4;

// The keys whose state a front end reports (FrontEnd::key_down and, as bits
// 1 << key, FrontEnd::locks_on).
enum StateKey : int {
  STATE_KEY_SCROLL_LOCK,
  STATE_KEY_LEFT_SHIFT,
  STATE_KEY_RIGHT_SHIFT,
  STATE_KEY_LEFT_CTRL,
  STATE_KEY_RIGHT_CTRL,
  STATE_KEY_LEFT_ALT,
  STATE_KEY_RIGHT_ALT,
  STATE_KEY_CAPS_LOCK,
  STATE_KEY_NUM_LOCK,
};
