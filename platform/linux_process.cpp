// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "platform/platform.h"
std::string platform_executable_path() { NOT_BUILT; }
bool platform_change_directory(const std::string&) { NOT_BUILT; }
void platform_exit_process(int) { NOT_BUILT; }
void platform_catch_divide_by_zero(void (*)()) { NOT_BUILT; }
bool platform_display_reachable() { NOT_BUILT; }
