// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "display/presentation.h"
PresentState present_state;
Destination compute_destination(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { NOT_BUILT; }
