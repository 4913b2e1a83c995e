// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "console/picture_format.h"
int32_t format_with_picture(StringValue*, int32_t, float, StringValue*) { NOT_BUILT; }
