#include "display/presentation.h"
#include "runtime/lifecycle.h"

int main(int argc, char** argv) {
  start_runtime(argc, argv);
  run_window(argc, argv);
}
