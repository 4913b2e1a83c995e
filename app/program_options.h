// The command line the program itself reads before anything starts: its own
// options (--help or -h, --version, --terminal) and the window system's
// (-display, -geometry, ...), which it lets through to the window system
// untouched. Everything else, an unknown option or a plain word, is a usage
// error.
//
// The options are a table: a new option is a new row and, when it does
// something of its own, a new OptionUse.
#pragma once

#include <string>
#include <string_view>

enum OptionUse : int {
  OPTION_SHOW_HELP,
  OPTION_SHOW_VERSION,
  OPTION_WINDOW_SYSTEM,        // taken by the window system, no value
  OPTION_WINDOW_SYSTEM_VALUE,  // taken by the window system with the next argument
  OPTION_DISPLAY,              // -display NAME: the X display every connection opens
  OPTION_TERMINAL,             // --terminal: play in the terminal instead of a window
  OPTION_PLAIN,                // --plain: plain lines of text on standard input and output
  OPTION_TRANSCRIPT,           // --transcript FILE: append what was shown and typed to FILE
  OPTION_SCALE,                // --scale N: the window's text pixels N x N (1 to 8) instead of from the screen
};

struct ProgramOption {
  std::string_view name;
  OptionUse use;
  std::string_view value_name;  // empty when the option takes no value
  std::string_view help;
};

extern const ProgramOption PROGRAM_OPTIONS[];
extern const int PROGRAM_OPTION_COUNT;

// What the command line asks for. When start_game is false the program
// prints output_text to standard output and error_text to standard error and
// ends with exit_code, without opening anything.
struct OptionOutcome {
  bool start_game = true;
  int exit_code = 0;
  std::string output_text;
  std::string error_text;
  std::string display_name;     // from -display; empty when not given
  bool terminal = false;        // --terminal
  bool plain = false;           // --plain
  std::string transcript_path;  // from --transcript; empty when not given
  int window_scale = 0;         // from --scale; 0 when not given (the screen's dpi decides)
};

OptionOutcome read_program_options(int argc, const char* const* argv);

// The usage text of --help and the version line of --version.
std::string usage_text();
std::string version_text();
