// Test entry shared by every test program. A scenario may leave threads of the
// runtime parked for ever (as the real process would end them), so the
// program leaves through _exit instead of running static destructors under
// their feet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(result);
}
