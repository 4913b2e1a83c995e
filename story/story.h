// Nightledger, Episode Sixteen: "Tidewraith".
#pragma once

#include <cstdint>

#include "strings/string_value.h"

constexpr int ROOM_COUNT = 13;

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

extern StoryState story_state;

// The body of the story thread; never returns.
[[noreturn]] void run_story();

void wait_any_key();
void wait_next_key();
void draw_turn_screen();
void describe_room();
void run_command();

[[noreturn]] void run_stay_ending();
[[noreturn]] void run_return_ending();
[[noreturn]] void run_timeout_ending();
