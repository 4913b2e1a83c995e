// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "platform/platform.h"
bool platform_key_down(PlatformKey) { NOT_BUILT; }
bool platform_lock_on(PlatformKey) { NOT_BUILT; }
void platform_watch_window_keys(unsigned long) { NOT_BUILT; }
void platform_drain_window_keys(void (*)(PlatformExtraKey, bool)) { NOT_BUILT; }
void platform_repeat_as_presses(void*) { NOT_BUILT; }
