/*
 * Implements the helpers the fuzz targets share. fuzz_fail prints the broken property and aborts.
 * LLVMFuzzerInitialize puts in the fake platform and front end, and sends any message box to
 * fuzz_fail. fuzz_quote escapes bytes for reports, and is_utf8_text decodes UTF-8 sequence by
 * sequence.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/front_end.h"
#include "core/message_box.h"
#include "tests/support/fake_front_end.h"
#include "tests/support/fake_platform.h"

namespace {

// fuzz_fail never returns, so this handler needs no result.
MessageBoxResult fail_on_box(const std::string& text, const std::string& caption, MessageBoxStyle) {
  fuzz_fail(__FILE__, __LINE__, "no message box", caption + ": " + text);
}

}  // namespace

void fuzz_fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "\n==== property broken at %s:%d: %s\n     %s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  // abort ends the run as a crash, which libFuzzer reports as a finding.
  std::abort();
}

// Every target starts with the tests' fake front end, which reports the key
// states the targets set, and the guard in place of its message boxes. The
// targets run on one thread, on the manual clock.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fake_platform_alone(true);
  front_end = fake_front_end();
  // Set after fake_front_end() is copied in, so the guard replaces the fake's own handler.
  front_end.message_box = fail_on_box;
  return 0;
}

std::string fuzz_quote(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    // Quotes and backslashes are escaped too, so the quoting stays unambiguous: byte 0x0A becomes
    // \x0A.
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

bool is_utf8_text(std::string_view line) {
  for (size_t at = 0; at < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[at]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    // Leads 0xC0 and 0xC1 fall to the final else, since they could only encode points below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
    else return false;
    if (at + length > line.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(line[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so this rejects it as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}
