// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
// Each body below expands to this, so any call aborts the process and the non-void functions never
// need a return value.
#define NOT_BUILT std::abort()
#include "runtime/errors.h"
ErrorState error_state;
const ErrorMessage ERROR_MESSAGES[] = {{5, "Illegal function call"}};
// Must match the entry count of ERROR_MESSAGES, here one.
const int ERROR_MESSAGE_COUNT = 1;
const ImmediateError IMMEDIATE_ERRORS[] = {{11, 11, "Critical Error", "Division by zero"}};
const int IMMEDIATE_ERROR_COUNT = 1;
// The story thread's divide-by-zero handler calls this with 11, so that fault aborts the process.
void raise_error(int32_t) { NOT_BUILT; }
void statement_hook(uint32_t) { NOT_BUILT; }
void report_error() { NOT_BUILT; }
const char* error_message(int32_t) { NOT_BUILT; }
std::string error_caption(uint32_t) { NOT_BUILT; }
std::string error_text(uint32_t, uint32_t) { NOT_BUILT; }
void end_statement(uint32_t, uint32_t) { NOT_BUILT; }
