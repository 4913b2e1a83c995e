// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "platform/platform.h"
uint64_t platform_clock_ms() { NOT_BUILT; }
void platform_sleep_ms(uint32_t) { NOT_BUILT; }
int64_t platform_calendar_seconds() { NOT_BUILT; }
bool platform_local_time(int64_t, int*, int*, int*) { NOT_BUILT; }
