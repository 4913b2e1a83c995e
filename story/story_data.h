// The episode as data: rooms, passages, the command table, every screen of
// text. The code in story.cpp walks these tables; no text is typed twice.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "story/story.h"

// Lines printed one after the other, each with a line end; an empty entry is
// an empty line.
using TextLines = std::span<const std::string_view>;

struct Room {
  std::string_view exit_text;
  TextLines description;
  RoomId passages[DIRECTION_COUNT];  // by Direction
};

// Indexed by room number; entry 0 is unused.
extern const Room ROOMS[ROOM_COUNT + 1];

// The word looked for in a room's exit text and the letter the compass shows.
struct CompassPoint {
  std::string_view exit_word;
  std::string_view letter;
};
extern const CompassPoint COMPASS[DIRECTION_COUNT];

// The compass row between N and S: west letter, " + ", east letter inside it.
extern const std::string_view COMPASS_WEST_ARM;  // ends just before column 37
extern const std::string_view COMPASS_HUB;       // columns 38 to 40
extern const std::string_view COMPASS_EAST_ARM;  // from column 42 to 80
constexpr int32_t COMPASS_INDENT = 38;

// One banner row: indent, edge, text padded to a field, edge, trailing spaces.
struct BannerRow {
  int32_t indent;
  std::string_view left_edge;
  std::string_view text;
  int32_t field_width;  // 0: the text as it stands
  std::string_view right_edge;
  int32_t trailing;
};
extern const BannerRow BANNER[7];
extern const std::string_view STUCK_HINT;

extern const TextLines INTRODUCTION;
extern const std::string_view INTRODUCTION_PROMPT;  // printed after it, on its own
// What the window's title bar, the task bar and Alt+Tab call the game.
extern const std::string_view WINDOW_TITLE;
extern const std::string_view COMMAND_PROMPT;
extern const std::string_view PRESS_ANY_KEY;

struct HelpLine {
  std::string_view command;
  std::string_view meaning;
};
constexpr int32_t HELP_COMMAND_WIDTH = 28;
extern const std::string_view HELP_TITLE;
extern const std::string_view HELP_SEPARATOR;
extern const std::span<const HelpLine> HELP_LINES;

extern const std::string_view INVENTORY_TITLE;
extern const std::string_view GOLD_COINS_ITEM;

enum class CommandAction : int32_t {
  QUIT,
  HELP,
  LOOK,
  INVENTORY,
  MOVE,          // direction
  STORY_SCREEN,  // screen
  STAY_ENDING,
  RETURN_ENDING,
};

struct CommandRow {
  std::span<const std::string_view> spellings;
  int32_t room;  // 0: any room
  bool needs_gold_coins;
  CommandAction action;
  Direction direction;  // MOVE only
  TextLines screen;     // STORY_SCREEN only
};

// Tested in this order; the first row whose spelling and condition match acts.
extern const std::span<const CommandRow> COMMAND_TABLE;

extern const TextLines STAY_ENDING_TEXT;
extern const TextLines RETURN_ENDING_TEXT;
extern const TextLines TIMEOUT_ENDING_TEXT;
