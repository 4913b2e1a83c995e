// A stand-in episode on the real runtime in a terminal, for the dialog tests:
// it prints a line, meets a run-time error, and prints another line if the
// player chose to go on. Run with --terminal like the game.
#include "console/text_output.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "runtime/lifecycle.h"
#include "strings/statement.h"
#include "terminal/terminal.h"

namespace {

void probe_story() {
  ROUTINE_START();
  STATEMENT(print_text("The probe is ready.", true));
  // On the screen before the error, whatever the build's speed.
  STATEMENT(display_now());
  STATEMENT(raise_error(5));
  STATEMENT(print_text("Carried on after the error.", true));
}

}  // namespace

int main(int argc, char** argv) {
  const FrontEnd terminal = terminal_front_end();
  terminal.open(argc, argv);
  start_runtime(argc, argv, probe_story, terminal);
  terminal.run();
}
