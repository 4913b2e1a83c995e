// The program's own command line: what starts the game, what answers at once,
// and what is a usage error.
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Builds a C-style argument vector from the listed words and hands it to read_program_options, so
// each case names only its own options.
OptionOutcome read(std::vector<std::string> arguments) {
  // The program name goes in front as argv[0], so arguments.size() counts it just as a real argc
  // would.
  arguments.insert(arguments.begin(), "nightledger");
  std::vector<const char*> argv;
  // The pointers in argv point into the strings held by `arguments`. Those strings stay in place
  // until the call returns, because growing argv never touches them.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // A terminating null pointer follows the argv convention, and argc leaves it out.
  argv.push_back(nullptr);
  return read_program_options(int(arguments.size()), argv.data());
}

}  // namespace

// Each case must start the game with exactly the listed settings and no text on either output
// stream.
TEST(ProgramOptions, WindowSystemOptionsAndTerminalStartTheGame) {
  struct Case {
    std::vector<std::string> arguments;
    std::string display;
    bool terminal;
    // Trailing fields keep their defaults, so a case lists values only up to the last one it sets.
    // For example, {{"--plain"}, "", false, true} expects no transcript, scale 0, width 0 and
    // speak false.
    bool plain = false;
    std::string transcript;
    // Zero stands for no --scale given, since the accepted values run from 1 to 8. Likewise, a
    // width of 0 means no --width.
    int scale = 0;
    int width = 0;
    bool speak = false;
  };
  const Case cases[] = {
      {{}, "", false},
      {{"--speak"}, "", false, false, "", 0, 0, true},
      {{"--terminal", "--speak"}, "", true, false, "", 0, 0, true},
      {{"-display", ":7"}, ":7", false},
      {{"-geometry", "+0+0", "-iconic", "-sync", "-direct", "-indirect", "-gldebug"}, "", false},
      // A value is taken whole, even one that looks like an option.
      {{"-display", "--help"}, "--help", false},
      {{"--terminal"}, "", true},
      {{"-display", "--terminal"}, "--terminal", false},
      {{"--plain"}, "", false, true},
      {{"--transcript", "--plain"}, "", false, false, "--plain"},
      {{"--terminal", "--transcript", "play.txt"}, "", true, false, "play.txt"},
      {{"--scale", "1"}, "", false, false, "", 1},
      {{"--scale", "8", "-geometry", "+0+0"}, "", false, false, "", 8},
      {{"--scale", "2", "--scale", "3"}, "", false, false, "", 3},  // the last one counts
      {{"--plain", "--width", "20"}, "", false, true, "", 0, 20},
      {{"--width", "200", "--plain"}, "", false, true, "", 0, 200},
  };
  for (const Case& c : cases) {
    const OptionOutcome outcome = read(c.arguments);
    // The trace prints the argument list beside any failure below, which the loop alone would not
    // show.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_TRUE(outcome.start_game);
    EXPECT_EQ(outcome.display_name, c.display);
    EXPECT_EQ(outcome.terminal, c.terminal);
    EXPECT_EQ(outcome.plain, c.plain);
    EXPECT_EQ(outcome.transcript_path, c.transcript);
    EXPECT_EQ(outcome.window_scale, c.scale);
    EXPECT_EQ(outcome.plain_width, c.width);
    EXPECT_EQ(outcome.speak, c.speak);
    EXPECT_EQ(outcome.output_text, "");
    EXPECT_EQ(outcome.error_text, "");
  }
}

// `named` is only a piece that the message must contain, not the whole message. Every message must
// also point to "nightledger --help" and fit on a single line.
TEST(ProgramOptions, UnknownOptionMissingValueOrStrayArgumentIsOneLineOnStandardErrorAndExitTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const Case cases[] = {
      {{"--bogus"}, "\"--bogus\""},
      {{"-x"}, "\"-x\""},
      {{"-help"}, "\"-help\""},  // not ours: ours are spelt with two dashes
      {{"--version=2"}, "\"--version=2\""},
      {{"--display", ":0"}, "\"--display\""},  // the window system's take one dash
      {{"--help", "--bogus"}, "\"--bogus\""},  // a usage error wins over help
      {{"-display"}, "\"-display\" needs a value"},
      {{"--transcript"}, "\"--transcript\" needs a value"},
      {{"--plain", "--transcript", ""}, "--transcript needs the name of a file"},
      {{"--plain", "--terminal"}, "--plain"},  // two ways to play at once
      {{"--plain", "--speak"}, "--speak speaks the window or the terminal"},
      // The game takes no word of its own: a stray one is pointed out.
      {{"extra"}, "unexpected argument \"extra\""},
      {{"-"}, "unexpected argument \"-\""},
      {{"--terminal", "some", "words"}, "unexpected argument \"some\""},
      {{"-display", ":7", "extra"}, "unexpected argument \"extra\""},
      {{"--help", "extra"}, "unexpected argument \"extra\""},
      {{"--scale"}, "\"--scale\" needs a value"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 8, not \"0\""},
      {{"--scale", "9"}, "not \"9\""},
      {{"--scale", "10"}, "not \"10\""},
      {{"--scale", "-2"}, "not \"-2\""},
      {{"--scale", "2x"}, "not \"2x\""},
      {{"--scale", "1.5"}, "not \"1.5\""},
      {{"--scale", " 2"}, "not \" 2\""},
      {{"--scale", ""}, "not \"\""},
      {{"--scale", "two"}, "not \"two\""},
      {{"--plain", "--width", "19"}, "--width takes a whole number from 20 to 200, not \"19\""},
      {{"--plain", "--width", "201"}, "not \"201\""},
      {{"--plain", "--width", "40x"}, "not \"40x\""},
      {{"--plain", "--width", ""}, "not \"\""},
      {{"--plain", "--width", "99999999999"}, "not \"99999999999\""},
      {{"--width", "40"}, "--width wraps the lines of --plain"},
  };
  // Every case must refuse to start, exit with the usage status and print nothing on standard
  // output.
  for (const Case& c : cases) {
    const OptionOutcome outcome = read(c.arguments);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_FALSE(outcome.start_game);
    EXPECT_EQ(outcome.exit_code, EXIT_CODE_USAGE);
    EXPECT_EQ(outcome.output_text, "");
    EXPECT_NE(outcome.error_text.find(c.named), std::string::npos) << outcome.error_text;
    EXPECT_NE(outcome.error_text.find("nightledger --help"), std::string::npos) << outcome.error_text;
    // The first newline must be the last character, so the message is one line ending in a
    // newline.
    EXPECT_EQ(outcome.error_text.find('\n'), outcome.error_text.size() - 1) << outcome.error_text;
  }
}

TEST(ProgramOptions, HelpAndVersionAnswerOnStandardOutputWithExitZero) {
  const OptionOutcome version = read({"--version"});
  EXPECT_FALSE(version.start_game);
  EXPECT_EQ(version.exit_code, EXIT_CODE_OK);
  EXPECT_EQ(version.error_text, "");
  // The version line is the program name, then three dot-separated numbers, then a newline.
  EXPECT_TRUE(std::regex_match(version.output_text, std::regex("nightledger [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.output_text;

  // Help is asked for after --version here. The loop at the end compares this text with plain
  // --help, so the order of the two options does not matter.
  const OptionOutcome help = read({"--version", "--help"});
  EXPECT_FALSE(help.start_game);
  EXPECT_EQ(help.exit_code, EXIT_CODE_OK);
  EXPECT_EQ(help.error_text, "");
  const std::string& text = help.output_text;
  // rfind from position 0 checks for a prefix only: the text must begin with the usage line.
  EXPECT_EQ(text.rfind("Usage: nightledger", 0), 0u) << text;
  // Every entry of PROGRAM_OPTIONS must appear indented by two spaces. An option added to the
  // table but not to the help text fails here.
  for (int index = 0; index < PROGRAM_OPTION_COUNT; ++index)
    EXPECT_NE(text.find("  " + std::string(PROGRAM_OPTIONS[index].name)), std::string::npos)
        << PROGRAM_OPTIONS[index].name;
  // Each exit status must start its own line, written as two spaces, the number and two spaces.
  for (int code : {EXIT_CODE_OK, EXIT_CODE_DISPLAY, EXIT_CODE_USAGE, EXIT_CODE_RUNTIME_ERROR, EXIT_CODE_TERMINAL_GONE})
    EXPECT_NE(text.find("\n  " + std::to_string(code) + "  "), std::string::npos) << "exit status " << code;
  // These key combinations and phrases must all appear somewhere in the help text.
  for (const char* key : {"Alt+Enter", "Pause", "Ctrl+Pause", "LOOK", "no files", "Ctrl+C", "Ctrl+S",
                          "refused one of the game's requests"})
    EXPECT_NE(text.find(key), std::string::npos) << key;

  // -h is --help's short form.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-h"}, {"--help"}, {"-h", "--version"}}) {
    const OptionOutcome outcome = read(arguments);
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_FALSE(outcome.start_game);
    EXPECT_EQ(outcome.exit_code, EXIT_CODE_OK);
    // Every spelling and order of the help options must give exactly the same text, including -h
    // placed before --version.
    EXPECT_EQ(outcome.output_text, text);
    EXPECT_EQ(outcome.error_text, "");
  }
}
