// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "input/command_line.h"
StringValue* read_command_line() { NOT_BUILT; }
