// The browser's entry: the page's front end opens, the runtime starts the
// episode on its story thread, and the browser's thread goes back to the
// page's events (the front end's run). The transcript is kept in the page's
// memory file system, from which the page's button saves it.
#include <string>

#include "app/program_options.h"
#include "core/front_end.h"
#include "display/transcript.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "story/story.h"
#include "web/web.h"

namespace {

constexpr const char* TRANSCRIPT_PATH = "/nightledger-transcript.txt";

}  // namespace

int main(int argc, char** argv) {
  platform_ignore_write_signals();
  open_transcript(TRANSCRIPT_PATH, transcript_header(), countdown_cells());
  const FrontEnd chosen = web_front_end();
  chosen.open(argc, argv);
  start_runtime(argc, argv, run_story, chosen);
  chosen.run();
}
