// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "display/presentation.h"
void run_window(int, char**) { NOT_BUILT; }
void present_frame() { NOT_BUILT; }
void on_redisplay_timer(int) { NOT_BUILT; }
void on_reshape(int, int) { NOT_BUILT; }
void set_window_title(StringValue*) { NOT_BUILT; }
