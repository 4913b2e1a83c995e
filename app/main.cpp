// The program entry: the runtime starts the episode on its story thread, then
// the first thread becomes the window thread and never comes back.
#include "display/presentation.h"
#include "runtime/lifecycle.h"
#include "story/story.h"

int main(int argc, char** argv) {
  start_runtime(argc, argv, run_story);
  run_window(argc, argv);
}
