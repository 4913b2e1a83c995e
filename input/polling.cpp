// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "input/polling.h"
uint32_t base_clock = 0;
uint32_t base_day_ms = 0;
double last_pass_ms = 0;
StringValue* read_key() { NOT_BUILT; }
int32_t read_key_event() { NOT_BUILT; }
double timer_seconds(std::optional<double>) { NOT_BUILT; }
void limit_rate(double) { NOT_BUILT; }
void init_timer_base() { NOT_BUILT; }
