// The program entry: the command line first (help, version and usage errors
// need no display), then the chosen front end opens, the runtime starts the
// episode on its story thread, and the first thread becomes the front end's
// (the window thread, the terminal thread or the plain thread) and never
// comes back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program_options.h"
#include "core/front_end.h"
#include "display/transcript.h"
#include "plain/plain.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "speech/speech.h"
#include "story/story.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace {

// The first connection's wait: autospawn starts a server in about 1.3 s.
constexpr uint32_t SPEECH_START_BOUND_MS = 2000;

FrontEnd shown_front_end(const OptionOutcome& options) {
  if (options.plain) return plain_front_end(options.plain_width);
  if (options.terminal) return terminal_front_end();
  return window_front_end(options.window_scale);
}

// With --speak, the front end speaks too, when libspeechd can be loaded;
// without it, or without a server, the game plays on silently after one
// line on standard error.
FrontEnd chosen_front_end(const OptionOutcome& options) {
  const FrontEnd shown = shown_front_end(options);
  if (!options.speak) return shown;
  SpeechCalls calls;
  std::string why;
  if (!load_speech_library(calls, why)) {
    std::fprintf(stderr,
                 "nightledger: --speak needs libspeechd (the package libspeechd2): %s; playing on without speech\n",
                 why.c_str());
    return shown;
  }
  // A terminal front end has the screen once the wait is over.
  const std::string failure = start_speech(calls, SPEECH_START_BOUND_MS, !options.terminal);
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  return speaking_front_end(shown);
}

}  // namespace

int main(int argc, char** argv) {
  const OptionOutcome options = read_program_options(argc, argv);
  if (!options.start_game) {
    std::fputs(options.output_text.c_str(), stdout);
    std::fputs(options.error_text.c_str(), stderr);
    return options.exit_code;
  }
  // Every X connection of the program (the window, the key state, message
  // boxes) opens the display named by DISPLAY: -display must name it for all.
  // Set before any thread starts: setenv is not safe beside other threads.
  if (!options.display_name.empty()) setenv("DISPLAY", options.display_name.c_str(), 1);
  platform_ignore_write_signals();
  // Before the front end takes the terminal, so that a warning is seen.
  if (!options.transcript_path.empty())
    open_transcript(options.transcript_path, transcript_header(), countdown_cells());
  const FrontEnd chosen = chosen_front_end(options);
  chosen.open(argc, argv);
  start_runtime(argc, argv, run_story, chosen);
  chosen.run();
}
