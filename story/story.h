// Nightledger, Episode Sixteen: "Tidewraith".
#pragma once

#include <cstdint>

#include "strings/string_value.h"

constexpr int ROOM_COUNT = 13;

enum RoomId : int32_t {
  NO_ROOM = 0,  // no passage that way
  ROOM_MISTY_HALLWAY = 1,
  ROOM_ECHOING_HALLWAY,
  ROOM_SHADOWED_ROOM,
  ROOM_DARK_MIST,
  ROOM_SWING_MUSIC,
  ROOM_FERRYMAN_HALL,
  ROOM_WILLS_ROOM,
  ROOM_COLD_BREEZE,
  ROOM_SALOON,
  ROOM_MOTEL_ROOM,
  ROOM_ALTAR,
  ROOM_OFFICE,
  ROOM_DARK_ROOM,
};

enum Direction : int32_t { NORTH, EAST, SOUTH, WEST, DIRECTION_COUNT };

struct StoryState {
  int32_t room = 1;
  bool has_gold_coins = true;
  double time_limit_minutes = 30;
  double time_limit_seconds = 0;
  double time_limit_total = 1800;
  double deadline = 0;
  StringValue* exit_texts[ROOM_COUNT + 1] = {};  // 1-based
  StringValue* command = nullptr;
};

// The body of the story thread; never returns. Its parts in order:
[[noreturn]] void run_story();
// The state the episode begins in, on a cleared screen.
void set_up_story();
// The introduction and the screen after it, each until a key.
void run_opening();
// The countdown's deadline: the time limit from now.
void start_time_limit();
// Turn after turn: the room and the command line, until an ending.
[[noreturn]] void run_turns();

void wait_any_key();
void wait_next_key();
void draw_turn_screen();
void describe_room();
void run_command();

// Walks through the passage that way, if there is one; true when the room
// changed. Prints nothing.
bool move(Direction direction);

[[noreturn]] void run_stay_ending();
[[noreturn]] void run_return_ending();
// Called by the command line when the time is up, with automatic display off.
[[noreturn]] void run_timeout_ending();
