// The program entry: start-up up to the three threads, then the first thread
// becomes the window thread and never comes back.
#include "display/presentation.h"
#include "runtime/lifecycle.h"

int main(int argc, char** argv) {
  start_runtime(argc, argv);
  run_window(argc, argv);
}
