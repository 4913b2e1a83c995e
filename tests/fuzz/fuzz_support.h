// Shared by the fuzz targets: a property check that ends the run as a
// finding (libFuzzer saves the input), and a guard that turns any message box
// into a finding, since in these layers a box means a critical error that
// would end the program.
#pragma once

#include <string>
#include <string_view>

[[noreturn]] void fuzz_fail(const char* file, int line, const char* condition, const std::string& detail);

// The detail is only built when the check fails.
#define FUZZ_CHECK(condition, detail)                                      \
  do {                                                                     \
    if (!(condition)) fuzz_fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)

// Linked into every target: its LLVMFuzzerInitialize makes any message box
// end the run with its caption and text.

// Bytes as printable text with escapes, for failure details.
std::string fuzz_quote(const std::string& bytes);

// Whether a line of text is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF) without a control byte (below 0x20, or
// DEL): what a line written for the player may hold.
bool is_utf8_text(std::string_view line);
