// Leak checks for programs that leave through _exit, which skips
// LeakSanitizer's own end-of-run check. Nothing happens in builds without
// AddressSanitizer; GCC and clang tell of it in different ways.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NIGHTLEDGER_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIGHTLEDGER_LEAK_CHECK 1
#endif
#endif
#ifdef NIGHTLEDGER_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// A leak found now ends the process with the sanitizer's report and exit
// code, as it would at a normal end.
inline void check_leaks_now() {
#ifdef NIGHTLEDGER_LEAK_CHECK
  __lsan_do_leak_check();
#endif
}
