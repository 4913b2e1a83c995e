#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/front_end.h"
#include "core/message_box.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

MessageBoxResult fail_on_box(const std::string& text, const std::string& caption, MessageBoxStyle) {
  fuzz_fail(__FILE__, __LINE__, "no message box", caption + ": " + text);
}

}  // namespace

void fuzz_fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "\n==== property broken at %s:%d: %s\n     %s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// Every target starts with the tests' fake front end, which reports the key
// states the targets set, and the guard in place of its message boxes. The
// targets run on one thread, on the manual clock.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fake_platform_alone(true);
  front_end = fake_front_end();
  front_end.message_box = fail_on_box;
  return 0;
}

std::string fuzz_quote(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      text += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text + "\"";
}
