// Test entry shared by every test program; the fake front end stands in
// for the window. A scenario may leave threads of the
// runtime parked for ever (as the real process would end them), so the
// program leaves through _exit instead of running static destructors under
// their feet. _exit also skips LeakSanitizer's end-of-run check, so in
// AddressSanitizer builds the check runs here: a leak fails the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/front_end.h"
#include "platform/leak_check.h"
#include "tests/support/fake_front_end.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  front_end = fake_front_end();
  int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  check_leaks_now();
  _exit(result);
}
