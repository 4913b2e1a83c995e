/*
 * Reads the program's own arguments against a table of options: read_program_options walks argv,
 * read_option finds each argument's row and takes its value from the next argument, and the row's
 * effect writes what it asks for into an OptionReading. The first error found ends the reading
 * with a usage error that carries none of the options read so far. outcome_of then checks the
 * options against each other and lets help or version replace the game. The same table also yields
 * the help text, next to the version line and the transcript's first line.
 */
#include "app/program_options.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/platform.h"

#ifndef NIGHTLEDGER_VERSION
#error "NIGHTLEDGER_VERSION comes from the project version in CMakeLists.txt"
#endif

// What the options read so far ask for; help and version are weighed once
// all are read.
struct OptionReading {
  // Collects every effect's result; it is copied whole into the final outcome unless a usage error
  // replaces it.
  OptionOutcome outcome;
  // Kept out of the outcome so that the checks in outcome_of can be skipped while either is set.
  bool show_help = false, show_version = false;
};

namespace {

// Braille displays are 20 to 80 cells; a wide terminal is 200 columns.
constexpr int PLAIN_WIDTH_LEAST = 20;
// Both bounds are inclusive in set_plain_width and appear in its error text and in the help row
// for --width.
constexpr int PLAIN_WIDTH_MOST = 200;

std::string ask_for_help(OptionReading& reading, std::string_view) {
  reading.show_help = true;
  return {};
}

std::string ask_for_version(OptionReading& reading, std::string_view) {
  reading.show_version = true;
  return {};
}

std::string play_in_terminal(OptionReading& reading, std::string_view) {
  reading.outcome.terminal = true;
  return {};
}

std::string play_in_plain_lines(OptionReading& reading, std::string_view) {
  reading.outcome.plain = true;
  return {};
}

std::string speak_aloud(OptionReading& reading, std::string_view) {
  reading.outcome.speak = true;
  return {};
}

std::string keep_transcript(OptionReading& reading, std::string_view path) {
  // An empty name would otherwise be passed over without a word.
  if (path.empty()) return "--transcript needs the name of a file, not an empty one";
  reading.outcome.transcript_path = std::string(path);
  return {};
}

std::string set_window_scale(OptionReading& reading, std::string_view scale) {
  // Only one character from '1' to '8' passes: "10" fails on its size and "0" or "x" on the range.
  if (scale.size() != 1 || scale[0] < '1' || scale[0] > '8')
    return "--scale takes a whole number from 1 to 8, not \"" + std::string(scale) + "\"";
  reading.outcome.window_scale = scale[0] - '0';
  return {};
}

std::string set_plain_width(OptionReading& reading, std::string_view width) {
  int columns = 0;
  // Any non-digit makes columns negative, and it stays negative afterwards: "8a0" gives 8, -1,
  // then -10. At 1000 or more the next digit gives -1 too, so the value never goes past 9999: "80"
  // gives 8 then 80, while "99999" gives 9999 then -1.
  for (char digit : width) columns = digit >= '0' && digit <= '9' && columns < 1000 ? columns * 10 + (digit - '0') : -1;
  // An empty value and a value with any non-digit both fail here, alongside numbers out of range.
  if (width.empty() || columns < PLAIN_WIDTH_LEAST || columns > PLAIN_WIDTH_MOST)
    return "--width takes a whole number from " + std::to_string(PLAIN_WIDTH_LEAST) + " to " +
           std::to_string(PLAIN_WIDTH_MOST) + ", not \"" + std::string(width) + "\"";
  // No valid width is 0, so outcome_of can tell from a non-zero value that --width was given.
  reading.outcome.plain_width = columns;
  return {};
}

// The X display every connection opens.
std::string use_display(OptionReading& reading, std::string_view name) {
  // An empty name is accepted here, and main then leaves DISPLAY as it is.
  reading.outcome.display_name = std::string(name);
  return {};
}

}  // namespace

// The rows are shown in this order in the help. A row with a null effect is only checked for its
// value here, and argv itself is never changed.
const ProgramOption PROGRAM_OPTIONS[] = {
    {"--help", ask_for_help, "", "show this help and exit"},
    {"-h", ask_for_help, "", "the same as --help"},
    {"--version", ask_for_version, "", "show the version and exit"},
    {"--terminal", play_in_terminal, "", "play in this terminal instead of a window (no X display needed)"},
    {"--plain", play_in_plain_lines, "", "play in plain lines of text on standard input and output"},
    {"--speak", speak_aloud, "", "speak the game through speech-dispatcher (window or --terminal)"},
    {"--width", set_plain_width, "N", "with --plain: wrap lines at N columns (20 to 200), for braille"},
    {"--transcript", keep_transcript, "FILE", "append what is shown and typed to FILE"},
    {"--scale", set_window_scale, "N", "draw each text pixel N x N (1 to 8; default from the screen's dpi)"},
    {"-display", use_display, "NAME", "use the X display NAME instead of $DISPLAY"},
    {"-geometry", nullptr, "WxH+X+Y", "window position (the size follows the scale)"},
    {"-iconic", nullptr, "", "start with the window iconified"},
    {"-sync", nullptr, "", "synchronous X calls (for debugging)"},
    {"-direct", nullptr, "", "insist on direct OpenGL rendering"},
    {"-indirect", nullptr, "", "use indirect OpenGL rendering"},
    {"-gldebug", nullptr, "", "report OpenGL errors (for debugging)"},
};
// Worked out from the array's size, so a new row needs no change here.
const int PROGRAM_OPTION_COUNT = int(sizeof(PROGRAM_OPTIONS) / sizeof(PROGRAM_OPTIONS[0]));

namespace {

constexpr std::string_view PROGRAM_NAME = "nightledger";

constexpr std::string_view ABOUT =
    "Nightledger, Episode Sixteen: \"Tidewraith\" - a text adventure in an 80x25\n"
    "text-mode window. Walk thirteen rooms by typing commands, question the\n"
    "people you meet and, before thirty minutes run out, choose how it ends.\n";

constexpr std::string_view PLAYING =
    "Commands (type them after the > prompt, then Enter):\n"
    "  LOOK  NORTH EAST SOUTH WEST  INVENTORY  EXAMINE thing  TALK TO someone\n"
    "  HELP  END\n"
    "\n"
    "Keys:\n"
    "  Alt+Enter   step through full-screen and windowed modes\n"
    "  Pause       hold the game until the next key\n"
    "  Ctrl+Pause  end the game at once (so does closing the window)\n"
    "\n"
    "In a terminal (--terminal), which must be 80x25 or larger:\n"
    "  Ctrl+C      end the game at once, as Ctrl+Pause\n"
    "  Ctrl+S      hold the game until the next key, as Pause\n"
    "  Esc before a key gives Alt+key; Alt+Enter does nothing\n"
    "\n"
    "In plain lines (--plain), from a terminal, a pipe or a file:\n"
    "  one line answers each wait: any line a key wait, a command the command line\n"
    "  ?           the time left (it is never shown counting down)\n"
    "  /again, /a  the last reply again\n"
    "  /screen, /s the whole screen\n"
    "  end of input (Ctrl+D) or Ctrl+C ends the game\n"
    "\n"
    "With --speak (in the window or with --terminal), through speech-dispatcher:\n"
    "  every reply is spoken as it comes; any key stops what is spoken\n"
    "  F2          the time left (it is spoken at 25, 20, 15, 10, 5, 2 and 1 minutes\n"
    "              and at 30 seconds)\n"
    "  F4          the last reply again\n"
    "\n"
    "The game reads and writes no files but the transcript of --transcript.\n";

// Compares whole arguments exactly, so a form such as "--scale=2" matches no row and is reported
// as an unknown option.
const ProgramOption* find_option(std::string_view name) {
  for (const ProgramOption& option : PROGRAM_OPTIONS)
    if (option.name == name) return &option;
  return nullptr;
}

// Starts from a fresh outcome, so anything read before the error is dropped.
OptionOutcome usage_error(const std::string& what) {
  OptionOutcome outcome;
  outcome.start_game = false;
  outcome.exit_code = EXIT_CODE_USAGE;
  outcome.error_text = std::string(PROGRAM_NAME) + ": " + what + "; try \"" + std::string(PROGRAM_NAME) + " --help\"\n";
  return outcome;
}

// Reads the option at argv[index] and its value, when it takes one (index
// then moves onto the value). Returns a usage error, or an empty text.
std::string read_option(OptionReading& reading, int argc, const char* const* argv, int& index) {
  const std::string_view argument = argv[index];
  // The game reads no file and no word of its own: an argument that is
  // no option is a mistake to point out, not one to pass over in silence.
  if (argument.size() < 2 || argument[0] != '-') return "unexpected argument \"" + std::string(argument) + "\"";
  const ProgramOption* option = find_option(argument);
  if (option == nullptr) return "unknown option \"" + std::string(argument) + "\"";
  std::string_view value;
  if (!option->value_name.empty()) {
    if (index + 1 >= argc)
      return "option \"" + std::string(argument) + "\" needs a value (" + std::string(option->value_name) + ")";
    // The next argument is always taken as the value, even when it starts with '-': "--transcript
    // --help" names a file "--help".
    value = argv[++index];
  }
  // Rows with no effect of their own leave the reading as it is.
  return option->effect == nullptr ? std::string() : option->effect(reading, value);
}

// What the options read ask for together: help or version before anything
// else, and one way to play.
OptionOutcome outcome_of(const OptionReading& reading) {
  // When help or version is asked for, none of the checks below apply: "--terminal --plain --help"
  // shows the help and exits with EXIT_CODE_OK.
  const bool show_text = reading.show_help || reading.show_version;
  // The checks run in this order, and only the first that fails is reported.
  if (reading.outcome.terminal && reading.outcome.plain && !show_text)
    return usage_error("--terminal and --plain each choose how to play; give one");
  if (reading.outcome.speak && reading.outcome.plain && !show_text)
    return usage_error("--speak speaks the window or the terminal; --plain is read by your own screen reader");
  // Only --width given with a real width is caught here; --plain given without --width passes.
  if (reading.outcome.plain_width != 0 && !reading.outcome.plain && !show_text)
    return usage_error("--width wraps the lines of --plain; give --plain too");
  OptionOutcome outcome = reading.outcome;
  if (show_text) {
    outcome.start_game = false;
    outcome.exit_code = EXIT_CODE_OK;
    // Help comes first: with both --help and --version, only the usage text is shown.
    outcome.output_text = reading.show_help ? usage_text() : version_text();
  }
  return outcome;
}

}  // namespace

// NIGHTLEDGER_VERSION has to be a string that can be joined to a std::string, since it is used
// that way here.
std::string version_text() { return std::string(PROGRAM_NAME) + " " + NIGHTLEDGER_VERSION + "\n"; }

std::string transcript_header() {
  std::string version = version_text();
  // The header is a single line, so the version loses the newline that --version prints.
  if (!version.empty() && version.back() == '\n') version.pop_back();
  // Stays empty when the local time cannot be read, and the header then ends with ", ".
  char when[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
  return "Transcript of " + version + ", " + when;
}

std::string usage_text() {
  std::string text = "Usage: " + std::string(PROGRAM_NAME) + " [OPTION]...\n\n";
  text += ABOUT;
  text += "\nOptions:\n";
  for (const ProgramOption& option : PROGRAM_OPTIONS) {
    std::string left = "  " + std::string(option.name);
    if (!option.value_name.empty()) left += " " + std::string(option.value_name);
    // Pads each option's name and value out to column 24, and always leaves at least two spaces: "
    // --width N" is 11 characters and becomes 24, while a longer one keeps its length plus 2.
    left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
    text += left + std::string(option.help) + "\n";
  }
  text += "\n";
  text += PLAYING;
  text += "\nExit status:\n";
  text += "  " + std::to_string(EXIT_CODE_OK) +
          "  the player ended the game (closing the window, END, Ctrl+Pause, an ending)\n";
  text += "  " + std::to_string(EXIT_CODE_DISPLAY) +
          "  no X display could be opened, its connection was lost, or the X server\n"
          "     refused one of the game's requests; with --terminal, standard input and\n"
          "     output are no terminal, or TERM names none terminfo knows; the system\n"
          "     refused the game a thread\n";
  text += "  " + std::to_string(EXIT_CODE_USAGE) +
          "  an unknown option, an option without its value, or an argument\n"
          "     the game does not take\n";
  text += "  " + std::to_string(EXIT_CODE_RUNTIME_ERROR) + "  a run-time error ended the program\n";
  text += "  " + std::to_string(EXIT_CODE_INPUT_ENDED) + "  with --plain: the input ended before the game did\n";
  text += "  " + std::to_string(EXIT_CODE_TERMINAL_GONE) +
          "  with --terminal: the terminal went away (hung up, its input ended)\n"
          "       without a hang-up signal reaching the game\n";
  text += "  " + std::to_string(EXIT_CODE_INTERRUPTED) + "  with --plain: Ctrl+C\n";
  text += "  " + std::to_string(EXIT_CODE_OUTPUT_LOST) + "  with --plain: the reader of the output went away\n";
  return text;
}

OptionOutcome read_program_options(int argc, const char* const* argv) {
  OptionReading reading;
  // read_option moves index onto any value it takes, so the ++ here steps past that value.
  for (int index = 1; index < argc; ++index) {
    const std::string error = read_option(reading, argc, argv, index);
    // The reading stops at the first error, and later arguments are never looked at.
    if (!error.empty()) return usage_error(error);
  }
  return outcome_of(reading);
}
