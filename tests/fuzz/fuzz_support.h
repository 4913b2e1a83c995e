// Shared by the fuzz targets: a property check that ends the run as a
// finding (libFuzzer saves the input), and a guard that turns any message box
// into a finding, since in these layers a box means a critical error that
// would end the program.
#pragma once

#include <string>

[[noreturn]] void fuzz_fail(const char* file, int line, const char* condition, const std::string& detail);

// The detail is only built when the check fails.
#define FUZZ_CHECK(condition, detail)                                      \
  do {                                                                     \
    if (!(condition)) fuzz_fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)

// Message boxes end the run with their caption and text.
void fuzz_guard_message_boxes();

// Bytes as printable text with escapes, for failure details.
std::string fuzz_quote(const std::string& bytes);
