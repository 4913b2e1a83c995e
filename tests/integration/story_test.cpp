// Scripted playthroughs of the whole episode: the real runtime threads with
// the fake platform, keys typed through the window's key entry point, and the
// text screen read back as the player would read it.
//
// The threads run on the driven clock: game time moves only while the test
// waits for something, and only once the story and the main loop both sleep,
// so the thirty-minute countdown, the command line's thirty passes a second
// and every key wait cost milliseconds of real time.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "runtime/lifecycle.h"
#include "story/story.h"
#include "story/story_data.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"
#include "tests/support/runtime_clock.h"
#include "tests/support/screen_text.h"

namespace {

// Real time after which a wait counts as a hang: the threads never all slept.
constexpr uint32_t PATIENCE_MS = 20000;
// Game time a wait may run: more than any one step of a script takes (a
// command's keys take about a second at one key event per pass).
constexpr uint64_t GAME_PATIENCE_MS = 60000;
// Game time for the story to act on a key it should act on: more than a key
// wait's own time-out (1 s), so the poll after one has been made too.
constexpr uint64_t SETTLE_MS = 2000;
// Game time between presses on a "press any key" screen.
constexpr uint64_t PRESS_INTERVAL_MS = 300;
constexpr int PRESS_ATTEMPTS = 20;

constexpr uint8_t STORY_COLOURS = 0x08;   // 8 on 0
constexpr uint8_t ENDING_COLOURS = 0x1E;  // 14 on 1

// Any key that the command line ignores: stray presses cannot end up in a
// command.
constexpr uint8_t DISMISS_KEY = '1';

const std::string CLOSING_PROMPT = "Press any key to continue";

std::string row(int number) { return screen_row_trimmed(display_screen(), number); }
std::string screen() { return screen_text(display_screen()); }
uint8_t attribute_at(int row_number, int column) { return screen_cell(display_screen(), row_number, column).attribute; }

bool wait_until(const std::function<bool()>& condition, uint64_t game_ms = GAME_PATIENCE_MS) {
  return fake_run_until(condition, game_ms, PATIENCE_MS);
}

// Lets the story run on for SETTLE_MS of game time.
bool settle() { return fake_run_for_ms(SETTLE_MS, PATIENCE_MS); }

// Whether `state` holds all through SETTLE_MS of game time.
bool holds_on(const std::function<bool()>& state) {
  return fake_run_for_ms(SETTLE_MS, PATIENCE_MS, [&] { return !state(); });
}

bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

void tap(uint8_t key) {
  key_down(key);
  key_up(key);
}

// The countdown the command line draws on row 2 in every pass.
bool countdown_shown() {
  static const std::regex countdown(R"(^ {31} *-?\d+: ?\d+\.\d{3}$)");
  return std::regex_match(row(2), countdown);
}

int prompt_row() {
  for (int number = 17; number <= SCREEN_ROWS; ++number)
    if (row(number) == ">") return number;
  return 0;
}

bool key_buffer_empty() { return key_buffer.head.load() == key_buffer.tail.load(); }

// The command line of a new turn is running and has drained the keys: the
// keys of the previous command stay in the key buffer until that drain.
bool at_command_line() { return key_buffer_empty() && countdown_shown() && prompt_row() != 0; }

void start_game(StoryEntry story = run_story) {
  static char name[] = "nightledger";
  static char* arguments[] = {name, nullptr};
  drive_runtime_clock();
  start_runtime(1, arguments, story, fake_front_end());
}

bool introduction_shown() { return row(3) == "You awaken...from a long slumber...you are laying down in a warm bed."; }
bool banner_shown() { return row(9) == std::string(33, ' ') + "Episode Sixteen:"; }
bool screen_blank() { return screen() == std::string(SCREEN_ROWS, '\n'); }

// Presses a key until the story shows what it should show next; a press made
// before a screen's flush is simply thrown away by it.
bool press_until(const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < PRESS_ATTEMPTS; ++attempt) {
    tap(DISMISS_KEY);
    if (wait_until(condition, PRESS_INTERVAL_MS)) return true;
  }
  return false;
}

// After a fatal failure the helpers return at once, so a broken script ends
// quickly instead of waiting out every later step.
class Story : public testing::Test {
 protected:
  void TearDown() override {
    if (!fake_process_exited()) {
      on_close_request();
      EXPECT_TRUE(fake_wait_for_exit(PATIENCE_MS)) << "the story did not stop on a close request";
    }
  }

  // From the first screen to the first turn.
  void start_playing() {
    start_game();
    ASSERT_TRUE(wait_until(introduction_shown)) << screen();
    ASSERT_TRUE(press_until(banner_shown)) << screen();
  }

  void enter(const std::string& command) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until(at_command_line)) << "no command line for \"" << command << "\":\n" << screen();
    for (char key : command) tap(uint8_t(key));
    tap('\r');
  }

  // The next turn, in the given room, waiting for a command.
  void expect_turn_in(int room) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until(at_command_line)) << "expected the turn screen of room " << room << ":\n" << screen();
    const TextLines description = ROOMS[room].description;
    for (size_t line = 0; line < description.size(); ++line)
      EXPECT_EQ(row(17 + int(line)), description[line]) << "room " << room << "\n" << screen();
    EXPECT_EQ(prompt_row(), 17 + int(description.size())) << screen();
  }

  // An information screen: shown in full, then a key brings back the turn.
  void expect_screen(const std::vector<std::string>& lines) {
    if (HasFatalFailure()) return;
    // The story may still be printing: wait for the whole screen.
    ASSERT_TRUE(wait_until([&] { return row(1) == lines.front() && row(int(lines.size())) == lines.back(); }))
        << "expected \"" << lines.front() << "\":\n"
        << screen();
    for (size_t line = 0; line < lines.size(); ++line) EXPECT_EQ(row(1 + int(line)), lines[line]) << screen();
    EXPECT_EQ(row(1 + int(lines.size())), "") << screen();
    EXPECT_EQ(attribute_at(1, 1), STORY_COLOURS);
    ASSERT_TRUE(press_until(banner_shown)) << screen();
  }

  // The closing prompt on row 25, then a key ends the process with 0.
  void expect_program_end(uint8_t colours) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([] { return row(SCREEN_ROWS) == CLOSING_PROMPT; })) << screen();
    EXPECT_EQ(attribute_at(SCREEN_ROWS, 1), colours);
    ASSERT_TRUE(press_until(fake_process_exited)) << screen();
    EXPECT_EQ(fake_exit_code(), 0);
  }
};

// ---- Introduction, pause screen and deadline ------------------------------------

void type_ahead_then_run_story() {
  tap('x');  // typed before the introduction is even on the screen
  run_story();
}

TEST_F(Story, IntroductionNeedsAFreshKeyThePauseScreenAnotherAndTheClockStartsAfterThem) {
  // A title left by an earlier game in this process would hide one the
  // story never set.
  set_window_title(string_literal("Untitled"));
  start_game(type_ahead_then_run_story);
  ASSERT_TRUE(wait_until([] { return row(15) == "Press any key to Continue..."; })) << screen();
  ASSERT_EQ(INTRODUCTION.size(), 14u);
  for (size_t line = 0; line < INTRODUCTION.size(); ++line) EXPECT_EQ(row(1 + int(line)), INTRODUCTION[line]);
  EXPECT_EQ(row(15), INTRODUCTION_PROMPT);
  EXPECT_EQ(attribute_at(3, 1), STORY_COLOURS);
  // The episode names the window before it shows anything.
  EXPECT_EQ(game_title(), "Nightledger: Tidewraith");

  // The key typed ahead was flushed: the introduction stays.
  EXPECT_TRUE(holds_on(introduction_shown)) << screen();

  // An hour spent reading does not count against the time limit.
  fake_clock_advance_ms(3600 * 1000);

  tap(DISMISS_KEY);
  ASSERT_TRUE(wait_until(screen_blank)) << screen();
  EXPECT_TRUE(holds_on(screen_blank)) << "the pause screen must wait for a key:\n" << screen();

  tap(DISMISS_KEY);
  ASSERT_TRUE(wait_until(at_command_line)) << screen();
  // The first pass may come within the millisecond the clock started in.
  EXPECT_TRUE(std::regex_search(row(2), std::regex(R"((30: 0\.000|29:5\d\.\d{3})$)"))) << row(2);
}

TEST_F(Story, AKeyTypedAheadEndsThePauseScreenAtOnce) {
  start_game();
  ASSERT_TRUE(wait_until(introduction_shown)) << screen();
  ASSERT_TRUE(settle());  // the introduction's flush is over
  tap(DISMISS_KEY);
  tap(DISMISS_KEY);
  EXPECT_TRUE(wait_until(banner_shown, SETTLE_MS)) << screen();
}

// ---- The turn screen and the map --------------------------------------------------

// What every turn screen shows around the room: banner, compass and hint.
void expect_turn_frame(int room, const std::string& exits) {
  SCOPED_TRACE("room " + std::to_string(room));
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(3), "");
  const std::string underscores(32, '_');
  EXPECT_EQ(row(4), std::string(23, ' ') + underscores);
  EXPECT_EQ(row(5), std::string(22, ' ') + "/Nightledger" + std::string(21, ' ') + "\\");
  EXPECT_EQ(screen_row(display_screen(), 6),
            std::string(22, ' ') + "/Written by: Halvorsk" + std::string(12, ' ') + "\\" + std::string(24, ' '));
  EXPECT_EQ(row(7), std::string(22, ' ') + "/" + underscores + "\\");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(9), std::string(33, ' ') + "Episode Sixteen:");
  EXPECT_EQ(row(10), std::string(32, ' ') + "Tidewraith");

  auto letter = [&](char direction) { return exits.find(direction) != std::string::npos ? direction : ' '; };
  std::string north = std::string(38, ' ') + letter('N');
  std::string south = std::string(38, ' ') + letter('S');
  north.erase(north.find_last_not_of(' ') + 1);
  south.erase(south.find_last_not_of(' ') + 1);
  EXPECT_EQ(row(11), north);
  EXPECT_EQ(screen_row(display_screen(), 12),
            "*" + std::string(33, '-') + "* " + letter('W') + " + " + letter('E') + " *" + std::string(36, '-') + "*");
  EXPECT_EQ(row(13), south);
  EXPECT_EQ(row(14), "");
  EXPECT_EQ(row(15), "If you are stuck just type HELP.");
  EXPECT_EQ(row(16), "");
  EXPECT_EQ(attribute_at(15, 1), STORY_COLOURS);
}

struct Walk {
  const char* command;
  int room;
  const char* exits;   // compass letters the room shows
  const char* marker;  // a phrase of the room's description
};

TEST_F(Story, BothLoopsOfTheMapWithEverySpellingOfTheMoves) {
  // 1-2-3-4-5-6-7-8-1, then 1-8-7-9-10-11-12-13-5-6-7, and back to 5 and 13.
  const Walk walk[] = {
      {"", 1, "NE", "narrow hallway"},       {"GO EAST", 2, "EW", "JESSE standing"},
      {"EAST", 3, "NW", "it's LORI."},       {"N", 4, "NS", "try to findout"},
      {"GO NORTH", 5, "NSW", "swing music"}, {"W", 6, "EW", "name KHARON."},
      {"GO WEST", 7, "NSE", "before WILL."}, {"S", 8, "NS", "lone wolf"},
      {"SOUTH", 1, "NE", "narrow hallway"},  {"NORTH", 8, "NS", "lone wolf"},
      {"N", 7, "NSE", "before WILL."},       {"N", 9, "NS", "Saloon"},
      {"N", 10, "SE", "motel room"},         {"E", 11, "EW", "at the alter."},
      {"EAST", 12, "WS", "your office"},     {"GO SOUTH", 13, "NS", "void of light."},
      {"S", 5, "NSW", "swing music"},        {"WEST", 6, "EW", "name KHARON."},
      {"W", 7, "NSE", "before WILL."},       {"E", 6, "EW", "name KHARON."},
      {"E", 5, "NSW", "swing music"},        {"N", 13, "NS", "void of light."},
  };
  start_playing();
  for (const Walk& step : walk) {
    SCOPED_TRACE(std::string("after \"") + step.command + "\"");
    if (*step.command) enter(step.command);
    expect_turn_in(step.room);
    EXPECT_TRUE(shows(step.marker)) << screen();
    expect_turn_frame(step.room, step.exits);
  }
}

TEST_F(Story, InputThatMatchesNoRowChangesNothing) {
  start_playing();
  // No passage that way, two spaces inside, an empty line, commands the
  // help screen names but no row accepts, and words that are only parts of
  // commands.
  for (const char* command : {"S", "W", "GO  NORTH", "", "TALK", "USE", "NORTHEAST", "GO"}) {
    SCOPED_TRACE(std::string("after \"") + command + "\"");
    enter(command);
    expect_turn_in(ROOM_MISTY_HALLWAY);
  }
  // Lower case with spaces around it is still the look command.
  enter("  look  ");
  expect_screen({"NORTH OR EAST", "", "PRESS ANY KEY..."});
  enter("n");
  expect_turn_in(ROOM_COLD_BREEZE);
}

// ---- Information screens ---------------------------------------------------------------

TEST_F(Story, HelpLookInventoryAndTheCoinsWithEachSpelling) {
  const std::vector<std::string> help = {
      "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...",
      "",
      "LOOK                         - CHECK FOR AVAILABLE EXITS",
      "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION",
      "EXAMINE (OBJECT)             - EXAMINE AN OBJECT",
      "USE (OBJECT)                 - USE AN OBJECT",
      "READ (OBJECT)                - READ AN OBJECT",
      "TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT",
      "TALK                         - TALK TO SOMEONE",
      "PRESENT EVIDENCE             - WHEN YOU THINK YOU'VE SOLVED THE CASE",
      "INVENTORY                    - VIEW YOUR INVENTORY",
      "HELP                         - VIEW THIS SCREEN",
      "END                          - END GAME",
      "",
      "PRESS ANY KEY...",
  };
  const std::vector<std::string> inventory = {"INVENTORY...", "", "A pair of two gold coins.", "", "PRESS ANY KEY..."};
  const std::vector<std::string> coins = {"Two solid gold coins, they look extremely old and the images on them",
                                          "are long since faded."};
  start_playing();
  for (const char* command : {"HELP", "H"}) {
    enter(command);
    expect_screen(help);
  }
  for (const char* command : {"LOOK AROUND", "LOOK", "L"}) {
    enter(command);
    expect_screen({"NORTH OR EAST", "", "PRESS ANY KEY..."});
  }
  for (const char* command : {"INVENTORY", "INV", "ITEMS", "I"}) {
    enter(command);
    expect_screen(inventory);
  }
  enter("EXAMINE GOLD COINS");
  expect_screen(coins);

  enter("N");
  expect_turn_in(ROOM_COLD_BREEZE);
  enter("L");
  expect_screen({"NORTH OR SOUTH", "", "PRESS ANY KEY..."});
  enter("EXAMINE GOLD COINS");
  expect_screen(coins);
  enter("N");
  enter("LOOK");
  expect_screen({"NORTH, SOUTH, OR EAST", "", "PRESS ANY KEY..."});
}

struct Dialogue {
  const char* command;
  std::vector<std::string> lines;  // the whole screen for short ones; first and last otherwise
  size_t line_count;
};

class People : public Story {
 protected:
  // Each command does nothing in the room next door, then shows its screen
  // in the person's room; with `repeat`, every screen a second time.
  void talk(const std::vector<std::string>& path, int next_door, const std::string& step_in, int room,
            const std::vector<Dialogue>& dialogues, std::vector<std::string> also_nothing_next_door = {},
            bool repeat = false) {
    start_playing();
    for (const std::string& move : path) enter(move);
    expect_turn_in(next_door);
    for (const Dialogue& dialogue : dialogues) also_nothing_next_door.push_back(dialogue.command);
    for (const std::string& command : also_nothing_next_door) {
      SCOPED_TRACE("\"" + command + "\" next door");
      enter(command);
      expect_turn_in(next_door);
    }
    enter(step_in);
    expect_turn_in(room);
    for (int visit = 0; visit < (repeat ? 2 : 1); ++visit) {
      for (const Dialogue& dialogue : dialogues) {
        if (HasFatalFailure()) return;
        SCOPED_TRACE(std::string("\"") + dialogue.command + "\"");
        enter(dialogue.command);
        ASSERT_TRUE(wait_until([&] {
          return row(1) == dialogue.lines.front() && row(int(dialogue.line_count)) == dialogue.lines.back();
        })) << screen();
        if (dialogue.lines.size() == dialogue.line_count) {
          for (size_t line = 0; line < dialogue.line_count; ++line)
            EXPECT_EQ(row(1 + int(line)), dialogue.lines[line]) << screen();
        }
        // A story screen has no key prompt of its own.
        for (int number = int(dialogue.line_count) + 1; number <= SCREEN_ROWS; ++number)
          EXPECT_EQ(row(number), "") << screen();
        EXPECT_EQ(attribute_at(1, 1), STORY_COLOURS);
        ASSERT_TRUE(press_until(banner_shown)) << screen();
        expect_turn_in(room);
      }
    }
  }
};

TEST_F(People, Jesse) {
  talk({}, ROOM_MISTY_HALLWAY, "E", ROOM_ECHOING_HALLWAY,
       {
           {"EXAMINE JESSE",
            {"She's just as you last saw her. Her hair is perfectly straight, her",
             "skin is pales almost having an artifical look. She's wearing a black", "dress.", "", "TALK TO JESSE",
             "WHERE AM I", "TALK TO KHARON"},
            7},
           {"TALK TO JESSE",
            {"Hey, you made it. You're a little early but that can change", "you out with any questions you may have."},
            3},
           {"WHERE AM I", {"You are between the realm of life and death. It's pretty neat", "life together."}, 4},
           {"TALK TO KHARON",
            {"Yeah, he's incharge of this place. He helps all those who wander", "over to this place."},
            2},
       });
}

TEST_F(People, LoriAndTheSameWordsAgain) {
  talk({"E"}, ROOM_ECHOING_HALLWAY, "E", ROOM_SHADOWED_ROOM,
       {
           {"EXAMINE LORI",
            {"She has a worried look on her face, she can't seem to stand still.", "", "TALK TO LORI", "WHAT HAPPENED"},
            4},
           {"TALK TO LORI", {"I don't know what happened. I feel so cold, can you help me?"}, 1},
           {"WHAT HAPPENED", {"I don't know."}, 1},
       },
       {}, true);
}

TEST_F(People, Will) {
  talk({"N"}, ROOM_COLD_BREEZE, "N", ROOM_WILLS_ROOM,
       {
           {"EXAMINE WILL",
            {"You see him leaning against the wall, he no longer has a cane, and",
             "seems to have a relaxed look upon his face.", "", "TALK TO WILL", "ARE WE DEAD", "THE DOVE"},
            6},
           {"TALK TO WILL",
            {"Looks like we're all here together. But at least one of us can", "of disease of old age."},
            3},
           {"ARE WE DEAD",
            {"I don't know. Supposedly we are but the Ferryman takes offers",
             "to return those back to the living. Do you have any offerings?"},
            2},
           {"THE DOVE",
            {"The Dove has a way of bringing death to those around it. But",
             "the Dove will be the source of ending what it's started."},
            2},
       });
}

TEST_F(People, KharonAndTheEndingsOnlyInHisHall) {
  talk({"N", "N"}, ROOM_WILLS_ROOM, "E", ROOM_FERRYMAN_HALL,
       {
           {"EXAMINE KHARON",
            {"The being stands before you, wearing faded black robes, and it's", "face isn't visible.", "",
             "TALK TO KHARON", "ASK WHERE YOU ARE", "ASK ABOUT THE DOVE"},
            6},
           {"TALK TO KHARON",
            {"If you wish to venture forth back into the world of the living, I",
             "must recieve a token from you, if not just say so, and you will be",
             "in this realm for all eternity. -I WISH TO STAY or GIVE GOLD COINS-"},
            3},
           {"ASK WHERE YOU ARE",
            {"You are where all those who have their lives taken before the assigned", "given date and time."},
            2},
           {"ASK ABOUT THE DOVE",
            {"The item that wishes to bring forth evil to the world and corrupt",
             "so blindly will fall and be within this realm for all eternity."},
            3},
       },
       {"I WISH TO STAY", "GIVE GOLD COINS"});
}

// ---- Endings and the ways out ---------------------------------------------------------------

TEST_F(Story, StayingEndsInYellowOnBlue) {
  start_playing();
  for (const char* move : {"N", "N", "E"}) enter(move);
  expect_turn_in(ROOM_FERRYMAN_HALL);
  enter("I WISH TO STAY");
  ASSERT_TRUE(wait_until([] { return row(2) == "This is where you'll be for all eternity."; })) << screen();
  EXPECT_EQ(row(1), "The room begin's to grow dark as you are alone in a vast sea of death.");
  EXPECT_EQ(attribute_at(1, 1), ENDING_COLOURS);
  EXPECT_EQ(attribute_at(SCREEN_ROWS, SCREEN_COLUMNS), ENDING_COLOURS) << "the whole screen turns blue";
  EXPECT_TRUE(holds_on([] { return row(SCREEN_ROWS).empty(); })) << "the ending waits for its own key first";
  ASSERT_TRUE(press_until([] { return row(SCREEN_ROWS) == CLOSING_PROMPT; })) << screen();
  EXPECT_EQ(row(1), "The room begin's to grow dark as you are alone in a vast sea of death.");
  expect_program_end(ENDING_COLOURS);
}

TEST_F(Story, GivingTheCoinsReturnsToTheLivingWithoutAWordToAnyone) {
  start_playing();
  for (const char* move : {"N", "N", "E"}) enter(move);
  enter("GIVE GOLD COINS");
  ASSERT_TRUE(wait_until([] { return row(9) == "Nightledger Episode 17: Emberfall"; })) << screen();
  EXPECT_EQ(row(1), "You awaken to find Jesse and the Police Chief sitting by your bed. A");
  EXPECT_EQ(row(5), "them to absolute justice. By any means possible.");
  EXPECT_EQ(row(6), "");
  EXPECT_EQ(row(7), "Stay Tuned...for another thrilling case of...");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(attribute_at(1, 1), ENDING_COLOURS);
  ASSERT_TRUE(press_until([] { return row(SCREEN_ROWS) == CLOSING_PROMPT; })) << screen();
  expect_program_end(ENDING_COLOURS);
}

const char* const TIMEOUT_TEXT[] = {
    "You wander for all eternity through a maze of darkness. Forever lost.",
    "Those who committed such acts against you and the innocent who tried to",
    "reveal the cult to the world. Now have one new member to it's club.",
};

bool timeout_ending_shown() { return row(1) == TIMEOUT_TEXT[0] && row(3) == TIMEOUT_TEXT[2]; }

void expect_timeout_ending() {
  for (int line = 0; line < 3; ++line) EXPECT_EQ(row(1 + line), TIMEOUT_TEXT[line]);
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(attribute_at(1, 1), STORY_COLOURS);
}

TEST_F(Story, TimeRunningOutWhileTypingDiscardsTheLine) {
  start_playing();
  ASSERT_TRUE(wait_until(at_command_line));
  const int prompt = prompt_row();
  for (char key : std::string("LOO")) tap(uint8_t(key));
  ASSERT_TRUE(wait_until([&] { return row(prompt) == "> LOO"; })) << screen();
  fake_clock_advance_ms(1800 * 1000);
  ASSERT_TRUE(wait_until(timeout_ending_shown)) << screen();
  expect_timeout_ending();
  EXPECT_FALSE(shows("LOO")) << screen();
  expect_program_end(STORY_COLOURS);
}

TEST_F(Story, TimeRunningOutOnAnInformationScreenEndsTheGameAtTheNextCommandLine) {
  start_playing();
  enter("H");
  ASSERT_TRUE(wait_until([] { return row(15) == "PRESS ANY KEY..."; })) << screen();
  fake_clock_advance_ms(1801 * 1000);
  EXPECT_TRUE(holds_on([] { return row(15) == "PRESS ANY KEY..."; })) << "an information screen keeps waiting:\n"
                                                                      << screen();
  tap(DISMISS_KEY);
  ASSERT_TRUE(wait_until(timeout_ending_shown)) << screen();
  expect_timeout_ending();
  expect_program_end(STORY_COLOURS);
}

// ---- Midnight ---------------------------------------------------------------------

// The game started at 23:45: the thirty minutes run on across midnight as if
// no midnight happened.
void start_at_quarter_to_midnight() { fake_set_calendar(1700000000, 23, 45, 0); }

bool countdown_reads(const std::string& pattern) {
  return std::regex_search(row(2), std::regex(pattern + R"(\.\d{3}$)"));
}

TEST_F(Story, TheCountdownAndTheTimeOutRunOnAcrossMidnight) {
  start_at_quarter_to_midnight();
  start_playing();
  ASSERT_TRUE(wait_until(at_command_line)) << screen();
  fake_clock_advance_ms(900 * 1000);  // 00:00:01 or so
  EXPECT_TRUE(wait_until([] { return countdown_reads(R"( 14:5\d)"); })) << row(2);
  fake_clock_advance_ms(900 * 1000);  // 00:15:01 or so
  ASSERT_TRUE(wait_until(timeout_ending_shown)) << screen();
  expect_timeout_ending();
  expect_program_end(STORY_COLOURS);
}

TEST_F(Story, AMidnightPassedOnAnInformationScreenCostsOnlyTheTimeSpent) {
  start_at_quarter_to_midnight();
  start_playing();
  enter("H");
  ASSERT_TRUE(wait_until([] { return row(15) == "PRESS ANY KEY..."; })) << screen();
  fake_clock_advance_ms(1200 * 1000);  // twenty minutes, to 00:05 or so
  ASSERT_TRUE(press_until(at_command_line)) << screen();
  EXPECT_TRUE(wait_until([] { return countdown_reads(R"( 9:5\d)"); })) << row(2);
  fake_clock_advance_ms(600 * 1000);
  ASSERT_TRUE(wait_until(timeout_ending_shown)) << screen();
  expect_timeout_ending();
  expect_program_end(STORY_COLOURS);
}

class Quitting : public Story, public testing::WithParamInterface<const char*> {};

TEST_P(Quitting, EndsAtOnceWithoutAWordOfTheStory) {
  start_playing();
  enter("E");
  expect_turn_in(ROOM_ECHOING_HALLWAY);
  enter(GetParam());
  ASSERT_TRUE(wait_until([] { return row(SCREEN_ROWS) == CLOSING_PROMPT; })) << screen();
  // The turn screen stays as it was above the closing prompt.
  EXPECT_TRUE(banner_shown()) << screen();
  EXPECT_EQ(row(17), ROOMS[ROOM_ECHOING_HALLWAY].description[0]);
  expect_program_end(STORY_COLOURS);
}

INSTANTIATE_TEST_SUITE_P(EverySpelling, Quitting, testing::Values("Q", "END", "QUIT", "EXIT"));

}  // namespace
