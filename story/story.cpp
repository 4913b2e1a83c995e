// The episode: introduction, the turn loop, the command step, movement, the
// information screens and the endings. Everything said on screen comes from
// the tables of story_data.cpp; this file only decides what is shown when.
//
// Story routines are written as statements (ROUTINE_START / STATEMENT): the
// end of every statement releases its string temporaries and, when an event
// is pending, enters the statement hook, so a pause, a close request or an
// error report is served between any two steps, key waits included.
#include "story/story.h"

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "input/command_line.h"
#include "input/polling.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "story/story_data.h"
#include "story/story_internal.h"
#include "strings/statement.h"

StoryState story_state;

namespace {

constexpr int STORY_FOREGROUND = 8;
constexpr int STORY_BACKGROUND = 0;
constexpr int ENDING_FOREGROUND = 14;
constexpr int ENDING_BACKGROUND = 1;

void print_lines(TextLines lines) {
  ROUTINE_START();
  for (std::string_view line : lines) STATEMENT(print_text(line, true));
}

// "Press a key", marked so that a reader of the page tells every key wait
// the same way.
void print_key_prompt(std::string_view prompt) {
  ROUTINE_START();
  STATEMENT(set_print_kind(ROW_KEY_PROMPT));
  STATEMENT(print_text(prompt, true));
  STATEMENT(set_print_kind(ROW_TEXT));
}

// The screen of an examine or conversation command.
void show_story_screen(TextLines lines) {
  ROUTINE_START();
  STATEMENT(clear_screen());
  STATEMENT(print_lines(lines));
  STATEMENT(wait_any_key());
}

// An information screen: its body, a blank line and the prompt, then a key.
void show_information_screen(void (*print_body)()) {
  ROUTINE_START();
  STATEMENT(clear_screen());
  STATEMENT(print_body());
  STATEMENT(print_text("", true));
  STATEMENT(print_key_prompt(PRESS_ANY_KEY));
  STATEMENT(wait_any_key());
}

void print_help() {
  ROUTINE_START();
  STATEMENT(print_text(HELP_TITLE, true));
  STATEMENT(print_text("", true));
  for (const HelpLine& help : HELP_LINES) {
    const int32_t padding = HELP_COMMAND_WIDTH - int32_t(help.command.size());
    STATEMENT(print_text(concat_strings(concat_strings(concat_strings(string_literal(help.command), spaces(padding)),
                                                       string_literal(HELP_SEPARATOR)),
                                        string_literal(help.meaning)),
                         true));
  }
}

void print_exits() {
  ROUTINE_START();
  STATEMENT(print_text(story_state.exit_texts[story_state.room], true));
}

void print_inventory() {
  ROUTINE_START();
  STATEMENT(print_text(INVENTORY_TITLE, true));
  STATEMENT(print_text("", true));
  if (story_state.has_gold_coins) STATEMENT(print_text(GOLD_COINS_ITEM, true));
}

[[noreturn]] void run_ending(TextLines text) {
  ROUTINE_START();
  STATEMENT(set_colors(ENDING_FOREGROUND, ENDING_BACKGROUND));
  STATEMENT(clear_screen());
  STATEMENT(print_lines(text));
  STATEMENT(wait_any_key());
  end_program();
}

// Whether the normalised command is one of the row's spellings.
bool command_is_one_of(std::span<const std::string_view> spellings) {
  ROUTINE_START();
  int32_t equal = 0;
  for (std::string_view spelling : spellings) {
    STATEMENT(equal = strings_equal(story_state.command, string_literal(spelling)));
    if (equal) return true;
  }
  return false;
}

bool condition_holds(const CommandRow& row) {
  if (row.room != 0 && story_state.room != row.room) return false;
  return !row.needs_gold_coins || story_state.has_gold_coins;
}

// The row's action; true when the command step is over (a move that changed
// the room, so no later row can see the new room).
bool act(const CommandRow& row) {
  ROUTINE_START();
  switch (row.action) {
    case CommandAction::QUIT: end_program();
    case CommandAction::HELP: STATEMENT(show_information_screen(print_help)); break;
    case CommandAction::LOOK: STATEMENT(show_information_screen(print_exits)); break;
    case CommandAction::INVENTORY: STATEMENT(show_information_screen(print_inventory)); break;
    case CommandAction::MOVE: {
      bool moved = false;
      STATEMENT(moved = move(row.direction));
      return moved;
    }
    case CommandAction::STORY_SCREEN: STATEMENT(show_story_screen(row.screen)); break;
    case CommandAction::STAY_ENDING: run_stay_ending();
    case CommandAction::RETURN_ENDING: run_return_ending();
  }
  return false;
}

}  // namespace

void wait_any_key() {
  ROUTINE_START();
  // Keys typed while the screen was being printed do not count.
  int32_t empty = 0;
  do {
    STATEMENT(empty = strings_equal(read_key(), string_literal("")));
  } while (!empty);
  STATEMENT(wait_next_key());
}

void wait_next_key() {
  ROUTINE_START();
  int32_t got_key = 0;
  do {
    const uint32_t mark = input_mark();
    STATEMENT(got_key = strings_differ(read_key(), string_literal("")));
    // Nothing came: sleep until a key or an event for the hook does. Every
    // key and every event wakes the wait, so it needs no time of its own
    // (a browser's idle page would count each time-out as a wake-up).
    if (!got_key) STATEMENT(wait_for_input_after(mark, WAIT_UNTIL_WOKEN));
  } while (!got_key);
}

void draw_turn_screen() {
  ROUTINE_START();
  STATEMENT(print_text("", true));
  STATEMENT(print_text("", true));
  STATEMENT(print_text("", true));

  STATEMENT(set_print_kind(ROW_ART));
  for (const BannerRow& row : BANNER) {
    const int32_t padding = row.field_width > 0 ? row.field_width - int32_t(row.text.size()) : 0;
    STATEMENT(
        print_text(concat_strings(concat_strings(concat_strings(spaces(row.indent), string_literal(row.left_edge)),
                                                 concat_strings(string_literal(row.text), spaces(padding))),
                                  concat_strings(string_literal(row.right_edge), spaces(row.trailing))),
                   true));
  }

  // The compass shows a letter for every direction the exit text names.
  StringValue* exits = story_state.exit_texts[story_state.room];
  int32_t found[DIRECTION_COUNT] = {};
  for (int direction = 0; direction < DIRECTION_COUNT; ++direction)
    STATEMENT(found[direction] = find_substring(0, exits, string_literal(COMPASS[direction].exit_word), false));

  STATEMENT(set_print_kind(ROW_COMPASS));
  STATEMENT(print_text(spaces(COMPASS_INDENT), false));
  STATEMENT(print_text(found[NORTH] ? COMPASS[NORTH].letter : "", true));
  STATEMENT(print_text(COMPASS_WEST_ARM, false));
  STATEMENT(print_text(found[WEST] ? COMPASS[WEST].letter : " ", false));
  STATEMENT(print_text(COMPASS_HUB, false));
  STATEMENT(print_text(found[EAST] ? COMPASS[EAST].letter : " ", false));
  STATEMENT(print_text(COMPASS_EAST_ARM, true));
  STATEMENT(print_text(spaces(COMPASS_INDENT), false));
  STATEMENT(print_text(found[SOUTH] ? COMPASS[SOUTH].letter : "", true));
  STATEMENT(set_print_kind(ROW_TEXT));

  STATEMENT(print_text("", true));
  STATEMENT(print_text(STUCK_HINT, true));
  STATEMENT(print_text("", true));
}

void describe_room() {
  ROUTINE_START();
  STATEMENT(print_lines(ROOMS[story_state.room].description));
}

bool move(Direction direction) {
  const RoomId neighbour = ROOMS[story_state.room].passages[direction];
  if (neighbour == NO_ROOM) return false;
  story_state.room = neighbour;
  return true;
}

void run_command() {
  ROUTINE_START();
  STATEMENT(print_text(COMMAND_PROMPT, false));
  STATEMENT(assign_string(story_state.command, read_command_line(story_state.deadline, run_timeout_ending)));
  STATEMENT(assign_string(story_state.command, trim_left(trim_right(to_upper(story_state.command)))));

  // An empty or unknown line, or a command whose condition does not hold,
  // is ignored without a word.
  for (const CommandRow& row : COMMAND_TABLE) {
    if (!condition_holds(row) || !command_is_one_of(row.spellings)) continue;
    if (act(row)) return;
  }
}

void run_stay_ending() { run_ending(STAY_ENDING_TEXT); }

void run_return_ending() { run_ending(RETURN_ENDING_TEXT); }

void run_timeout_ending() {
  ROUTINE_START();
  STATEMENT(clear_screen());
  STATEMENT(print_lines(TIMEOUT_ENDING_TEXT));
  // The command line switched automatic display off: show the text ourselves.
  STATEMENT(display_now());
  end_program();
}

void set_up_story() {
  ROUTINE_START();
  // First of all: until the episode names it, every desktop shows the window
  // as "Untitled".
  STATEMENT(set_window_title(string_literal(WINDOW_TITLE)));
  STATEMENT(story_state.room = ROOM_MISTY_HALLWAY);
  STATEMENT(story_state.has_gold_coins = true);
  STATEMENT(set_colors(STORY_FOREGROUND, STORY_BACKGROUND));
  STATEMENT(clear_screen());
  STATEMENT(story_state.time_limit_minutes = 30);
  STATEMENT(story_state.time_limit_seconds = 0);
  STATEMENT(story_state.time_limit_total = 60 * story_state.time_limit_minutes + story_state.time_limit_seconds);

  for (int room = 1; room <= ROOM_COUNT; ++room) {
    if (story_state.exit_texts[room] == nullptr) story_state.exit_texts[room] = new_string(0, false);
    STATEMENT(assign_string(story_state.exit_texts[room], string_literal(ROOMS[room].exit_text)));
  }
  if (story_state.command == nullptr) story_state.command = new_string(0, false);
}

void run_opening() {
  ROUTINE_START();
  STATEMENT(print_lines(INTRODUCTION));
  STATEMENT(print_key_prompt(INTRODUCTION_PROMPT));
  STATEMENT(wait_any_key());

  // A key typed ahead ends this screen at once.
  STATEMENT(clear_screen());
  STATEMENT(print_text("", true));
  STATEMENT(print_text("", true));
  STATEMENT(wait_next_key());
}

void start_time_limit() {
  ROUTINE_START();
  // On a clock that does not fall back at midnight, like the command line's.
  STATEMENT(story_state.deadline = seconds_since_start_day() + story_state.time_limit_total);
}

void run_turns() {
  ROUTINE_START();
  for (;;) {
    STATEMENT(clear_screen());
    STATEMENT(draw_turn_screen());
    STATEMENT(describe_room());
    STATEMENT(run_command());
  }
}

void run_story() {
  set_up_story();
  run_opening();
  // The clock starts only now: reading the introduction costs no time.
  start_time_limit();
  run_turns();
}
