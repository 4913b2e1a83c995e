// A stand-in episode on the real runtime with the plain front end, for what
// the game itself reaches only after minutes or never:
//   plain_probe error          a line, a key wait, a run-time error (Yes/No),
//                              a line if the player went on, a key wait
//   plain_probe countdown S    the command line with S seconds left, again
//                              after every line under the last one typed;
//                              the time-up ends the program
#include <cstdlib>
#include <string>

#include "console/text_output.h"
#include "console/text_screen.h"
#include "core/errors.h"
#include "display/frame_builder.h"
#include "input/command_line.h"
#include "input/polling.h"
#include "plain/plain.h"
#include "runtime/lifecycle.h"
#include "strings/statement.h"

namespace {

double countdown_seconds = 60;

void wait_for_a_key() {
  ROUTINE_START();
  int32_t got = 0;
  do {
    const uint32_t mark = input_mark();
    STATEMENT(got = read_key()->length != 0);
    if (!got) STATEMENT(wait_for_input_after(mark, 1000));
  } while (!got);
}

void error_story() {
  ROUTINE_START();
  STATEMENT(print_text("The probe is ready.", true));
  STATEMENT(wait_for_a_key());
  STATEMENT(raise_error(5));
  STATEMENT(print_text("Carried on after the error.", true));
  STATEMENT(wait_for_a_key());
}

void on_time_up() {
  ROUTINE_START();
  STATEMENT(clear_screen());
  STATEMENT(print_text("The time is up.", true));
  STATEMENT(display_now());
  end_program();
}

void countdown_story() {
  ROUTINE_START();
  double deadline = 0;
  StringValue* typed = new_string(0, false);
  STATEMENT(deadline = seconds_since_start_day() + countdown_seconds);
  for (;;) {
    STATEMENT(clear_screen());
    STATEMENT(print_text(concat_strings(string_literal("Last line: "), typed), true));
    STATEMENT(print_text("> ", false));
    STATEMENT(assign_string(typed, read_command_line(deadline, on_time_up)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "countdown" && argc > 2) countdown_seconds = std::atof(argv[2]);
  const FrontEnd plain = plain_front_end();
  plain.open(argc, argv);
  start_runtime(argc, argv, mode == "countdown" ? countdown_story : error_story, plain);
  plain.run();
}
