// The program entry: the command line first (help, version and usage errors
// need no display), then the runtime starts the episode on its story thread,
// then the first thread becomes the window thread (or, with --terminal, the
// terminal thread) and never comes back.
#include <cstdio>
#include <cstdlib>

#include "app/program_options.h"
#include "display/presentation.h"
#include "runtime/lifecycle.h"
#include "story/story.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  const OptionOutcome options = read_program_options(argc, argv);
  if (!options.start_game) {
    std::fputs(options.output_text.c_str(), stdout);
    std::fputs(options.error_text.c_str(), stderr);
    return options.exit_code;
  }
  // Every X connection of the program (the window, the key state, message
  // boxes) opens the display named by DISPLAY: -display must name it for all.
  if (!options.display_name.empty()) setenv("DISPLAY", options.display_name.c_str(), 1);
  if (options.terminal) open_terminal();
  start_runtime(argc, argv, run_story);
  if (options.terminal) run_terminal();
  run_window(argc, argv);
}
