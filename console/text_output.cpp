// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "console/text_output.h"
void print_text(StringValue*, bool) { NOT_BUILT; }
void write_text(StringValue*, bool) { NOT_BUILT; }
void line_break() { NOT_BUILT; }
void break_if_no_room(StringValue*) { NOT_BUILT; }
void print_text(std::string_view, bool) { NOT_BUILT; }
