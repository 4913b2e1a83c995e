// The command line the program itself reads before anything starts: its own
// options (--help or -h, --version, --terminal) and the window system's
// (-display, -geometry, ...), which it lets through to the window system
// untouched. Everything else, an unknown option or a plain word, is a usage
// error.
//
// The options are a table: a new option is a new row and, when it does
// something of its own, a new effect.
#pragma once

#include <string>
#include <string_view>

// The command line as far as it has been read.
struct OptionReading;

// What an option does to the reading, given its value (empty when it takes
// none): returns a usage error, or an empty text.
using OptionEffect = std::string (*)(OptionReading& reading, std::string_view value);

struct ProgramOption {
  std::string_view name;
  OptionEffect effect;          // null for the window system's options, which it takes itself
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
  bool speak = false;           // --speak
  std::string transcript_path;  // from --transcript; empty when not given
  int window_scale = 0;         // from --scale; 0 when not given (the screen's dpi decides)
  int plain_width = 0;          // from --width; 0 when not given (no wrapping)
};

OptionOutcome read_program_options(int argc, const char* const* argv);

// The usage text of --help and the version line of --version.
std::string usage_text();
std::string version_text();

// The transcript's first line: what wrote it, and when.
std::string transcript_header();
