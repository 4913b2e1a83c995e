// The page as plain lines: characters, tidying, and which rows are written
// at which wait.
#include "display/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr uint8_t GREY_ON_BLACK = 0x07;
constexpr QuietCells COUNTDOWN{1, 31, 11};

CellWord cell(uint8_t character) { return cell_word({character, GREY_ON_BLACK}); }

// A page from its rows' text (code page bytes); the rest is blank.
struct TestPage {
  std::vector<CellWord> cells = std::vector<CellWord>(size_t(COLUMNS * ROWS), cell(' '));
  int32_t cursor_row = -1, cursor_column = -1;
  std::vector<uint8_t> kinds = std::vector<uint8_t>(size_t(ROWS), ROW_TEXT);

  TestPage& put(int row, int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
      cells[size_t(row * COLUMNS + column) + i] = cell(static_cast<uint8_t>(text[i]));
    return *this;
  }
  TestPage& put(int row, const std::string& text) { return put(row, 0, text); }
  TestPage& cursor(int row, int column) {
    cursor_row = row;
    cursor_column = column;
    return *this;
  }
  TestPage& kind(int first_row, int last_row, RowKind kind) {
    for (int row = first_row; row <= last_row; ++row) kinds[size_t(row)] = kind;
    return *this;
  }
  PlainPage page() const { return {cells.data(), COLUMNS, ROWS, cursor_row, cursor_column, kinds.data()}; }
};

std::vector<std::string> texts(const std::vector<PlainLine>& lines) {
  std::vector<std::string> out;
  for (const PlainLine& line : lines) out.push_back(line.text);
  return out;
}

std::vector<std::string> new_lines(PlainText& text, const TestPage& page, InputWait wait) {
  return texts(plain_text_new_lines(text, page.page(), wait));
}

using Lines = std::vector<std::string>;

// The turn screen of the game in small: a banner, a compass, a description
// and the prompt.
TestPage turn_screen(const std::string& north, const std::string& arms, const std::string& description) {
  TestPage page;
  page.put(3, 20, "________________").put(4, 20, "/Nightledger    \\").put(6, 30, "Tidewraith");
  page.put(7, 40, north).put(8, 4, arms);
  page.put(10, description).put(12, "> ").cursor(12, 2);
  return page;
}

}  // namespace

TEST(PlainText, CodePageCharactersAreWrittenInUtf8WithBoxDrawingInAscii) {
  struct Case {
    uint8_t character;
    const char* utf8;
  };
  const Case cases[] = {
      {'A', "A"},         {0x82, "\xC3\xA9"}, {0x01, "\xE2\x98\xBA"},
      {0xE3, "\xCF\x80"}, {0xC4, "-"},        {0xCD, "-"},
      {0xB3, "|"},        {0xBA, "|"},        {0xDA, "+"},
      {0xC5, "+"},        {0xBC, "+"},        {0xB0, "#"},
      {0xDB, "#"},        {0xDF, "#"},        {0x7F, "\xE2\x8C\x82"},
  };
  for (const Case& c : cases) {
    const CellWord cells[] = {cell('['), cell(c.character), cell(']')};
    EXPECT_EQ(plain_text_row(cells, 3), std::string("[") + c.utf8 + "]") << int(c.character);
  }
  // Code 0 and the no-break space are blanks like any other.
  const CellWord blanks[] = {cell('a'), cell(0), cell(0xFF), cell('b'), cell(0), cell(0xFF)};
  EXPECT_EQ(plain_text_row(blanks, 6), "a b");
}

TEST(PlainText, RowsAreTidiedAtTheEndsAndLongRulesAreCut) {
  struct Case {
    const char* row;
    const char* written;
  };
  const Case cases[] = {
      {"   indented", "indented"},
      {"trailing   ", "trailing"},
      {"LOOK      - CHECK", "LOOK - CHECK"},
      {"*---------------* W + E *------*", "*---* W + E *---*"},
      {"________________________________", "___"},
      {"slumber...you", "slumber...you"},
      {"wait.....", "wait..."},
      {"-I WISH TO STAY or GIVE GOLD COINS-", "-I WISH TO STAY or GIVE GOLD COINS-"},
      {"AAAAAA", "AAAAAA"},  // letters are text, never a rule
  };
  for (const Case& c : cases) {
    TestPage page;
    page.put(0, c.row);
    EXPECT_EQ(plain_text_row(page.cells.data(), COLUMNS), c.written) << c.row;
  }
}

TEST(PlainText, FirstWaitWritesTheRowsWithOneEmptyLineForBlankRowsBetween) {
  TestPage page;
  page.put(2, "First paragraph,").put(3, "two rows.").put(6, "Second.").put(24, "Press any key");
  PlainText text;
  EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY),
            (Lines{"First paragraph,", "two rows.", "", "Second.", "", "Press any key", "[Press Enter]"}));
  // Nothing new: the key wait alone, said the same way every time.
  EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY), Lines{"[Press Enter]"});
  // Only what changed, and a row that went blank is not written.
  page.put(3, "two rows, changed.").put(24, "             ");
  EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY), (Lines{"two rows, changed.", "[Press Enter]"}));
}

TEST(PlainText, TheCommandLineComparesWithTheLastCommandLineSoATurnIsNotRepeated) {
  PlainText text;
  const TestPage turn = turn_screen("N", "*-----* + E *-----*", "A narrow hallway.");
  EXPECT_EQ(new_lines(text, turn, INPUT_WAIT_LINE), (Lines{"___", "/Nightledger \\", "", "Tidewraith", "N",
                                                           "*---* + E *---*", "", "A narrow hallway.", "", ">"}));
  plain_text_note_typed(text, "HELP");

  TestPage help;
  help.put(0, "HERE ARE SOME COMMANDS").put(2, "LOOK - CHECK").put(4, "PRESS ANY KEY...");
  EXPECT_EQ(new_lines(text, help, INPUT_WAIT_KEY),
            (Lines{"HERE ARE SOME COMMANDS", "", "LOOK - CHECK", "", "PRESS ANY KEY...", "[Press Enter]"}));
  // Back at the same turn: the prompt only, which is written at every
  // command line. After an empty line, the prompt says nothing happened.
  EXPECT_EQ(new_lines(text, turn, INPUT_WAIT_LINE), Lines{">"});
  plain_text_note_typed(text, "");
  EXPECT_EQ(new_lines(text, turn, INPUT_WAIT_LINE), (Lines{"Nothing happens.", ">"}));
}

TEST(PlainText, AChangedRowBringsTheRowsOfItsParagraphThatChangedBefore) {
  PlainText text;
  new_lines(text, turn_screen("N", "*--* + E *--*", "Misty."), INPUT_WAIT_LINE);
  // The north row goes blank: the compass is its arms alone now.
  EXPECT_EQ(new_lines(text, turn_screen("", "*--* W + E *--*", "Echoing."), INPUT_WAIT_LINE),
            (Lines{"*--* W + E *--*", "", "Echoing.", "", ">"}));
  // North comes back: written with the arms, never with the banner above.
  EXPECT_EQ(new_lines(text, turn_screen("N", "*--* W + *--*", "Shadowed."), INPUT_WAIT_LINE),
            (Lines{"N", "*--* W + *--*", "", "Shadowed.", "", ">"}));
  // Only the arms change: north, which changed before, is read with them.
  EXPECT_EQ(new_lines(text, turn_screen("N", "*--* + E *--*", "Dark."), INPUT_WAIT_LINE),
            (Lines{"N", "*--* + E *--*", "", "Dark.", "", ">"}));
}

TEST(PlainText, TheCountdownIsNeverWrittenButTextInItsRowIs) {
  PlainText text;
  set_plain_text_quiet_cells(text, COUNTDOWN);
  TestPage page = turn_screen("N", "*--* + E *--*", "Misty.");
  new_lines(text, page, INPUT_WAIT_LINE);
  for (const char* countdown : {"  29:59.967", "   0: 5.001", "  -0: 0.000", "%123:00.000"}) {
    page.put(1, 31, countdown);
    EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY), Lines{"[Press Enter]"}) << countdown;
  }
  TestPage story_screen;
  story_screen.put(0, "Hey, you made it.").put(1, 31, "12:30.000 and more");
  EXPECT_EQ(new_lines(text, story_screen, INPUT_WAIT_KEY),
            (Lines{"Hey, you made it.", "12:30.000 and more", "[Press Enter]"}));
  TestPage text_and_number;
  text_and_number.put(0, "Hey, you made it.").put(1, "Text before").put(1, 31, "  29:59.967");
  EXPECT_EQ(new_lines(text, text_and_number, INPUT_WAIT_KEY), (Lines{"Text before 29:59.967", "[Press Enter]"}));
}

TEST(PlainText, ThePlayersOwnLineIsNotWrittenBack) {
  PlainText text;
  set_plain_text_quiet_cells(text, COUNTDOWN);
  TestPage page = turn_screen("N", "*--* + E *--*", "Misty.");
  new_lines(text, page, INPUT_WAIT_LINE);
  EXPECT_EQ(plain_text_note_typed(text, "END"), "> END");
  // The closing prompt on the screen as the command line left it.
  page.put(12, "> END").put(1, 31, "  29:41.200").put(24, "Press any key to continue");
  EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY), (Lines{"Press any key to continue", "[Press Enter]"}));
}

TEST(PlainText, ALongTypedLineIsRememberedOnTheRowsItTakes) {
  PlainText text;
  TestPage page = turn_screen("N", "*--* + E *--*", "Misty.");
  new_lines(text, page, INPUT_WAIT_LINE);
  const std::string typed(100, 'X');
  EXPECT_EQ(plain_text_note_typed(text, typed), "> " + typed);
  page.put(12, "> " + typed.substr(0, 78)).put(13, typed.substr(78)).put(24, "Press any key to continue");
  EXPECT_EQ(new_lines(text, page, INPUT_WAIT_KEY), (Lines{"Press any key to continue", "[Press Enter]"}));
}

// The turn screen as the game marks it: the banner art, the compass, and
// an information screen's key prompt.
TestPage marked_turn(const std::string& north, const std::string& arms, const std::string& south,
                     const std::string& description) {
  TestPage page = turn_screen(north, arms, description);
  page.put(9, 40, south).kind(3, 6, ROW_ART).kind(7, 9, ROW_COMPASS);
  return page;
}

TEST(PlainText, ArtIsSaidAsItsWordsAndACompassAsItsExitsWholeOnEveryArrival) {
  PlainText text;
  EXPECT_EQ(new_lines(text, marked_turn("N", "*--* + E *--*", "", "Misty."), INPUT_WAIT_LINE),
            (Lines{"Nightledger", "", "Tidewraith", "Exits: north, east", "", "Misty.", "", ">"}));
  plain_text_note_typed(text, "N");
  // Another room with the same compass: its exits are said all the same.
  EXPECT_EQ(new_lines(text, marked_turn("N", "*--* + E *--*", "", "Dark."), INPUT_WAIT_LINE),
            (Lines{"Exits: north, east", "", "Dark.", "", ">"}));
  plain_text_note_typed(text, "S");
  EXPECT_EQ(new_lines(text, marked_turn("", "*--* W + *--*", "S", "Echoing."), INPUT_WAIT_LINE),
            (Lines{"Exits: south, west", "", "Echoing.", "", ">"}));
  EXPECT_EQ(new_lines(text, marked_turn("", "*--* + *--*", "", "Sealed."), INPUT_WAIT_LINE),
            (Lines{"Exits: none", "", "Sealed.", "", ">"}));

  // A key prompt of the game is never said: the key wait's own line is.
  TestPage screen;
  screen.put(0, "You look around.").put(2, "PRESS ANY KEY...").kind(2, 2, ROW_KEY_PROMPT);
  EXPECT_EQ(new_lines(text, screen, INPUT_WAIT_KEY), (Lines{"You look around.", "[Press Enter]"}));
  // The whole screen, on demand, says it as a wait would from nothing.
  EXPECT_EQ(plain_text_whole_page(text, marked_turn("N", "*--* + E *--*", "", "Misty.").page(), INPUT_WAIT_LINE),
            (Lines{"Nightledger", "", "Tidewraith", "Exits: north, east", "", "Misty.", "", ">"}));
}

TEST(PlainText, ALineIsWrappedAtSpacesToTheWidthInCharacters) {
  const std::pair<const char*, Lines> cases[] = {
      {"short enough", {"short enough"}},
      {"You find yourself standing in a narrow hallway.", {"You find yourself", "standing in a narrow", "hallway."}},
      {"a   wide    gap here and there", {"a   wide    gap here", "and there"}},
      {"Supercalifragilisticexpialidocious words", {"Supercalifragilistic", "expialidocious words"}},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 x",
       {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9",
        "x"}},  // 20 characters, 30 bytes: one line
      {"", {""}},
  };
  for (const auto& [line, parts] : cases) EXPECT_EQ(wrap_plain_line(line, 20), parts) << line;
  EXPECT_EQ(wrap_plain_line("never wrapped at all, however long it is", 0),
            Lines{"never wrapped at all, however long it is"});
}
