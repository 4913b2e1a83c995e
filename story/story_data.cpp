// Every text of the episode, the map and the command table. The texts are
// the game's own, kept exactly as written (spelling slips included).
#include "story/story_data.h"

namespace {

// ---- Commands that are also printed as hints ---------------------------------
constexpr std::string_view LOOK = "LOOK";
// Each of these is both a spelling in COMMAND_ROWS and a line printed on an examine screen, so the
// hint shown and the text accepted stay the same. The command is upper-cased and trimmed at both
// ends before comparing, so every spelling must be upper case with no outer spaces.
constexpr std::string_view INVENTORY = "INVENTORY";
constexpr std::string_view HELP = "HELP";
constexpr std::string_view END = "END";
constexpr std::string_view TALK_TO_JESSE = "TALK TO JESSE";
constexpr std::string_view WHERE_AM_I = "WHERE AM I";
constexpr std::string_view TALK_TO_KHARON = "TALK TO KHARON";
constexpr std::string_view TALK_TO_LORI = "TALK TO LORI";
constexpr std::string_view WHAT_HAPPENED = "WHAT HAPPENED";
constexpr std::string_view TALK_TO_WILL = "TALK TO WILL";
constexpr std::string_view ARE_WE_DEAD = "ARE WE DEAD";
constexpr std::string_view THE_DOVE = "THE DOVE";
constexpr std::string_view ASK_WHERE_YOU_ARE = "ASK WHERE YOU ARE";
constexpr std::string_view ASK_ABOUT_THE_DOVE = "ASK ABOUT THE DOVE";
constexpr std::string_view I_WISH_TO_STAY = "I WISH TO STAY";
// KHARON_OFFER_TEXT writes this command and I_WISH_TO_STAY out in its own words, so a change to
// either constant leaves that printed line as it is.
constexpr std::string_view GIVE_GOLD_COINS = "GIVE GOLD COINS";

// ---- Rooms ----------------------------------------------------------------------
constexpr std::string_view MISTY_HALLWAY[] = {
    "You find yourself standing in a narrow hallway. A faint mist",
    "is flowing near your feet.",
};
// Each element is printed as its own line under the compass on every turn in that room, so line
// breaks are chosen here.
constexpr std::string_view ECHOING_HALLWAY[] = {
    "Walking down the hallway, the echos of your footsteps stretch out",
    "for what appears to be eternity. You see JESSE standing off to the",
    "wall.",
};
constexpr std::string_view SHADOWED_ROOM[] = {
    "You enter a small room and from the shadows you can see the outline",
    "of a woman...it's LORI.",
};
constexpr std::string_view DARK_MIST[] = {
    "You travel through the darkness and mist and try to findout just",
    "where it is you are.",
};
constexpr std::string_view SWING_MUSIC[] = {
    "In the distance or so you think it is the distance...you hear what",
    "can only be described as swing music playing.",
};
constexpr std::string_view FERRYMAN_HALL[] = {
    "You enter the vastly large room, you see a cloaked figure standing",
    "as tall as a house, and you feel as if they can see into your soul.",
    "It whispers it's name KHARON.",
};
constexpr std::string_view WILLS_ROOM[] = {
    "You find yourself standing before WILL. He gives you a nod and a smile.",
};
constexpr std::string_view COLD_BREEZE[] = {
    "A cold breeze brushes past you and howls like a lone wolf.",
};
constexpr std::string_view SALOON[] = {
    "You enter what appears to be a Saloon of some sort. You hear old style",
    "piano music pay and could hear people carrying on conversations. But find",
    "that you are alone...",
};
constexpr std::string_view MOTEL_ROOM[] = {
    "A small motel room greets you. You notice a blood stained spot right",
    "by your feet. Just what is happening here?",
};
constexpr std::string_view ALTAR[] = {
    "Slowly you walk though the doorway and find Jesse standing at the alter.",
    "Though the Justice of the Peace is missing, she greets you with a smile",
    "just before shes falls into complete darkness.",
};
constexpr std::string_view OFFICE[] = {
    "You walk into your office and find that it's just as you've left it.",
    "But somethings not right. You walk over to your desk and find that it's",
    "covered in dust. As if no one's been here in ages.",
};
constexpr std::string_view DARK_ROOM[] = {
    "A dark room, void of life, and void of light.",
};

// ---- People and the coins ---------------------------------------------------------
constexpr std::string_view EXAMINE_GOLD_COINS_TEXT[] = {
    "Two solid gold coins, they look extremely old and the images on them",
    "are long since faded.",
};
// Examine screens end with a blank element and then the hint commands; the screen is cleared,
// printed and held until a key, with no prompt row. These hints act only in ROOM_ECHOING_HALLWAY,
// the room their rows name.
constexpr std::string_view EXAMINE_JESSE_TEXT[] = {
    "She's just as you last saw her. Her hair is perfectly straight, her",
    "skin is pales almost having an artifical look. She's wearing a black",
    "dress.",
    "",
    TALK_TO_JESSE,
    WHERE_AM_I,
    TALK_TO_KHARON,
};
constexpr std::string_view TALK_TO_JESSE_TEXT[] = {
    "Hey, you made it. You're a little early but that can change",
    "everything and fast. How are you feeling? Kharon will help",
    "you out with any questions you may have.",
};
constexpr std::string_view WHERE_AM_I_TEXT[] = {
    "You are between the realm of life and death. It's pretty neat",
    "right? It's quite nice here, you never fell hunger, sorrow, or",
    "pain. We can stay here forever, go anywhere, and live quite the",
    "life together.",
};
// Shown for TALK TO KHARON in ROOM_ECHOING_HALLWAY; the same spelling in ROOM_FERRYMAN_HALL shows
// KHARON_OFFER_TEXT instead, and the room field of each row keeps the two apart.
constexpr std::string_view JESSE_ON_KHARON_TEXT[] = {
    "Yeah, he's incharge of this place. He helps all those who wander",
    "over to this place.",
};
constexpr std::string_view EXAMINE_LORI_TEXT[] = {
    "She has a worried look on her face, she can't seem to stand still.",
    "",
    TALK_TO_LORI,
    WHAT_HAPPENED,
};
constexpr std::string_view TALK_TO_LORI_TEXT[] = {
    "I don't know what happened. I feel so cold, can you help me?",
};
constexpr std::string_view WHAT_HAPPENED_TEXT[] = {
    "I don't know.",
};
constexpr std::string_view EXAMINE_WILL_TEXT[] = {
    "You see him leaning against the wall, he no longer has a cane, and",
    "seems to have a relaxed look upon his face.",
    "",
    TALK_TO_WILL,
    ARE_WE_DEAD,
    THE_DOVE,
};
constexpr std::string_view TALK_TO_WILL_TEXT[] = {
    "Looks like we're all here together. But at least one of us can",
    "easily escape this place. I'm just happ to not live with the pain",
    "of disease of old age.",
};
constexpr std::string_view ARE_WE_DEAD_TEXT[] = {
    "I don't know. Supposedly we are but the Ferryman takes offers",
    "to return those back to the living. Do you have any offerings?",
};
constexpr std::string_view THE_DOVE_TEXT[] = {
    "The Dove has a way of bringing death to those around it. But",
    "the Dove will be the source of ending what it's started.",
};
// TALK TO KHARON here shows KHARON_OFFER_TEXT, the one screen that names both ending commands.
constexpr std::string_view EXAMINE_KHARON_TEXT[] = {
    "The being stands before you, wearing faded black robes, and it's",
    "face isn't visible.",
    "",
    TALK_TO_KHARON,
    ASK_WHERE_YOU_ARE,
    ASK_ABOUT_THE_DOVE,
};
constexpr std::string_view KHARON_OFFER_TEXT[] = {
    "If you wish to venture forth back into the world of the living, I",
    "must recieve a token from you, if not just say so, and you will be",
    "in this realm for all eternity. -I WISH TO STAY or GIVE GOLD COINS-",
};
constexpr std::string_view ASK_WHERE_YOU_ARE_TEXT[] = {
    "You are where all those who have their lives taken before the assigned",
    "given date and time.",
};
constexpr std::string_view ASK_ABOUT_THE_DOVE_TEXT[] = {
    "The item that wishes to bring forth evil to the world and corrupt",
    "those who embrace all that it promotes. Soon those who follow it",
    "so blindly will fall and be within this realm for all eternity.",
};

// ---- Command spellings ----------------------------------------------------------------
constexpr std::string_view QUIT_SPELLINGS[] = {END, "QUIT", "EXIT", "Q"};
// Order within a list does not matter: command_is_one_of stops at the first equal spelling. A line
// that matches rows of two actions whose conditions hold in the same room runs both, in table
// order.
constexpr std::string_view HELP_SPELLINGS[] = {HELP, "H", "?"};
constexpr std::string_view LOOK_SPELLINGS[] = {"LOOK AROUND", LOOK, "L"};
constexpr std::string_view INVENTORY_SPELLINGS[] = {INVENTORY, "INV", "ITEMS", "I"};
constexpr std::string_view NORTH_SPELLINGS[] = {"GO NORTH", "NORTH", "N"};
constexpr std::string_view EAST_SPELLINGS[] = {"GO EAST", "EAST", "E"};
constexpr std::string_view SOUTH_SPELLINGS[] = {"GO SOUTH", "SOUTH", "S"};
constexpr std::string_view WEST_SPELLINGS[] = {"GO WEST", "WEST", "W"};
// Examine and say rows accept one exact spelling each, so no short form of these commands is
// taken.
constexpr std::string_view EXAMINE_GOLD_COINS[] = {"EXAMINE GOLD COINS"};
constexpr std::string_view EXAMINE_JESSE[] = {"EXAMINE JESSE"};
constexpr std::string_view SAY_TALK_TO_JESSE[] = {TALK_TO_JESSE};
constexpr std::string_view SAY_WHERE_AM_I[] = {WHERE_AM_I};
constexpr std::string_view SAY_TALK_TO_KHARON[] = {TALK_TO_KHARON};
constexpr std::string_view EXAMINE_LORI[] = {"EXAMINE LORI"};
constexpr std::string_view SAY_TALK_TO_LORI[] = {TALK_TO_LORI};
constexpr std::string_view SAY_WHAT_HAPPENED[] = {WHAT_HAPPENED};
constexpr std::string_view EXAMINE_WILL[] = {"EXAMINE WILL"};
constexpr std::string_view SAY_TALK_TO_WILL[] = {TALK_TO_WILL};
constexpr std::string_view SAY_ARE_WE_DEAD[] = {ARE_WE_DEAD};
constexpr std::string_view SAY_THE_DOVE[] = {THE_DOVE};
constexpr std::string_view EXAMINE_KHARON[] = {"EXAMINE KHARON"};
constexpr std::string_view SAY_ASK_WHERE_YOU_ARE[] = {ASK_WHERE_YOU_ARE};
constexpr std::string_view SAY_ASK_ABOUT_THE_DOVE[] = {ASK_ABOUT_THE_DOVE};
constexpr std::string_view SAY_I_WISH_TO_STAY[] = {I_WISH_TO_STAY};
constexpr std::string_view SAY_GIVE_GOLD_COINS[] = {GIVE_GOLD_COINS};

// Rows whose action is not STORY_SCREEN carry this empty list; act reads screen only for
// STORY_SCREEN and direction only for MOVE, so the other rows fill direction with NORTH.
constexpr TextLines NO_SCREEN{};

// Fields are spellings, room (0 for any room), needs_gold_coins, action, direction and screen.
// run_command tries the rows in this order, and each row whose condition holds and whose spelling
// matches acts; only a MOVE that changed the room ends the search. Example: "N" in
// ROOM_MISTY_HALLWAY matches the north row, moves to ROOM_COLD_BREEZE and stops; in
// ROOM_ECHOING_HALLWAY north is NO_ROOM, so the search goes on, finds nothing else and the line
// does nothing.
const CommandRow COMMAND_ROWS[] = {
    {QUIT_SPELLINGS, 0, false, CommandAction::QUIT, NORTH, NO_SCREEN},
    {HELP_SPELLINGS, 0, false, CommandAction::HELP, NORTH, NO_SCREEN},
    {LOOK_SPELLINGS, 0, false, CommandAction::LOOK, NORTH, NO_SCREEN},
    {INVENTORY_SPELLINGS, 0, false, CommandAction::INVENTORY, NORTH, NO_SCREEN},
    {NORTH_SPELLINGS, 0, false, CommandAction::MOVE, NORTH, NO_SCREEN},
    {EAST_SPELLINGS, 0, false, CommandAction::MOVE, EAST, NO_SCREEN},
    {SOUTH_SPELLINGS, 0, false, CommandAction::MOVE, SOUTH, NO_SCREEN},
    {WEST_SPELLINGS, 0, false, CommandAction::MOVE, WEST, NO_SCREEN},
    {EXAMINE_GOLD_COINS, 0, true, CommandAction::STORY_SCREEN, NORTH, EXAMINE_GOLD_COINS_TEXT},
    {EXAMINE_JESSE, ROOM_ECHOING_HALLWAY, false, CommandAction::STORY_SCREEN, NORTH, EXAMINE_JESSE_TEXT},
    {SAY_TALK_TO_JESSE, ROOM_ECHOING_HALLWAY, false, CommandAction::STORY_SCREEN, NORTH, TALK_TO_JESSE_TEXT},
    {SAY_WHERE_AM_I, ROOM_ECHOING_HALLWAY, false, CommandAction::STORY_SCREEN, NORTH, WHERE_AM_I_TEXT},
    {SAY_TALK_TO_KHARON, ROOM_ECHOING_HALLWAY, false, CommandAction::STORY_SCREEN, NORTH, JESSE_ON_KHARON_TEXT},
    {EXAMINE_LORI, ROOM_SHADOWED_ROOM, false, CommandAction::STORY_SCREEN, NORTH, EXAMINE_LORI_TEXT},
    {SAY_TALK_TO_LORI, ROOM_SHADOWED_ROOM, false, CommandAction::STORY_SCREEN, NORTH, TALK_TO_LORI_TEXT},
    {SAY_WHAT_HAPPENED, ROOM_SHADOWED_ROOM, false, CommandAction::STORY_SCREEN, NORTH, WHAT_HAPPENED_TEXT},
    {EXAMINE_WILL, ROOM_WILLS_ROOM, false, CommandAction::STORY_SCREEN, NORTH, EXAMINE_WILL_TEXT},
    {SAY_TALK_TO_WILL, ROOM_WILLS_ROOM, false, CommandAction::STORY_SCREEN, NORTH, TALK_TO_WILL_TEXT},
    {SAY_ARE_WE_DEAD, ROOM_WILLS_ROOM, false, CommandAction::STORY_SCREEN, NORTH, ARE_WE_DEAD_TEXT},
    {SAY_THE_DOVE, ROOM_WILLS_ROOM, false, CommandAction::STORY_SCREEN, NORTH, THE_DOVE_TEXT},
    {EXAMINE_KHARON, ROOM_FERRYMAN_HALL, false, CommandAction::STORY_SCREEN, NORTH, EXAMINE_KHARON_TEXT},
    {SAY_TALK_TO_KHARON, ROOM_FERRYMAN_HALL, false, CommandAction::STORY_SCREEN, NORTH, KHARON_OFFER_TEXT},
    {SAY_ASK_WHERE_YOU_ARE, ROOM_FERRYMAN_HALL, false, CommandAction::STORY_SCREEN, NORTH, ASK_WHERE_YOU_ARE_TEXT},
    {SAY_ASK_ABOUT_THE_DOVE, ROOM_FERRYMAN_HALL, false, CommandAction::STORY_SCREEN, NORTH, ASK_ABOUT_THE_DOVE_TEXT},
    {SAY_I_WISH_TO_STAY, ROOM_FERRYMAN_HALL, false, CommandAction::STAY_ENDING, NORTH, NO_SCREEN},
    // The coins are always carried, so giving them asks nothing of the state.
    {SAY_GIVE_GOLD_COINS, ROOM_FERRYMAN_HALL, false, CommandAction::RETURN_ENDING, NORTH, NO_SCREEN},
};

// ---- Introduction, help and endings --------------------------------------------------
constexpr std::string_view INTRODUCTION_TEXT[] = {
    "",
    "",
    "You awaken...from a long slumber...you are laying down in a warm bed.",
    "But you don't know just where you are...but you feel as if you've been",
    "here before. The silence is replaced with what sound's like an old time",
    "record player...you can also hear people having a conversation. You",
    "slowly get out of the bed and make yourself over to the door. You stop",
    "and find that where you got shot was nothing at all. Not a wound or a",
    "scratch. You open the door and step out into what looks like a party",
    "of somekind. Only one place to go and that's ahead. Maybe, you'll",
    "find some answers to the stack of questions you have piling up in your",
    "mind.",
    "",
    "",
};

// print_help pads each left entry with HELP_COMMAND_WIDTH minus its length in spaces, then adds
// HELP_SEPARATOR and the meaning, so the meanings line up. The entries are only printed: a line
// typed as shown acts only if COMMAND_ROWS has that exact spelling.
constexpr HelpLine HELP_TABLE[] = {
    {LOOK, "CHECK FOR AVAILABLE EXITS"},
    {"NORTH, EAST ,SOUTH, AND WEST", "MOVE TO AN AVAILABLE LOCATION"},
    {"EXAMINE (OBJECT)", "EXAMINE AN OBJECT"},
    {"USE (OBJECT)", "USE AN OBJECT"},
    {"READ (OBJECT)", "READ AN OBJECT"},
    {"TAKE (OBJECT)", "TAKE OR MOVE AN OBJECT"},
    {"TALK", "TALK TO SOMEONE"},
    {"PRESENT EVIDENCE", "WHEN YOU THINK YOU'VE SOLVED THE CASE"},
    {INVENTORY, "VIEW YOUR INVENTORY"},
    {HELP, "VIEW THIS SCREEN"},
    {END, "END GAME"},
};

// Both ending texts go through run_ending: ending colours, a cleared screen, then a key wait
// before the program ends.
constexpr std::string_view STAY_TEXT[] = {
    "The room begin's to grow dark as you are alone in a vast sea of death.",
    "This is where you'll be for all eternity.",
};
constexpr std::string_view RETURN_TEXT[] = {
    "You awaken to find Jesse and the Police Chief sitting by your bed. A",
    "feeling of remorse comes over you as you know the fates of both Lori and",
    "Will. But there is some hope, that those in power who are following the",
    "order of the Dove will soon fall and they'll fall because you will bring",
    "them to absolute justice. By any means possible.",
    "",
    "Stay Tuned...for another thrilling case of...",
    "",
    "Nightledger Episode 17: Emberfall",
    "",
};
// Shown when the command line's deadline passes, in the colours then in use and with no key wait:
// display_now pushes it out, and the program ends at once.
constexpr std::string_view TIMEOUT_TEXT[] = {
    "You wander for all eternity through a maze of darkness. Forever lost.",
    "Those who committed such acts against you and the innocent who tried to",
    "reveal the cult to the world. Now have one new member to it's club.",
};

// The banner's rules; the field width 32 of the two titled rows equals this length, so their right
// edges line up. Example: the 11-character title gets 21 spaces of padding; after the indent of 22
// and the "/" edge, its "\" lands in column 56, as on the underscore row.
constexpr std::string_view UNDERSCORES = "________________________________";
// Keeps the rule at the 32 columns that the field widths in BANNER assume.
static_assert(UNDERSCORES.size() == 32);

}  // namespace

// Indexed by RoomId, so element 0 is an empty placeholder for NO_ROOM and ROOM_COUNT + 1 entries
// are needed. Passages follow the Direction order north, east, south, west, and each passage here
// has one back in the opposite direction. The compass reads only the exit text, so it must name
// exactly the directions whose passage is not NO_ROOM. Example: "NORTH OR EAST" lights N and E,
// matching ROOM_COLD_BREEZE and ROOM_ECHOING_HALLWAY.
const Room ROOMS[ROOM_COUNT + 1] = {
    {},
    // exit text, description, passages north, east, south, west
    {"NORTH OR EAST", MISTY_HALLWAY, {ROOM_COLD_BREEZE, ROOM_ECHOING_HALLWAY, NO_ROOM, NO_ROOM}},
    {"EAST OR WEST", ECHOING_HALLWAY, {NO_ROOM, ROOM_SHADOWED_ROOM, NO_ROOM, ROOM_MISTY_HALLWAY}},
    {"NORTH OR WEST", SHADOWED_ROOM, {ROOM_DARK_MIST, NO_ROOM, NO_ROOM, ROOM_ECHOING_HALLWAY}},
    {"NORTH OR SOUTH", DARK_MIST, {ROOM_SWING_MUSIC, NO_ROOM, ROOM_SHADOWED_ROOM, NO_ROOM}},
    {"NORTH, SOUTH, OR WEST", SWING_MUSIC, {ROOM_DARK_ROOM, NO_ROOM, ROOM_DARK_MIST, ROOM_FERRYMAN_HALL}},
    {"EAST OR WEST", FERRYMAN_HALL, {NO_ROOM, ROOM_SWING_MUSIC, NO_ROOM, ROOM_WILLS_ROOM}},
    {"NORTH, SOUTH, OR EAST", WILLS_ROOM, {ROOM_SALOON, ROOM_FERRYMAN_HALL, ROOM_COLD_BREEZE, NO_ROOM}},
    {"NORTH OR SOUTH", COLD_BREEZE, {ROOM_WILLS_ROOM, NO_ROOM, ROOM_MISTY_HALLWAY, NO_ROOM}},
    {"NORTH OR SOUTH", SALOON, {ROOM_MOTEL_ROOM, NO_ROOM, ROOM_WILLS_ROOM, NO_ROOM}},
    {"SOUTH OR EAST", MOTEL_ROOM, {NO_ROOM, ROOM_ALTAR, ROOM_SALOON, NO_ROOM}},
    {"EAST OR WEST", ALTAR, {NO_ROOM, ROOM_OFFICE, NO_ROOM, ROOM_MOTEL_ROOM}},
    {"WEST OR SOUTH", OFFICE, {NO_ROOM, NO_ROOM, ROOM_DARK_ROOM, ROOM_ALTAR}},
    {"NORTH OR SOUTH", DARK_ROOM, {ROOM_OFFICE, NO_ROOM, ROOM_SWING_MUSIC, NO_ROOM}},
};

// Indexed by Direction: the compass searches the room's exit text for each exit_word and prints
// the letter when it is found, so no word may contain another.
const CompassPoint COMPASS[DIRECTION_COUNT] = {
    {"NORTH", "N"},
    {"EAST", "E"},
    {"SOUTH", "S"},
    {"WEST", "W"},
};
// One compass row is the west arm, the west letter or a space, the hub, the east letter or a
// space, then the east arm. The space holds the arms in place when a way is missing; north and
// south print nothing instead, since nothing follows them on their rows.
const std::string_view COMPASS_WEST_ARM = "*---------------------------------* ";
const std::string_view COMPASS_HUB = " + ";
const std::string_view COMPASS_EAST_ARM = " *------------------------------------*";

// Each row gives indent, left edge, text, field width, right edge and trailing spaces; text is
// padded to the field width only when that width is above 0, and rows with 0 print their text as
// it is.
const BannerRow BANNER[7] = {
    {23, "", UNDERSCORES, 0, "", 24},
    {22, "/", "Nightledger", 32, "\\", 21},
    {22, "/", "Written by: Halvorsk", 32, "\\", 24},
    {22, "/", UNDERSCORES, 0, "\\", 20},
    {76, "", "", 0, "", 0},
    {33, "", "Episode Sixteen:", 0, "", 0},
    {32, "", "Tidewraith", 0, "", 0},
};
// Printed on every turn between blank lines, under the compass.
const std::string_view STUCK_HINT = "If you are stuck just type HELP.";

// run_opening prints this with INTRODUCTION_PROMPT after it; its blank first and last elements
// become blank rows.
const TextLines INTRODUCTION = INTRODUCTION_TEXT;
const std::string_view INTRODUCTION_PROMPT = "Press any key to Continue...";
// set_up_story sets this before anything is drawn.
const std::string_view WINDOW_TITLE = "Nightledger: Tidewraith";
// Printed without a line end, so the command is typed on the prompt's row.
const std::string_view COMMAND_PROMPT = "> ";
// Closes the help, LOOK and inventory screens only; examine and talk screens wait for a key with
// no prompt.
const std::string_view PRESS_ANY_KEY = "PRESS ANY KEY...";

const std::string_view HELP_TITLE = "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...";
const std::string_view HELP_SEPARATOR = " - ";
const std::span<const HelpLine> HELP_LINES = HELP_TABLE;

const std::string_view INVENTORY_TITLE = "INVENTORY...";
// INVENTORY lists this only while has_gold_coins is set; otherwise the screen shows the title
// alone.
const std::string_view GOLD_COINS_ITEM = "A pair of two gold coins.";

const std::span<const CommandRow> COMMAND_TABLE = COMMAND_ROWS;

const TextLines STAY_ENDING_TEXT = STAY_TEXT;
const TextLines RETURN_ENDING_TEXT = RETURN_TEXT;
const TextLines TIMEOUT_ENDING_TEXT = TIMEOUT_TEXT;
