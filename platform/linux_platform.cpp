// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "platform/platform.h"
uint64_t platform_clock_ms() { NOT_BUILT; }
void platform_sleep_ms(uint32_t) { NOT_BUILT; }
int64_t platform_calendar_seconds() { NOT_BUILT; }
bool platform_local_time(int64_t, int*, int*, int*) { NOT_BUILT; }
std::string platform_executable_path() { NOT_BUILT; }
bool platform_change_directory(const std::string&) { NOT_BUILT; }
void platform_exit_process(int) { NOT_BUILT; }
void platform_catch_divide_by_zero(void (*)()) { NOT_BUILT; }
